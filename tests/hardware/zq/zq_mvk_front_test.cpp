/*
 * Checks the version front tables of the smart actuator driver and the lifecycle operations they
 * offer. The table tests compare the names each generation (v1, v1_9, v2, v2_subscribe) offers
 * with hand-built name sets, count how many ADAPTER_OPERATIONS each offers, and check that find
 * returns a function only when both the name and the signature match. The lifecycle fixture runs
 * init, comm, check and subscribe against two FakeSmartActuator devices and inspects the frames
 * they received, the socket sets in the global registries and their receive threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::bytes_of;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;

using Names = std::set<std::string_view>;

// Names that are not operations; offers accepts them, but find never returns a function for them.
const Names kObjects = {"Logger", "MVK", "gl_mvk_group", "FunctionResult", "MVKSocket", "gl_mvk_socket", "gl_mvk_socket_group"};
const Names kComm = {"comm_get_root", "comm_get_config", "comm_set_config", "comm_save_config", "comm_erase_config",
                     "reboot", "reboot_group"};
const Names kTriggers = {"ota", "ota_test", "ota_devel", "ota_cloud", "ota_custom", "ota_driver", "ota_driver_test",
                         "ota_driver_devel", "ota_driver_cloud", "ota_driver_custom", "broadcast_func",
                         "broadcast_func_with_filter"};
const Names kCtrlAll = {"get_root", "get_config", "set_config", "save_config", "erase_config", "ctrl_reboot", "get_pvc",
                        "get_error_code", "set_control_word", "set_enable", "set_disable", "set_zero",
                        "set_calibrate_encoder", "set_clear_fault", "set_pid_param_imm", "get_control_param_imm",
                        "set_control_param_imm", "set_mode_of_operation", "set_position_control",
                        "set_velocity_control", "set_current_control", "set_enable_group", "set_disable_group",
                        "set_calibrate_encoder_group", "set_clear_fault_group", "get_error_code_group",
                        "set_current_control_group", "get_pvc_group", "set_mode_of_operation_group",
                        "set_position_control_group", "set_velocity_control_group"};
const Names kCtrlV2 = {"get_absolute_position", "set_absolute_zero", "get_pvct", "set_torque_control", "set_pd_control",
                       "get_pvct_group", "set_torque_control_group", "set_pd_control_group"};
const Names kFastV2 = {"fast_get_pvc", "fast_get_pvc_group", "fast_get_pvct", "fast_get_pvct_group", "fast_get_error",
                       "fast_get_error_group", "fast_set_clear_fault", "fast_set_clear_fault_group", "fast_set_disable",
                       "fast_set_disable_group", "fast_set_enable", "fast_set_enable_group",
                       "fast_set_mode_of_operation", "fast_set_mode_of_operation_group", "fast_set_position_control",
                       "fast_set_position_control_group", "fast_set_velocity_control",
                       "fast_set_velocity_control_group", "fast_set_torque_control", "fast_set_torque_control_group",
                       "fast_set_current_control", "fast_set_current_control_group", "fast_set_pd_control",
                       "fast_set_pd_control_group", "fast_watchdog", "fast_set_pid_param_imm",
                       "fast_set_pid_param_imm_group", "fast_set_pd_param_imm", "fast_set_pd_param_imm_group"};
const Names kFastV1 = {"fast_set_enable", "fast_set_disable", "fast_set_clear_fault", "fast_set_position_control",
                       "fast_set_velocity_control", "fast_set_current_control", "fast_get_pvc", "fast_get_error",
                       "fast_set_mode_of_operation", "fast_watchdog", "fast_set_enable_group", "fast_set_disable_group",
                       "fast_set_clear_fault_group", "fast_set_mode_of_operation_group",
                       "fast_set_position_control_group", "fast_set_velocity_control_group",
                       "fast_set_current_control_group", "fast_get_pvc_group", "fast_get_error_group"};
const Names kLifecycle = {"init", "comm", "check", "subscribe"};

// A set union, so a name found in two parts counts once.
Names join(std::initializer_list<Names> parts) {
  Names out;
  for (const auto& part : parts) out.insert(part.begin(), part.end());
  return out;
}

// Turned into a set, so the order and repeats of names() do not matter.
Names names_of(const MvkFrontModule& module) {
  auto names = module.names();
  return Names(names.begin(), names.end());
}

// Counts the entries of ADAPTER_OPERATIONS that this generation offers.
std::size_t adapter_names_offered(const MvkFrontModule& module) {
  return std::count_if(ADAPTER_OPERATIONS.begin(), ADAPTER_OPERATIONS.end(),
                       [&](std::string_view name) { return module.offers(name); });
}

TEST(MvkFrontTableTest, EachGenerationOffersExactlyItsNames) {
  const Names v2 = join({kObjects, kComm, kTriggers, kCtrlAll, kCtrlV2, kFastV2, kLifecycle});
  // The seven parts share no name: 7+7+12+31+8+29+4 gives 98.
  ASSERT_EQ(v2.size(), 98u);
  EXPECT_EQ(names_of(zq_mvk_v2::module()), v2);
  EXPECT_EQ(names_of(zq_mvk_v2_subscribe::module()), v2);

  const Names v1 = join({kObjects, kComm, kTriggers, kCtrlAll, kFastV1, kLifecycle,
                         {"get_pvct", "get_pvct_group", "fast_watch_dog", "fast_get_pvct", "fast_set_pid_param_imm",
                          "zq_mvk_set_control_pd_fast", "fast_get_pvct_group", "fast_set_torque_control",
                          "fast_set_torque_control_group"}});
  EXPECT_EQ(names_of(zq_mvk_v1::module()), v1);

  const Names v1_9 = join({kObjects, kComm, kTriggers, kCtrlAll, kLifecycle,
                           {"get_pvct", "get_pvct_group", "set_torque_control_group"}});
  EXPECT_EQ(names_of(zq_mvk_v1_9::module()), v1_9);

  EXPECT_EQ(std::set<std::string_view>(ADAPTER_OPERATIONS.begin(), ADAPTER_OPERATIONS.end()).size(), 61u);
  EXPECT_EQ(adapter_names_offered(zq_mvk_v2::module()), 61u);
  EXPECT_EQ(adapter_names_offered(zq_mvk_v2_subscribe::module()), 61u);
  // v1 offers 52 of the 61 adapter names, and v1_9 only 30.
  EXPECT_EQ(adapter_names_offered(zq_mvk_v1::module()), 52u);
  EXPECT_EQ(adapter_names_offered(zq_mvk_v1_9::module()), 30u);

  // A name the generation lacks is not found, and neither is a name under the wrong type.
  EXPECT_EQ(zq_mvk_v1::module().find<MeasuredReading(std::string_view, const protocol_ctrl::TorqueControlArgs&)>(
                "set_torque_control"),
            nullptr);
  // find gives the address of the exact function the table holds.
  EXPECT_EQ(zq_mvk_v2::module().find<MeasuredReading(std::string_view, const protocol_ctrl::TorqueControlArgs&)>(
                "set_torque_control"),
            &protocol_ctrl::set_torque_control);
  // The same name under a different signature is not found.
  EXPECT_EQ(zq_mvk_v2::module().find<FunctionResult(std::string_view)>("set_torque_control"), nullptr);
  EXPECT_EQ(zq_mvk_v2::module().find<FunctionResult(std::string_view)>("Logger"), nullptr);
  // Logger is offered as a name even though find finds no function of that type under it.
  EXPECT_TRUE(zq_mvk_v2::module().offers("Logger"));
}

TEST(MvkFrontTableTest, VersionNamesPickTheirTable) {
  ThreadLog log;
  // Only these four exact lowercase names select their own table, and they log nothing.
  EXPECT_EQ(zq_mvk_front_module("v1_9").version(), "v1_9");
  EXPECT_EQ(zq_mvk_front_module("v2").version(), "v2");
  EXPECT_EQ(zq_mvk_front_module("v2_subscribe").version(), "v2_subscribe");
  EXPECT_EQ(zq_mvk_front_module("v1").version(), "v1");
  EXPECT_TRUE(log.at("DEBUG").empty());
  // A different case, a bare number, a trailing space or an unknown name all fall back to v1, each
  // with one debug line, giving four.
  for (std::string_view other : {"V2", "2", "v2 ", "UNKNOWN"}) EXPECT_EQ(zq_mvk_front_module(other).version(), "v1");
  EXPECT_EQ(log.at("DEBUG"), std::vector<std::string>(4, "zq_mvk version is not set, default version will be imported"));
}

// ---- lifecycle against fakes --------------------------------------------------------------

template <class F>
F* op(const MvkFrontModule& module, std::string_view name) {
  // A missing name is a test failure, but a null pointer still comes back and calling it would
  // crash the test.
  F* function = module.find<F>(name);
  EXPECT_NE(function, nullptr) << module.version() << " " << name;
  return function;
}

using Init = FunctionResult(std::string_view);
using Comm = FunctionResult(std::string_view, bool);
using Check = FunctionResult(std::string_view);
using Subscribe = FunctionResult(std::string_view, bool);

class MvkFrontLifecycleTest : public ::testing::Test {
 protected:
  MvkFrontLifecycleTest() {
    // The shared set keeps the system's floors; a loaded test machine gets more room.
    gl_mvk_socket()->byte_socket_timeout = 0.05;
    gl_mvk_socket()->json_socket_timeout = 0.05;
  }
  // When a frame is expected, waits up to one second for the device's first request; otherwise
  // sleeps 20 ms so that a stray frame would have arrived before the read.
  std::vector<std::string> frames(FakeSmartActuator& actuator, std::uint16_t port, bool expected = true) {
    if (expected) {
      actuator.device().wait_for_requests(1, 1000ms);
    } else {
      std::this_thread::sleep_for(20ms);
    }
    return actuator.device().requests_on(port);
  }
  FakeSmartActuator first_, second_;
};

TEST_F(MvkFrontLifecycleTest, SharedSetGenerationsRegisterOneSetAndThread) {
  ThreadLog log;
  const auto& v2 = zq_mvk_v2::module();
  for (auto* actuator : {&first_, &second_}) EXPECT_EQ(op<Init>(v2, "init")(actuator->host()), FunctionResult::SUCCESS);
  auto a = gl_mvk_group().find(first_.host());
  ASSERT_TRUE(a);
  // init registers the record with communication off.
  EXPECT_FALSE(a->comm_enable);
  // Under v2 every actuator maps to the one global set.
  EXPECT_EQ(gl_mvk_socket_group().find(first_.host()), gl_mvk_socket());
  EXPECT_EQ(gl_mvk_socket_group().find(second_.host()), gl_mvk_socket());

  EXPECT_EQ(op<Comm>(v2, "comm")(first_.host(), false), FunctionResult::SUCCESS);
  EXPECT_FALSE(a->comm_enable);
  // Turning communication off does not start the receive thread.
  EXPECT_FALSE(gl_mvk_socket()->subscribe_recv_thread.is_alive());
  for (auto* actuator : {&first_, &second_}) op<Comm>(v2, "comm")(actuator->host(), true);
  EXPECT_TRUE(a->comm_enable);
  EXPECT_TRUE(gl_mvk_socket()->subscribe_recv_thread.is_alive());
  EXPECT_TRUE(log.wait_for("DEBUG", "UDPReceiveThread started."));
  const auto debug = log.at("DEBUG");
  // Two comm calls on the shared set start its thread only once.
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "UDPReceiveThread started."), 1);
  // An address that was never initialized fails.
  EXPECT_EQ(op<Comm>(v2, "comm")("127.0.0.254", true), FunctionResult::FAIL);

  // check is the watchdog probe FF; v1's is GET_PVC.
  EXPECT_EQ(op<Check>(v2, "check")(first_.host()), FunctionResult::SUCCESS);
  EXPECT_EQ(frames(first_, 2335), std::vector<std::string>{bytes_of({0xFF})});
  // Re-initializes the second actuator under v1 so its check can be compared with v2's.
  op<Init>(zq_mvk_v1::module(), "init")(second_.host());
  op<Comm>(zq_mvk_v1::module(), "comm")(second_.host(), true);
  EXPECT_EQ(op<Check>(zq_mvk_v1::module(), "check")(second_.host()), FunctionResult::SUCCESS);
  EXPECT_EQ(frames(second_, 2335), std::vector<std::string>{bytes_of({0x1A})});

  // v2's subscribe asks for nothing.
  EXPECT_EQ(op<Subscribe>(v2, "subscribe")(first_.host(), true), FunctionResult::SUCCESS);
  // v2's subscribe reports SUCCESS yet leaves flag_subscribe unset.
  EXPECT_FALSE(a->flag_subscribe);
  // Passing false here means no frame is expected, so the 20 ms sleep is used.
  EXPECT_TRUE(frames(first_, 2334, false).empty());
}

TEST_F(MvkFrontLifecycleTest, V1_9GivesEachActuatorItsOwnSetAndChecksByJson) {
  const auto& v1_9 = zq_mvk_v1_9::module();
  op<Init>(v1_9, "init")(first_.host());
  op<Init>(v1_9, "init")(second_.host());
  auto set_a = gl_mvk_socket_group().find(first_.host());
  auto set_b = gl_mvk_socket_group().find(second_.host());
  // v1_9 gives each actuator a new set instead of the global one.
  EXPECT_NE(set_a, set_b);
  EXPECT_NE(set_a, gl_mvk_socket());
  // A fresh set keeps the 0.02 floor; the fixture widened only the global set.
  EXPECT_EQ(set_a->json_socket_timeout, 0.02);

  EXPECT_EQ(op<Check>(v1_9, "check")(first_.host()), FunctionResult::FAIL);  // communication still off
  op<Comm>(v1_9, "comm")(first_.host(), true);
  // Only the set of the actuator that turned communication on starts its thread.
  EXPECT_TRUE(set_a->subscribe_recv_thread.is_alive());
  EXPECT_FALSE(set_b->subscribe_recv_thread.is_alive());
  first_.device().script(2333, {{{.bytes = R"({"status": "OK"})"}}});
  EXPECT_EQ(op<Check>(v1_9, "check")(first_.host()), FunctionResult::SUCCESS);
  // The v1_9 check is a GET of /measured that awaits a reply.
  EXPECT_EQ(frames(first_, 2333).back(), R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})");

  // A second init replaces the set: the former one stops its thread.
  std::weak_ptr<MVKSocket> former = set_a;
  set_a.reset();
  op<Init>(v1_9, "init")(first_.host());
  // After the local reset the registry held the only reference, so the second init dropped the
  // former set entirely.
  EXPECT_TRUE(former.expired());
  // The new record starts with communication off again.
  EXPECT_FALSE(gl_mvk_group().find(first_.host())->comm_enable);
}

TEST_F(MvkFrontLifecycleTest, V1DerivesTorqueFromCurrentAndSendsGainsOverJson) {
  const auto& v1 = zq_mvk_v1::module();
  op<Init>(v1, "init")(first_.host());
  op<Comm>(v1, "comm")(first_.host(), true);
  first_.set_measured(1.0f, 2.0f, 0.5f, 9.0f);
  auto get_pvct = op<PvctReading(std::string_view)>(v1, "get_pvct");
  auto reading = get_pvct(first_.host());
  EXPECT_EQ(reading.position, 1.0);
  // Torque comes out as the third measured value, 0.5, not the fourth, 9.0.
  EXPECT_EQ(reading.torque, 0.5);
  EXPECT_FALSE(reading.timeout);
  // fast_watch_dog is a name only v1 offers; it returns velocity and torque as well.
  auto fast = op<FastPvctReading(std::string_view)>(v1, "fast_watch_dog")(first_.host());
  EXPECT_EQ(fast.velocity, 2.0);
  EXPECT_EQ(fast.torque, 0.5);

  first_.device().clear_requests();
  auto gains = op<FunctionResult(std::string_view, double, double, double)>(v1, "fast_set_pid_param_imm");
  EXPECT_EQ(gains(first_.host(), 1.0, 5.0, 0.5), FunctionResult::SUCCESS);
  // Under v1 the gains go out as a JSON SET on port 2333 with reply_enable false.
  EXPECT_EQ(frames(first_, 2333).back(),
            R"({"method": "SET", "reqTarget": "/pid_param_imm", "control_position_kp_imm": 1.0, "control_velocity_kp_imm": 5.0, "control_velocity_ki_imm": 0.5, "reply_enable": false})");
  first_.device().clear_requests();
  // v1 answers NOT_EXECUTE and sends nothing for a fast torque command.
  EXPECT_EQ(op<FunctionResult(std::string_view, double)>(v1, "fast_set_torque_control")(first_.host(), 1.0),
            FunctionResult::NOT_EXECUTE);
  EXPECT_TRUE(first_.device().requests().empty());
}

// Mend: a cached reading follows the stream and turns stale once the stream stops.
TEST_F(MvkFrontLifecycleTest, V2SubscribeReadingFollowsTheStreamAndTurnsStale) {
  ThreadLog log;
  const auto& module = zq_mvk_v2_subscribe::module();
  op<Init>(module, "init")(first_.host());
  auto read = op<FastPvctReading(std::string_view)>(module, "fast_get_pvct");
  auto fresh = read(first_.host());
  EXPECT_EQ(fresh.position, 0.0);
  // Before any stream arrives the reading is zero and timeout is 1.
  EXPECT_EQ(fresh.timeout, 1);  // nothing has arrived yet

  auto subscribe = op<Subscribe>(module, "subscribe");
  EXPECT_EQ(subscribe(first_.host(), true), FunctionResult::FAIL);  // communication still off
  EXPECT_EQ(log.warnings().back(), "ZQ MVK " + first_.host() + " subscribe failed!");
  op<Comm>(module, "comm")(first_.host(), true);
  first_.set_measured(1.5f, -1.0f, 0.25f, 2.0f);
  ASSERT_EQ(subscribe(first_.host(), true), FunctionResult::SUCCESS);
  auto record = gl_mvk_group().find(first_.host());
  EXPECT_TRUE(record->flag_subscribe);
  // The subscribe request on port 2334 names the global set's subscribe_port as the stream's
  // destination.
  const Json request = first_.json_requests(2334).back();
  EXPECT_EQ(request["port"], gl_mvk_socket()->subscribe_port);

  // Polls for up to 2 s until the cache holds the streamed values; here torque is the fourth
  // measured value, 2.0, unlike v1's.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  FastPvctReading streamed;
  do {
    streamed = read(first_.host());
  } while ((streamed.timeout != 0 || streamed.torque != 2.0) && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(streamed.position, 1.5);
  EXPECT_EQ(streamed.torque, 2.0);
  EXPECT_EQ(streamed.timeout, 0);
  const std::vector<std::string> ips = {first_.host()};
  // The group read takes its values from the same cache.
  auto group = op<FastGroupPvcReading(std::span<const std::string>)>(module, "fast_get_pvc_group")(ips);
  EXPECT_EQ(group.positions, std::vector<std::optional<double>>{1.5});
  EXPECT_EQ(group.timeouts, std::vector<int>{0});

  ASSERT_EQ(subscribe(first_.host(), false), FunctionResult::SUCCESS);
  EXPECT_FALSE(record->flag_subscribe);
  // Gives the cache time to pass its freshness limit once the stream has stopped.
  std::this_thread::sleep_for(300ms);
  auto stale = read(first_.host());
  EXPECT_EQ(stale.position, 1.5);  // the values are kept
  EXPECT_EQ(stale.timeout, 1);
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
