/*
 * Tests the JSON command layer against a fake actuator reached over UDP, with control commands
 * going to port 2333 and communication and OTA commands to port 2334. Each fixture builds a socket
 * set with the shared exchange timeout and registers the fake's host in it, so the protocol
 * functions can be called by address alone. The single-actuator tests check two things: the exact
 * datagram the fake recorded for each call, and how a scripted reply, or silence, turns into
 * result fields. The group tests drive three fakes through one set and check per-index results,
 * length checks before sending, and members switched off through `comm_enable`.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_comm.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ota.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;
namespace ctrl = protocol_ctrl;
namespace comm = protocol_comm;
namespace ota = protocol_ota;

// Short aliases so the expectations read as plain results.
constexpr FunctionResult SUCCESS = FunctionResult::SUCCESS;
constexpr FunctionResult FAIL = FunctionResult::FAIL;

// `actuator_` is declared before `set_`, so the fake exists before the set is made and is
// destroyed after it; `record_` can only be filled in the body, once both exist.
class MvkCommandTest : public ::testing::Test {
 protected:
  MvkCommandTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    // Registration maps the fake's host to `set_`, so calls by address reach this fake; the
    // returned record is kept so tests can switch its `comm_enable` off.
    record_ = zq_mvk_test::register_actuator(actuator_.host(), set_);
  }
  const std::string& ip() const { return actuator_.host(); }
  // The datagram the actuator got last on `port`.
  std::string last(std::uint16_t port) {
    // Waits up to 500 ms for any request, then reads only `port`. It yields an empty string when
    // nothing came on that port, so a missing or misrouted send shows up as a mismatch and not as
    // a hang.
    actuator_.device().wait_for_requests(1, 500ms);
    auto texts = actuator_.device().requests_on(port);
    return texts.empty() ? std::string() : texts.back();
  }
  // One exchange with one action: the next request on `port` gets exactly this text back, and
  // later requests fall back to the fake's own behaviour.
  void reply_once(std::uint16_t port, std::string json) { actuator_.device().script(port, {{{.bytes = std::move(json)}}}); }

  FakeSmartActuator actuator_;
  std::shared_ptr<MVKSocket> set_;
  std::shared_ptr<MVK> record_;
};

// From call to exact datagram, for every command of both ports.
TEST_F(MvkCommandTest, EveryCommandSendsItsExactRequest) {
  // One row per call: what to invoke, the port it must use, and the whole datagram text it must
  // produce.
  struct Case {
    std::function<void()> call;
    std::uint16_t port;
    std::string datagram;
  };
  // Copied once so every lambda captures one local string by reference.
  const std::string ip = this->ip();
  // Across the rows, a call with no arguments sends only method, target and `reply_enable`.
  // Optional fields appear only when given, in declaration order, before `reply_enable`. The pid
  // setters default `reply_enable` to false and the `_imm` one renames its keys with an `_imm`
  // suffix. `comm::set_config` always writes all nine keys, null when absent, and drops unknown
  // keys such as `other`. Every OTA call sends `reply_enable` false, and floats print as in `0.0`
  // and `1e-05`.
  const std::vector<Case> cases = {
      {[&] { ctrl::get_root(ip); }, 2333, R"({"method": "GET", "reqTarget": "/", "reply_enable": true})"},
      {[&] { ctrl::get_config(ip); }, 2333, R"({"method": "GET", "reqTarget": "/config", "reply_enable": true})"},
      {[&] { ctrl::set_config(ip); }, 2333, R"({"method": "SET", "reqTarget": "/config", "reply_enable": true})"},
      {[&] { ctrl::set_config(ip, {.actuator_direction = Json(0), .motor_max_current = Json(12.5)}); }, 2333,
       R"({"method": "SET", "reqTarget": "/config", "actuator_direction": 0, "motor_max_current": 12.5, "reply_enable": true})"},
      {[&] { ctrl::save_config(ip); }, 2333, R"({"method": "SET", "reqTarget": "/config", "property": "save", "reply_enable": true})"},
      {[&] { ctrl::erase_config(ip); }, 2333, R"({"method": "SET", "reqTarget": "/config", "property": "erase", "reply_enable": true})"},
      {[&] { ctrl::reboot(ip); }, 2333, R"({"method": "SET", "reqTarget": "/reboot", "reply_enable": true})"},
      {[&] { ctrl::set_zero(ip); }, 2333, R"({"method": "SET", "reqTarget": "/home_position", "reply_enable": true})"},
      {[&] { ctrl::get_absolute_position(ip); }, 2333, R"({"method": "GET", "reqTarget": "/get_abs_position", "reply_enable": true})"},
      {[&] { ctrl::set_absolute_zero(ip); }, 2333, R"({"method": "SET", "reqTarget": "/set_abs_zero", "reply_enable": true})"},
      {[&] { ctrl::set_control_word(ip); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "reply_enable": true})"},
      {[&] { ctrl::set_control_word(ip, 0); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "control_word": 0, "reply_enable": true})"},
      {[&] { ctrl::set_enable(ip); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "control_word": 15, "reply_enable": true})"},
      {[&] { ctrl::set_disable(ip); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "control_word": 6, "reply_enable": true})"},
      {[&] { ctrl::set_clear_fault(ip); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "control_word": 134, "reply_enable": true})"},
      {[&] { ctrl::set_calibrate_encoder(ip); }, 2333, R"({"method": "SET", "reqTarget": "/control_word", "control_word": 163, "reply_enable": true})"},
      {[&] { ctrl::get_state(ip); }, 2333, R"({"method": "GET", "reqTarget": "/state", "reply_enable": true})"},
      {[&] { ctrl::set_mode_of_operation(ip); }, 2333, R"({"method": "SET", "reqTarget": "/mode_of_operation", "reply_enable": true})"},
      {[&] { ctrl::set_mode_of_operation(ip, 3); }, 2333, R"({"method": "SET", "reqTarget": "/mode_of_operation", "mode_of_operation": 3, "reply_enable": true})"},
      {[&] { ctrl::get_pvct(ip); }, 2333, R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})"},
      {[&] { ctrl::set_position_control(ip, {.position = 1.5}); }, 2333, R"({"method": "SET", "reqTarget": "/position_control", "position": 1.5, "reply_enable": true})"},
      {[&] { ctrl::set_position_control(ip, {.position = 0.0, .velocity_ff = 0.0}); }, 2333,
       R"({"method": "SET", "reqTarget": "/position_control", "position": 0.0, "velocity_ff": 0.0, "reply_enable": true})"},
      {[&] { ctrl::set_velocity_control(ip, {.velocity = 2.0, .current_ff = 0.5}); }, 2333,
       R"({"method": "SET", "reqTarget": "/velocity_control", "velocity": 2.0, "current_ff": 0.5, "reply_enable": true})"},
      {[&] { ctrl::set_torque_control(ip, {.torque = -1.0, .reply_enable = false}); }, 2333,
       R"({"method": "SET", "reqTarget": "/torque_control", "torque": -1.0, "reply_enable": false})"},
      {[&] { ctrl::set_current_control(ip, {.current = 1e-05}); }, 2333, R"({"method": "SET", "reqTarget": "/current_control", "current": 1e-05, "reply_enable": true})"},
      {[&] { ctrl::set_pd_control(ip, {.position = 0.25}); }, 2333, R"({"method": "SET", "reqTarget": "/pd_control", "position": 0.25, "reply_enable": true})"},
      {[&] { ctrl::set_pid_param(ip, {.control_velocity_kp = 2.0}); }, 2333, R"({"method": "SET", "reqTarget": "/pid_param", "control_velocity_kp": 2.0, "reply_enable": false})"},
      {[&] { ctrl::clear_pid_param(ip); }, 2333, R"({"method": "SET", "reqTarget": "/pid_param", "property": "clear", "reply_enable": true})"},
      {[&] { ctrl::set_pid_param_imm(ip, {.control_pd_kp = 20.0, .control_pd_kd = 0.5}); }, 2333,
       R"({"method": "SET", "reqTarget": "/pid_param_imm", "control_pd_kp_imm": 20.0, "control_pd_kd_imm": 0.5, "reply_enable": false})"},
      {[&] { ctrl::set_control_param_imm(ip, {.motor_max_speed = 1.0, .motor_max_acceleration = 2.0, .motor_max_current = 3.0}); }, 2333,
       R"({"method": "SET", "reqTarget": "/control_param_imm", "motor_max_speed_imm": 1.0, "motor_max_acceleration_imm": 2.0, "motor_max_current_imm": 3.0, "reply_enable": true})"},
      {[&] { ctrl::set_flag_of_operation(ip, {.flag_do_use_store_motor_param = false}); }, 2333,
       R"({"method": "SET", "reqTarget": "/flag_of_operation", "flag_do_use_store_motor_param": false, "reply_enable": true})"},
      {[&] { ctrl::clear_flag_of_operation(ip); }, 2333, R"({"method": "SET", "reqTarget": "/flag_of_operation", "property": "clear", "reply_enable": true})"},
      {[&] { ctrl::get_error_code(ip); }, 2333, R"({"method": "GET", "reqTarget": "/error_code", "reply_enable": true})"},
      {[&] { comm::set_subscribe(ip, 40000, false); }, 2334,
       R"({"method": "SET", "reqTarget": "/subscribe", "port": 40000, "enable": false, "position": true, "velocity": true, "current": true, "torque": true, "reply_enable": true})"},
      {[&] { comm::set_config(ip, Json::object()); }, 2334,
       R"({"method": "SET", "reqTarget": "/config", "name": null, "DHCP_enable": null, "SSID": null, "password": null, "static_IP": null, "gateway": null, "subnet_mask": null, "dns_1": null, "dns_2": null, "reply_enable": true})"},
      {[&] { comm::set_config(ip, Json{{"other", 1}, {"SSID", "lab"}}); }, 2334,
       R"({"method": "SET", "reqTarget": "/config", "name": null, "DHCP_enable": null, "SSID": "lab", "password": null, "static_IP": null, "gateway": null, "subnet_mask": null, "dns_1": null, "dns_2": null, "reply_enable": true})"},
      {[&] { comm::save_config(ip); }, 2334, R"({"method": "SET", "reqTarget": "/config", "property": "save", "reply_enable": true})"},
      {[&] { comm::reboot(ip); }, 2334, R"({"method": "SET", "reqTarget": "/reboot", "reply_enable": true})"},
      {[&] { ota::ota(ip); }, 2334, R"({"method": "SET", "reqTarget": "/ota", "reply_enable": false})"},
      {[&] { ota::ota_driver_cloud(ip); }, 2334, R"({"method": "SET", "reqTarget": "/ota_driver_cloud", "reply_enable": false})"},
      {[&] { ota::ota_custom(ip, "1.2.3"); }, 2334, R"({"method": "SET", "reqTarget": "/ota_custom", "property": "1.2.3", "reply_enable": false})"},
      {[&] { ota::ota_driver_custom(ip, ""); }, 2334, R"({"method": "SET", "reqTarget": "/ota_driver_custom", "property": "", "reply_enable": false})"},
  };
  // Requests are cleared per row, and the total count must be exactly one, so a command sent
  // twice, or on both ports, fails even when the last datagram matches.
  for (const auto& c : cases) {
    actuator_.device().clear_requests();
    c.call();
    EXPECT_EQ(last(c.port), c.datagram);
    EXPECT_EQ(actuator_.device().requests().size(), 1u) << c.datagram;
  }
}

TEST_F(MvkCommandTest, RepliesBecomeResults) {
  // `torque` is absent from this reply, so it stays `nullopt` while the other fields are read.
  reply_once(2333, R"({"status": "OK", "position": 1.5, "velocity": 0.0, "current": 0.2})");
  auto pvct = ctrl::get_pvct(ip());
  EXPECT_EQ(pvct.result, SUCCESS);
  EXPECT_EQ(pvct.position, 1.5);
  EXPECT_EQ(pvct.velocity, 0.0);
  EXPECT_EQ(pvct.current, 0.2);
  EXPECT_EQ(pvct.torque, std::nullopt);
  EXPECT_FALSE(pvct.timeout);

  // An `ERROR` status fails the call and discards the values the reply carries, and `timeout` is
  // set as it would be for silence.
  reply_once(2333, R"({"status": "ERROR", "position": 1.5})");
  auto pvc = ctrl::get_pvc(ip());
  EXPECT_EQ(pvc.result, FAIL);
  EXPECT_EQ(pvc.position, std::nullopt);
  EXPECT_TRUE(pvc.timeout);

  // A setter's reply is read as a measurement too; only the fields present are filled.
  reply_once(2333, R"({"status": "OK", "torque": 4.0})");
  auto measured = ctrl::set_current_control(ip(), {.current = 1.0});
  EXPECT_EQ(measured.result, SUCCESS);
  EXPECT_EQ(measured.torque, 4.0);
  EXPECT_EQ(measured.position, std::nullopt);

  // Config values are positional: `actuator_type` lands at index 0, `motor_max_current` at index
  // 10, and the nine keys not sent stay null, index 6 among them.
  reply_once(2333, R"({"status": "OK", "actuator_type": 1, "motor_max_current": 20.5})");
  auto config = ctrl::get_config(ip());
  ASSERT_EQ(config.values.size(), 11u);
  EXPECT_EQ(config.values[0], 1);
  EXPECT_TRUE(config.values[6].is_null());
  EXPECT_EQ(config.values[10], 20.5);

  reply_once(2333, R"({"status": "OK", "state": 3})");
  EXPECT_EQ(ctrl::get_state(ip()).value, 3);
  // A reply without the asked-for key gives a null value rather than a failure.
  reply_once(2333, R"({"status": "OK"})");
  auto absolute = ctrl::get_absolute_position(ip());
  EXPECT_TRUE(absolute.value.is_null());

  // The whole reply is kept and re-serialised in key order with `", "` and `": "` separators,
  // extra keys included.
  reply_once(2333, R"({"status": "OK", "extra": [1]})");
  auto enable = ctrl::set_enable(ip());
  EXPECT_EQ(enable.result, SUCCESS);
  EXPECT_EQ(json_dumps(enable.reply), R"({"status": "OK", "extra": [1]})");

  // Four flag positions; here the first and fourth are named in the reply, and the two unnamed
  // ones stay null.
  reply_once(2333, R"({"status": "OK", "flag_do_use_store_actuator_param": true, "flag_do_use_store_pid_param": false})");
  auto flags = ctrl::get_flag_of_operation(ip());
  EXPECT_EQ(flags.values, (std::vector<Json>{true, nullptr, nullptr, false}));
}

TEST_F(MvkCommandTest, NoReplyGivesFailWithEmptyValues) {
  // Nine exchanges with no actions make the fake silent for nine requests, one for each call below
  // that waits for a reply.
  actuator_.device().script(2333, std::vector<std::vector<DeviceAction>>(9));
  EXPECT_EQ(ctrl::get_root(ip()).result, FAIL);
  auto config = ctrl::get_config(ip());
  EXPECT_EQ(config.result, FAIL);
  // On failure the config list still has all 11 positions, each a default (null) Json.
  EXPECT_EQ(config.values, std::vector<Json>(11));
  EXPECT_EQ(ctrl::set_position_control(ip(), {.position = 1.0}).position, std::nullopt);
  // Commands that return no values give a bare `FunctionResult`.
  EXPECT_EQ(ctrl::clear_pid_param(ip()), FAIL);
  EXPECT_EQ(ctrl::clear_flag_of_operation(ip()), FAIL);
  EXPECT_EQ(ctrl::set_control_param_imm(ip(), {.motor_max_speed = 1.0}), FAIL);
  EXPECT_EQ(ctrl::get_error_code(ip()).error_code, std::nullopt);
  auto pvct = ctrl::get_pvct(ip());
  EXPECT_TRUE(pvct.timeout);
  EXPECT_EQ(ctrl::save_config(ip()), FAIL);
  // Gains go out without waiting, so they succeed whatever happens.
  EXPECT_EQ(ctrl::set_pid_param_imm(ip(), {.control_position_kp = 1.0}), SUCCESS);

  // With the record switched off, a query reports a timeout, while `ota` still returns SUCCESS;
  // only an address never registered makes it FAIL.
  record_->comm_enable = false;
  EXPECT_TRUE(ctrl::get_pvc(ip()).timeout);
  EXPECT_EQ(ota::ota(ip()), SUCCESS);
  EXPECT_EQ(ota::ota("127.0.0.254"), FAIL);
}

TEST_F(MvkCommandTest, ErrorCodeNamesItsBits) {
  // Each row pairs a reply with the code it must yield and the DEBUG lines it must log.
  struct Case {
    std::string reply;
    std::optional<std::int64_t> code;
    std::vector<std::string> debug;
  };
  const std::vector<Case> cases = {
      {R"({"status": "OK", "error_code": 0})", 0, {}},
      {R"({"status": "OK", "error_code": 5})", 5, {"Now Error Type = ERROR_ADC_CAL_FAULT", "Now Error Type = ERROR_OVER_CURRENT"}},
      {R"({"status": "OK", "error_code": 524288})", 524288, {"Now Error Type = ERROR_HARDWARE_TYPE_NULL"}},
      {R"({"status": "OK", "error_code": 1048576})", 1048576, {}},
      {R"({"status": "OK", "error_code": "5"})", std::nullopt, {}},
      {R"({"status": "OK"})", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    reply_once(2333, c.reply);
    // Created after the reply is scripted and before the call, so it collects only this call's
    // lines on this thread.
    ThreadLog log;
    auto reading = ctrl::get_error_code(ip());
    EXPECT_EQ(reading.error_code, c.code) << c.reply;
    // SUCCESS exactly when a numeric code was read; an `OK` status without one is still FAIL.
    EXPECT_EQ(reading.result, c.code ? SUCCESS : FAIL);
    EXPECT_EQ(log.at("DEBUG"), c.debug) << c.reply;
  }
}

TEST_F(MvkCommandTest, CommunicationPortAcknowledgesOnlyStatusOk) {
  // On port 2334 any `OK` status is SUCCESS, whatever else the reply holds.
  reply_once(2334, R"({"status": "OK", "name": "x"})");
  EXPECT_EQ(comm::get_config(ip()), SUCCESS);
  reply_once(2334, R"({"status": "OK"})");
  EXPECT_EQ(comm::set_subscribe(ip(), 1, true), SUCCESS);
  // An exchange with no action is one silent request, so the reboot waits out its timeout and
  // fails.
  actuator_.device().script(2334, {{}});
  EXPECT_EQ(comm::reboot(ip()), FAIL);
  reply_once(2334, R"({"status": "OK", "root": {"a": 1}})");
  // The reply is kept as parsed Json, so nested objects can be indexed directly.
  EXPECT_EQ(comm::get_root(ip()).reply["root"]["a"], 1);
}

// ---- groups -----------------------------------------------------------------------------

class MvkCommandGroupTest : public ::testing::Test {
 protected:
  // The three fakes share one set, as a group call expects.
  MvkCommandGroupTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    for (int k = 0; k < 3; ++k) {
      // Position k marks each fake, so a value read back shows which index it landed at.
      actuators_[k].set_measured(float(k), 1.0f, 2.0f, 3.0f);
      ips_.push_back(actuators_[k].host());
      records_.push_back(zq_mvk_test::register_actuator(ips_.back(), set_));
    }
  }
  // Waits up to 500 ms for actuator k to get a request, then returns only its port-2333 datagrams.
  std::vector<std::string> sent(int k) {
    actuators_[k].device().wait_for_requests(1, 500ms);
    return actuators_[k].device().requests_on(2333);
  }

  FakeSmartActuator actuators_[3];
  std::shared_ptr<MVKSocket> set_;
  std::vector<std::string> ips_;
  std::vector<std::shared_ptr<MVK>> records_;
};

TEST_F(MvkCommandGroupTest, ListsAreSentPerAddressWithNullForEmptyEntries) {
  // Entry i goes to address i; an empty entry is still sent, as `"position": null`.
  auto reading = ctrl::set_position_control_group(ips_, {.positions = std::vector<std::optional<double>>{1.5, std::nullopt, 0.0}});
  EXPECT_EQ(reading.result, SUCCESS);
  EXPECT_EQ(sent(0).at(0), R"({"method": "SET", "reqTarget": "/position_control", "position": 1.5, "reply_enable": true})");
  EXPECT_EQ(sent(1).at(0), R"({"method": "SET", "reqTarget": "/position_control", "position": null, "reply_enable": true})");
  EXPECT_EQ(sent(2).at(0), R"({"method": "SET", "reqTarget": "/position_control", "position": 0.0, "reply_enable": true})");

  // Cleared so that `sent(k).at(0)` below is the disable datagram and not the earlier one.
  for (auto& actuator : actuators_) actuator.device().clear_requests();
  ctrl::set_disable_group(ips_);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sent(k).at(0), R"({"method": "SET", "reqTarget": "/control_word", "control_word": 6, "reply_enable": true})");
  }
  for (auto& actuator : actuators_) actuator.device().clear_requests();
  // Here four positions meet three addresses; the extra entry is dropped, and each datagram pairs
  // the entries of the same index.
  ctrl::set_pd_control_group(ips_, {.positions = std::vector<std::optional<double>>{1.0, 2.0, 3.0, 4.0},
                                    .velocities = std::vector<std::optional<double>>{0.5, 0.5, 0.5}});
  EXPECT_EQ(sent(2).at(0), R"({"method": "SET", "reqTarget": "/pd_control", "position": 3.0, "velocity": 0.5, "reply_enable": true})");
}

// Mend: a list shorter than the address list stops the call before anything is sent, the
// mode group included.
TEST_F(MvkCommandGroupTest, ShortListsFailBeforeAnythingIsSent) {
  ThreadLog log;
  const std::vector<std::optional<double>> two = {1.0, 2.0};
  // A list shorter than the address list is checked before any datagram leaves.
  EXPECT_EQ(ctrl::set_torque_control_group(ips_, {.torques = two}).result, FAIL);
  EXPECT_EQ(ctrl::set_mode_of_operation_group(ips_, std::vector<std::optional<int>>{1, 1}).result, FAIL);
  EXPECT_EQ(ctrl::set_velocity_control_group(ips_, {.velocities = std::vector<std::optional<double>>(3, 1.0),
                                                    .current_ffs = two}).result, FAIL);
  // Gives any stray datagram time to arrive before the fakes are checked for silence.
  std::this_thread::sleep_for(20ms);
  for (auto& actuator : actuators_) EXPECT_TRUE(actuator.device().requests().empty());
  EXPECT_EQ(log.at("ERROR"), (std::vector<std::string>{
                                 "set_torque_control_group: torques holds 2 values for 3 actuators; nothing was sent",
                                 "set_mode_of_operation_group: mode_of_operations holds 2 values for 3 actuators; nothing was sent",
                                 "set_velocity_control_group: current_ffs holds 2 values for 3 actuators; nothing was sent"}));
}

TEST_F(MvkCommandGroupTest, SilentFailingAndSwitchedOffActuators) {
  // Three different failures: an `ERROR` status, a silent exchange, and a record switched off.
  actuators_[0].set_status("ERROR");
  actuators_[1].device().script(2333, {{}});
  records_[2]->comm_enable = false;
  auto reading = ctrl::get_pvct_group(ips_);
  // The group result stays SUCCESS even though no member gives values. An `ERROR` reply counts
  // timeout 0, while silence and a switched-off member count 1.
  EXPECT_EQ(reading.result, SUCCESS);
  EXPECT_EQ(reading.timeouts, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(reading.positions, (std::vector<std::optional<double>>(3)));

  // The earlier silent exchange was used up by the last call, so it is scripted again.
  actuators_[1].device().script(2333, {{}});
  auto states = ctrl::get_state_group(ips_);
  // A switched-off member gets no result at all, unlike the two that were asked and failed.
  EXPECT_EQ(states.results, (std::vector<std::optional<FunctionResult>>{FAIL, FAIL, std::nullopt}));

  actuators_[0].set_status("OK");
  actuators_[0].set_json_reply("/error_code", Json{{"error_code", 8}});
  actuators_[1].set_json_reply("/error_code", Json{{"error_code", 0}});
  records_[2]->comm_enable = true;
  // The third member is back on but silent, so its code is null, and the DEBUG line prints that
  // gap as `None`.
  actuators_[2].device().script(2333, {{}});
  ThreadLog log;
  auto codes = ctrl::get_error_code_group(ips_);
  EXPECT_EQ(codes.error_codes, (std::vector<Json>{8, 0, nullptr}));
  EXPECT_EQ(log.at("DEBUG"), std::vector<std::string>{"error_code=[8, 0, None]"});
}

TEST_F(MvkCommandGroupTest, RepliesInAnyOrderLandAtTheirIndex) {
  // With delays of 8 ms, none and 1 ms, the replies arrive in the order 1, 2, 0, yet each still
  // lands at its own index.
  actuators_[0].set_reply_delay(8ms);
  actuators_[2].set_reply_delay(1ms);
  auto reading = ctrl::get_pvc_group(ips_);
  EXPECT_EQ(reading.positions, (std::vector<std::optional<double>>{0.0, 1.0, 2.0}));
  EXPECT_EQ(reading.timeouts, (std::vector<int>{0, 0, 0}));

  // Reboot goes to port 2334 for every member, and the fakes' default replies acknowledge it.
  auto reboots = comm::reboot_group(ips_);
  EXPECT_EQ(reboots.results, (std::vector<std::optional<FunctionResult>>(3, SUCCESS)));

  // No reply is awaited, so the call succeeds at once and each member's timeout reads 1.
  auto no_wait = ctrl::set_velocity_control_group(ips_, {.velocities = std::vector<std::optional<double>>(3, 1.0),
                                                          .reply_enable = false});
  EXPECT_EQ(no_wait.result, SUCCESS);
  EXPECT_EQ(no_wait.timeouts, (std::vector<int>{1, 1, 1}));

  // An empty address list gives empty result lists.
  EXPECT_TRUE(ctrl::get_pvct_group({}).positions.empty());
  std::vector<std::string> unknown = {"127.0.0.254"};
  // An address with no registration fails the whole group call.
  EXPECT_EQ(ctrl::get_pvct_group(unknown).result, FAIL);
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
