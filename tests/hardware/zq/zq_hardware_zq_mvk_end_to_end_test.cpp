// The smart actuator operations of the x64 platform with each generation bound, end to end:
// platform -> adapter -> front module -> transport -> fake actuators on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "support/fake_smart_actuator.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_binding.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::bytes_of;
using testing_support::FakeSmartActuator;

struct Generation {
  const char* version;
  const zq_mvk::MvkFrontModule& (*module)();
};

const Generation kGenerations[] = {{"v1", &zq_mvk::zq_mvk_v1::module},
                                   {"v1_9", &zq_mvk::zq_mvk_v1_9::module},
                                   {"v2", &zq_mvk::zq_mvk_v2::module},
                                   {"v2_subscribe", &zq_mvk::zq_mvk_v2_subscribe::module}};

// Every operation a generation offers to the adapters fills its slot: a signature that drifts
// apart from the adapters' would leave the slot empty and fail here, not on a robot.
TEST(ZqMvkBinding, EveryAdapterOperationAGenerationOffersIsBound) {
  for (const Generation& g : kGenerations) {
    SCOPED_TRACE(g.version);
    const auto front = zq_mvk_front_of(g.module(), g.version);
    const auto filled = zq_mvk_front_filled(*front);
    const std::set<std::string_view> bound(filled.begin(), filled.end());
    for (std::string_view name : zq_mvk::ADAPTER_OPERATIONS) {
      EXPECT_EQ(bound.contains(name), g.module().offers(name)) << name;
    }
    // The one slot beyond the shared names: v1's own PD-gain write.
    EXPECT_EQ(bound.contains("zq_mvk_set_control_pd_fast"), std::string_view(g.version) == "v1");
  }
}

class ZqMvkEndToEnd : public ::testing::TestWithParam<Generation> {
 protected:
  ZqMvkEndToEnd()
      : byte_timeout_(zq_mvk::gl_mvk_socket()->byte_socket_timeout),
        json_timeout_(zq_mvk::gl_mvk_socket()->json_socket_timeout),
        platform_(hardware_select_drivers(
            Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", GetParam().version}}}})) {
    // Room for a fake on a loaded machine (more in an instrumented build), still short enough
    // for the silent cases (three waits at most); the shared set gets its own back afterwards.
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = 0.25 * testing_support::time_scale();
    zq_mvk::gl_mvk_socket()->json_socket_timeout = 0.25 * testing_support::time_scale();
  }
  ~ZqMvkEndToEnd() override {
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = byte_timeout_;
    zq_mvk::gl_mvk_socket()->json_socket_timeout = json_timeout_;
  }
  ZqMvkOperations& mvk() { return platform_.zq_mvk(); }
  std::string_view version() const { return GetParam().version; }

  // init, comm, check, subscribe as the robot's start-up calls them.
  void bring_up(FakeSmartActuator& actuator) {
    EXPECT_EQ(mvk().zq_mvk_init({.ip = actuator.host()}), FunctionResult::SUCCESS);
    // v1_9 gives each actuator a socket set of its own with a 0.01 s time-out: the fake gets
    // the same room there as on the shared set.
    if (auto own = zq_mvk::gl_mvk_socket_group().find(actuator.host()); own && own != zq_mvk::gl_mvk_socket()) {
      own->json_socket_timeout = zq_mvk::gl_mvk_socket()->json_socket_timeout;
      own->byte_socket_timeout = zq_mvk::gl_mvk_socket()->byte_socket_timeout;
    }
    EXPECT_EQ(mvk().zq_mvk_comm({.ip = actuator.host()}), FunctionResult::SUCCESS);
    EXPECT_EQ(mvk().zq_mvk_check({.ip = actuator.host()}), FunctionResult::SUCCESS);
    EXPECT_EQ(mvk().zq_mvk_subscribe({.ip = actuator.host(), .enable = true}), FunctionResult::SUCCESS);
  }

  std::optional<double> byte_timeout_, json_timeout_;
  HardwareX64 platform_;
  FakeSmartActuator first_, second_;
};

TEST_P(ZqMvkEndToEnd, DrivesFakeActuatorsThroughStartUpSetPointsAndReads) {
  first_.set_measured(1.5f, 0.25f, 0.5f, 0.75f);
  second_.set_measured(-1.0f, 0.0f, 0.125f, 0.5f);
  bring_up(first_);
  bring_up(second_);

  // A JSON set-point answers SUCCESS once the actuator's reply came.
  EXPECT_EQ(mvk().zq_mvk_set_position_control({.ip = first_.host(), .command_position = 1.5}), FunctionResult::SUCCESS);
  const auto sent = first_.json_requests(FakeSmartActuator::PORT_CTRL);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().value("position", 0.0), 1.5);

  // The per-period read, JSON path: v1 and v1_9 report the current in the torque place.
  const ActuatorPvctAnswer read = mvk().zq_mvk_get_pvct({.ip = first_.host()});
  EXPECT_EQ(read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(read.position, 1.5);
  EXPECT_EQ(read.timeout, 0);
  const bool torque_is_current = version() == "v1" || version() == "v1_9";
  EXPECT_EQ(read.torque, torque_is_current ? 0.5 : 0.75);

  // The group read, JSON path, in the order of the addresses.
  const std::vector<std::string> ips = {second_.host(), first_.host()};
  const ActuatorPvctGroupAnswer group = mvk().zq_mvk_get_pvct_group({.ips = ips});
  EXPECT_EQ(group.result, FunctionResult::SUCCESS);
  EXPECT_EQ(group.positions, (std::vector<std::optional<double>>{-1.0, 1.5}));
  EXPECT_EQ(group.timeouts, (std::vector<std::optional<int>>{0, 0}));

  if (version() == "v1_9") {
    // No byte channel at all: FAIL, and nothing goes to the fast port.
    first_.device().clear_requests();
    EXPECT_EQ(mvk().zq_mvk_set_position_control_fast({.ip = first_.host(), .command_position = 2}), FunctionResult::FAIL);
    EXPECT_EQ(mvk().zq_mvk_get_pvct_fast_group({.ips = ips}).timeouts, (std::vector<std::optional<int>>{1, 1}));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(first_.device().requests_on(FakeSmartActuator::PORT_FAST).empty());
    return;
  }

  // The per-period set-point on the byte channel: one 13-byte datagram, no reply awaited.
  first_.device().clear_requests();
  EXPECT_EQ(mvk().zq_mvk_set_position_control_fast({.ip = first_.host(), .command_position = 2}), FunctionResult::SUCCESS);
  ASSERT_TRUE(first_.device().wait_for_requests(1, 1000ms));
  const auto fast = first_.device().requests_on(FakeSmartActuator::PORT_FAST);
  ASSERT_EQ(fast.size(), 1u);
  EXPECT_EQ(fast[0].size(), 13u);

  // The per-period read on the byte channel (v2_subscribe: from its stream).
  if (version() == "v2_subscribe") {
    for (int i = 0; i < 100 && mvk().zq_mvk_get_pvct_fast({.ip = first_.host()}).position != 1.5; ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  const ActuatorPvctAnswer fast_read = mvk().zq_mvk_get_pvct_fast({.ip = first_.host()});
  EXPECT_EQ(fast_read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(fast_read.position, 1.5);
  EXPECT_EQ(fast_read.torque, version() == "v1" ? 0.5 : 0.75);
  EXPECT_EQ(fast_read.timeout, 0);

  const ActuatorErrorAnswer error = mvk().zq_mvk_get_error_fast({.ip = second_.host()});
  EXPECT_EQ(error.result, FunctionResult::SUCCESS);
  EXPECT_EQ(error.error_code, 0);
}

TEST_P(ZqMvkEndToEnd, AnOperationTheGenerationLacksFailsAndSendsNothing) {
  bring_up(first_);
  first_.device().clear_requests();
  const FunctionResult torque = mvk().zq_mvk_set_torque_control({.ip = first_.host(), .command_torque = 0.5});
  const ActuatorPositionAnswer absolute = mvk().zq_mvk_get_absolute_position({.ip = first_.host()});
  std::this_thread::sleep_for(20ms);
  if (version() == "v1" || version() == "v1_9") {
    EXPECT_EQ(torque, FunctionResult::FAIL);
    EXPECT_EQ(absolute.result, FunctionResult::FAIL);
    EXPECT_TRUE(first_.device().requests().empty());
  } else {
    EXPECT_EQ(torque, FunctionResult::SUCCESS);
    EXPECT_FALSE(first_.device().requests().empty());
  }
  if (version() == "v1") {
    // v1's fast torque command is an empty stub: it sends nothing, so it is no success.
    first_.device().clear_requests();
    EXPECT_EQ(mvk().zq_mvk_set_torque_control_fast({.ip = first_.host(), .command_torque = 0.5}), FunctionResult::FAIL);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(first_.device().requests().empty());
  }
}

TEST_P(ZqMvkEndToEnd, ASilentActuatorReadsAsNoReadingAndItsErrorReadFails) {
  bring_up(first_);
  first_.device().respond(FakeSmartActuator::PORT_CTRL, [](const auto&) { return std::vector<testing_support::DeviceAction>{}; });
  first_.device().respond(FakeSmartActuator::PORT_FAST, [](const auto&) { return std::vector<testing_support::DeviceAction>{}; });
  const ActuatorPvctAnswer read = mvk().zq_mvk_get_pvct({.ip = first_.host()});
  EXPECT_EQ(read.result, FunctionResult::FAIL);
  EXPECT_EQ(read.position, std::nullopt);
  EXPECT_EQ(read.timeout, 1);
  EXPECT_EQ(mvk().zq_mvk_set_servo_on({.ip = first_.host()}), FunctionResult::FAIL);
  if (version() != "v1_9") {
    const ActuatorErrorAnswer error = mvk().zq_mvk_get_error_fast({.ip = first_.host()});
    EXPECT_EQ(error.result, FunctionResult::FAIL);
    EXPECT_EQ(error.error_code, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, ZqMvkEndToEnd, ::testing::ValuesIn(kGenerations),
                         [](const auto& info) { return std::string(info.param.version); });

}  // namespace
}  // namespace tarvic_core
