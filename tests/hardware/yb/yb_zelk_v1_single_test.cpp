// Protocol v1 single-drive operations against a fake drive on its own loopback address.
#include <atomic>
#include <functional>

#include "yb_zelk_test_support.hpp"

namespace tarvic_core::testing_support {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace yb_zelk_v1_single_test {
namespace {

using Clock = std::chrono::steady_clock;
// Checks the v1 protocol functions against a FakeZelkDrive that records every request with the
// port it arrived on and answers from per-target members, a status, a delay, silence or scripted
// replies. Each test sets up the drive first, calls one or more v1 functions with the drive's
// address, then compares the recorded request bytes, the returned value and the WARNING lines in
// the fixture's log. Settings in v1::module_state (debug traces, timeout, control port) outlive a
// call. The timeout and port tests put their values back before they end.
constexpr auto kCtrl = FakeZelkDrive::kCtrlPort;
constexpr auto kComm = FakeZelkDrive::kCommPort;
constexpr auto kFast = FakeZelkDrive::kFastPort;

// Every test gets a fresh fake drive as a fixture member, so members, status and recorded requests
// set in one test never reach another; ip() is the address passed as server_ip.
class YbZelkV1Single : public YbZelkV1Fixture {
 protected:
  FakeZelkDrive drive;
  std::string ip() const { return drive.ip(); }
};

// ---- request texts -----------------------------------------------------------------------

TEST_F(YbZelkV1Single, EachOperationSendsItsExactRequestOnItsChannel) {
  // The "extra" key must not reach the drive, and the string "48" must go out as a string. The
  // expected text lists the overvoltage key before the undervoltage key, whatever the order here.
  const Json root_config = {{"dc_bus_undervoltage_trip_level", 10}, {"extra", 1}, {"dc_bus_overvoltage_trip_level", "48"}};
  // Only the three limits are sent; "other" is dropped, and the expected text orders them accel,
  // decel, vel.
  const Json trap = {{"vel_limit", 3}, {"accel_limit", 1.5}, {"decel_limit", 2}, {"other", 0}};
  // control_mode is present but absent from the expected SET text, so set_motion_ctrl_config
  // forwards only the five gain and limit keys.
  const Json motion = {{"pos_gain", 20.0}, {"vel_gain", 0.1}, {"vel_integrator_gain", 0.2}, {"vel_limit", 5},
                       {"vel_limit_tolerance", 1.2}, {"control_mode", 3}};
  // All six motor keys are forwarded, in this order, with integer values kept as integers.
  const Json motor = {{"current_lim", 10}, {"current_lim_margin", 8}, {"inverter_temp_limit_lower", 100},
                      {"inverter_temp_limit_upper", 120}, {"requested_current_range", 60}, {"current_control_bandwidth", 1000}};
  // SERVO0 holds a string and PWM1_CH a real; both are forwarded unchanged after reply_enable.
  const Json io = {{"SERVO1", 4}, {"PWM0_CH", 1}, {"PWM1_CH", 2.5}, {"SERVO0", "x"}};
  // With DHCP_enable true only the four base keys are sent; dhcp_off below adds the five
  // static-addressing keys, and its 0 is forwarded as 0, not converted to false.
  const Json dhcp_on = {{"DHCP_enable", true}, {"SSID", "lab"}, {"password", "pw"}, {"name", "d1"}};
  const Json dhcp_off = {{"DHCP_enable", 0}, {"SSID", "lab"}, {"password", "pw"}, {"name", "d1"},
                         {"staticIP", "10.10.10.5"}, {"gateway", "10.10.10.1"}, {"subnet", "255.255.255.0"},
                         {"dns_1", "1.1.1.1"}, {"dns_2", "8.8.8.8"}};
  // One row per operation: a label for SCOPED_TRACE, a call taking the drive's address, the port
  // the request must arrive on and the exact bytes expected.
  struct Case {
    std::string name;
    std::function<void(const std::string&)> call;
    std::uint16_t port;
    std::string text;
  };
  // The comparison is byte-exact, so spacing, key order and number form (1000 vs 1000.0, 2.5) all
  // matter. Operations are split across channels: vel_ramp_enable goes on the comm port but
  // vel_ramp_target on the control port, trapezoidal_move carries its position under "property",
  // and passthrough_fast sends tx_messages raw on the fast port with no JSON around it.
  const std::vector<Case> cases = {
      {"get_state", [](auto& ip) { v1::get_state(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/requested_state"})"},
      {"get_root", [](auto& ip) { v1::get_root(ip); }, kComm, R"({"method": "GET", "reqTarget": "/"})"},
      {"get_info", [](auto& ip) { v1::get_info(ip); }, kComm, R"({"id": 0, "method": "Device.Info", "params": ""})"},
      {"get_root_config", [](auto& ip) { v1::get_root_config(ip); }, kComm, R"({"method": "GET", "reqTarget": "/config"})"},
      {"set_root_config", [&](auto& ip) { v1::set_root_config({.dict = root_config, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/config", "dc_bus_overvoltage_trip_level": "48", "dc_bus_undervoltage_trip_level": 10})"},
      {"save_config", [](auto& ip) { v1::save_config(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "save_config"})"},
      {"erase_config", [](auto& ip) { v1::erase_config(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "erase_config"})"},
      {"reboot", [](auto& ip) { v1::reboot(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "reboot"})"},
      {"reboot_motor_drive", [](auto& ip) { v1::reboot_motor_drive(ip); }, kComm,
       R"({"method": "SET", "reqTarget": "/", "property": "reboot_motor_drive"})"},
      {"ota_update", [](auto& ip) { v1::ota_update(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "OTA_update"})"},
      {"clear_error", [](auto& ip) { v1::clear_error(ip); }, kComm, R"({"method": "SET", "reqTarget": "/m1/error", "clear_error": true})"},
      {"set_position",
       [](auto& ip) {
         // The expected text places reply_enable before position here but last for set_velocity,
         // so each setpoint builds its own member order.
         v1::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0, .reply_enable = false, .server_ip = ip});
       },
       kCtrl,
       R"({"method": "SET", "reqTarget": "/m1/setPosition", "reply_enable": false, "position": 1.5, "velocity_ff": 0, "current_ff": 0})"},
      {"set_velocity",
       [](auto& ip) { v1::set_velocity({.velocity = 1000.0, .current_ff = 0.5, .reply_enable = true, .server_ip = ip}); },
       kCtrl, R"({"method": "SET", "reqTarget": "/m1/setVelocity", "velocity": 1000.0, "current_ff": 0.5, "reply_enable": true})"},
      {"set_current", [](auto& ip) { v1::set_current({.current = 0.3, .reply_enable = false, .server_ip = ip}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/m1/setCurrent", "current": 0.3, "reply_enable": false})"},
      {"get_pvc", [](auto& ip) { v1::get_pvc(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/m1/CVP"})"},
      {"get_trap_traj", [](auto& ip) { v1::get_trap_traj(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/trap_traj"})"},
      {"set_trap_traj", [&](auto& ip) { v1::set_trap_traj({.dict = trap, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/trap_traj", "accel_limit": 1.5, "decel_limit": 2, "vel_limit": 3})"},
      {"trapezoidal_move", [](auto& ip) { v1::trapezoidal_move({.position = 2.5, .reply_enable = false, .server_ip = ip}); },
       kCtrl, R"({"method": "SET", "reqTarget": "/m1/trapezoidalMove", "property": 2.5, "reply_enable": false})"},
      {"set_vel_ramp_enable", [](auto& ip) { v1::set_vel_ramp_enable({.enable = true, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/controller", "vel_ramp_enable": true})"},
      {"vel_ramp_target", [](auto& ip) { v1::vel_ramp_target({.target = 3.0, .server_ip = ip}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/m1/controller", "vel_ramp_target": 3.0})"},
      {"enable", [](auto& ip) { v1::enable(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 8})"},
      {"disable", [](auto& ip) { v1::disable(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 1})"},
      {"encoder_offset_calibration", [](auto& ip) { v1::encoder_offset_calibration(ip); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 3})"},
      {"get_error", [](auto& ip) { v1::get_error(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/error"})"},
      {"get_motion_ctrl_config", [](auto& ip) { v1::get_motion_ctrl_config(ip); }, kComm,
       R"({"method": "GET", "reqTarget": "/m1/controller/config"})"},
      {"set_motion_ctrl_config", [&](auto& ip) { v1::set_motion_ctrl_config({.dict = motion, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/controller/config", "pos_gain": 20.0, "vel_gain": 0.1, "vel_integrator_gain": 0.2, "vel_limit": 5, "vel_limit_tolerance": 1.2})"},
      {"get_motor_config", [](auto& ip) { v1::get_motor_config(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/motor/config"})"},
      {"set_motor_config", [&](auto& ip) { v1::set_motor_config({.dict = motor, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/motor/config", "current_lim": 10, "current_lim_margin": 8, "inverter_temp_limit_lower": 100, "inverter_temp_limit_upper": 120, "requested_current_range": 60, "current_control_bandwidth": 1000})"},
      {"get_io_state", [](auto& ip) { v1::get_io_state(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/IO_State"})"},
      {"set_io_state", [&](auto& ip) { v1::set_io_state({.dict = io, .reply_enable = true, .server_ip = ip}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/IO_State", "reply_enable": true, "PWM0_CH": 1, "PWM1_CH": 2.5, "SERVO0": "x", "SERVO1": 4})"},
      {"get_network_setting", [](auto& ip) { v1::get_network_setting(ip); }, kComm,
       R"({"method": "GET", "reqTarget": "/network_setting"})"},
      {"set_network_setting (DHCP on)", [&](auto& ip) { v1::set_network_setting({.dict = dhcp_on, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/network_setting", "DHCP_enable": true, "SSID": "lab", "password": "pw", "name": "d1"})"},
      {"set_network_setting (DHCP 0)", [&](auto& ip) { v1::set_network_setting({.dict = dhcp_off, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/network_setting", "DHCP_enable": 0, "SSID": "lab", "password": "pw", "name": "d1", "staticIP": "10.10.10.5", "gateway": "10.10.10.1", "subnet": "255.255.255.0", "dns_1": "1.1.1.1", "dns_2": "8.8.8.8"})"},
      {"encoder_is_ready", [](auto& ip) { v1::encoder_is_ready(ip); }, kComm,
       R"({"method": "GET", "reqTarget": "/m1/encoder/is_ready"})"},
      {"set_linear_count", [](auto& ip) { v1::set_linear_count({.set_linear_count = 1000, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/encoder", "set_linear_count": 1000})"},
      {"set_linear_count (real)", [](auto& ip) { v1::set_linear_count({.set_linear_count = 2.5, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/encoder", "set_linear_count": 2.5})"},
      {"passthrough", [](auto& ip) { v1::passthrough({.server_ip = ip, .tx_messages = "abc"}); }, kCtrl,
       R"({"method": "GET", "reqTarget": "/passthrough", "tx_messages": "abc"})"},
      {"passthrough_fast", [](auto& ip) { v1::passthrough_fast({.server_ip = ip, .tx_messages = "abc"}); }, kFast, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first makes the single-request check cover only this call, since the drive's log
    // keeps everything earlier cases sent.
    drive.device().clear_requests();
    c.call(ip());
    // The fake drive records requests as it receives them, so the test waits up to 2 s for one to
    // arrive; an ASSERT failure here ends the whole test, and the trace names the case.
    ASSERT_TRUE(drive.wait_for_requests(1, std::chrono::seconds(2)));
    const auto requests = drive.device().requests();
    // Exactly one request: no operation may retry or send a second message.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].port, c.port);
    EXPECT_EQ(requests[0].bytes, c.text);
  }
  // The drive's default replies are accepted by every operation in the table, so none of the calls
  // logs a warning.
  EXPECT_TRUE(lines_at("WARNING").empty());
}

// init, comm, check and subscribe return SUCCESS without touching the network; check even succeeds
// for an address no fake drive listens on.
TEST_F(YbZelkV1Single, LifecycleOperationsSucceedAtOnceWithoutTraffic) {
  EXPECT_EQ(v1::init(ip()), FunctionResult::SUCCESS);
  EXPECT_EQ(v1::comm({.server_ip = ip(), .enable = true}), FunctionResult::SUCCESS);
  EXPECT_EQ(v1::check("10.255.255.1"), FunctionResult::SUCCESS);
  EXPECT_EQ(v1::subscribe({.server_ip = ip(), .enable = false}), FunctionResult::SUCCESS);
  // Three modes for two drives is more than enough, so set_control_mode_group stays silent and,
  // like the lifecycle calls, sends nothing.
  const std::vector<Json> modes{1, 2, 3};
  const std::vector<std::string> ips{ip(), ip()};
  v1::set_control_mode_group({.control_modes = modes, .server_ips = ips});
  EXPECT_TRUE(nothing_sent(drive));
  EXPECT_TRUE(log.entries().empty());
  // One mode for two drives: a warning naming the second drive, and still nothing sent.
  v1::set_control_mode_group({.control_modes = std::span(modes).first(1), .server_ips = ips});
  // Both addresses in ips are this drive's, so the find only proves the warning's "<address>
  // ZELKV1 set_control_mode_group()" form, not which entry it names.
  ASSERT_EQ(lines_at("WARNING").size(), 1u);
  EXPECT_NE(lines_at("WARNING")[0].find(ip() + " ZELKV1 set_control_mode_group()"), std::string::npos);
}

// ---- results --------------------------------------------------------------------------------

TEST_F(YbZelkV1Single, GetPvcFollowsTheStatusRule) {
  // All three members present gives SUCCESS with each value wrapped.
  drive.set_members("/m1/CVP", {{"position", 1.25}, {"velocity", -3}, {"current", 0.05}});
  EXPECT_EQ(v1::get_pvc(ip()), (v1::PvcResult{FunctionResult::SUCCESS, value(1.25), value(-3), value(0.05)}));
  // A member absent from the reply becomes nullopt while the result stays SUCCESS.
  drive.set_members("/m1/CVP", {{"position", 1.25}, {"velocity", -3}});
  EXPECT_EQ(v1::get_pvc(ip()), (v1::PvcResult{FunctionResult::SUCCESS, value(1.25), value(-3), std::nullopt}));
  // Lowercase "ok" fails just like "FAIL": only the exact status "OK" counts as success.
  for (const char* status : {"ok", "FAIL"}) {
    drive.set_status(status);
    EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::FAIL) << status;
  }
  // A failing status makes get_pvc return FAIL without logging anything.
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Single, SilentDriveGivesEachOperationsTimeoutResultAndOneWarning) {
  // A silent drive receives requests but never answers, so every waiting operation runs into the
  // receive timeout.
  drive.set_silent(true);
  const std::string warning = "ZELKV1 Didn't receive anymore data! [Timeout]";
  auto start = Clock::now();
  EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::TIMEOUT);
  // 190 ms sits just under the 200 ms receive timeout, proving get_pvc waited the full time rather
  // than giving up early.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(lines_at("WARNING"), std::vector<std::string>{warning});
  // On timeout each operation uses its own empty form: set_velocity returns the FunctionResult
  // alternative, set_current and get_error an empty optional, and enable false.
  EXPECT_TRUE(std::holds_alternative<FunctionResult>(
      v1::set_velocity({.velocity = 1.0, .current_ff = 0, .reply_enable = true, .server_ip = ip()})));
  EXPECT_FALSE(v1::set_current({.current = 1.0, .reply_enable = true, .server_ip = ip()}).has_value());
  EXPECT_FALSE(v1::enable(ip()));
  EXPECT_FALSE(v1::get_error(ip()).has_value());
  // Five waiting operations so far (get_pvc, set_velocity, set_current, enable, get_error), one
  // timeout warning each.
  EXPECT_EQ(lines_at("WARNING").size(), 5u);
  log.clear();
  // encoder_is_ready reports a timeout as false and logs its own wording, not the shared timeout
  // line.
  EXPECT_EQ(v1::encoder_is_ready(ip()), (std::variant<bool, std::string>(false)));
  EXPECT_EQ(lines_at("WARNING"), std::vector<std::string>{"ZELKV1  encoderIsReady  Didn't receive data! [Timeout]"});
  log.clear();
  // Requests that do not wait never notice.
  EXPECT_EQ(v1::set_position({.position = 1, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()}),
            FunctionResult::SUCCESS);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      v1::set_velocity({.velocity = 1.0, .current_ff = 0, .reply_enable = false, .server_ip = ip()})));
  v1::trapezoidal_move({.position = 1, .reply_enable = false, .server_ip = ip()});
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Single, SetpointsWithReplyReturnTheFeedbackTuple) {
  // The Feedback tuple starts with the replying drive's address, then position, velocity and
  // current.
  drive.set_members("/m1/setVelocity", {{"position", 10.0}, {"velocity", 2.0}, {"current", 0.3}});
  auto velocity = v1::set_velocity({.velocity = 2.0, .current_ff = 0, .reply_enable = true, .server_ip = ip()});
  ASSERT_TRUE(std::holds_alternative<v1::Feedback>(velocity));
  EXPECT_EQ(std::get<v1::Feedback>(velocity), (v1::Feedback{ip(), value(10.0), value(2.0), value(0.3)}));
  // The reply lacks velocity, so that slot is nullopt while the other two keep their values.
  drive.set_members("/m1/setCurrent", {{"position", 1.5}, {"current", 0.25}});
  EXPECT_EQ(v1::set_current({.current = 0.25, .reply_enable = true, .server_ip = ip()}),
            (v1::Feedback{ip(), value(1.5), std::nullopt, value(0.25)}));
  // A non-"OK" status turns set_velocity's result into monostate and set_current's into an empty
  // optional.
  drive.set_status("ok");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      v1::set_velocity({.velocity = 2.0, .current_ff = 0, .reply_enable = true, .server_ip = ip()})));
  EXPECT_FALSE(v1::set_current({.current = 0.25, .reply_enable = true, .server_ip = ip()}).has_value());
}

TEST_F(YbZelkV1Single, AxisStateAndErrorReads) {
  // With the default "OK" reply, enable and disable both return true.
  EXPECT_TRUE(v1::enable(ip()));
  EXPECT_TRUE(v1::disable(ip()));
  EXPECT_EQ(v1::get_error(ip()), (v1::ErrorValues{}));  // "OK" alone: three empty values
  drive.set_members("/m1/error", {{"axis", 0}, {"encoder", 64}});
  // The ErrorValues order puts axis first and encoder third; the slot between them is nullopt
  // because the reply has no such member.
  EXPECT_EQ(v1::get_error(ip()), (v1::ErrorValues{value(0), std::nullopt, value(64)}));
  EXPECT_TRUE(log.entries().empty());
  drive.set_status("FAIL");
  EXPECT_FALSE(v1::enable(ip()));
  EXPECT_FALSE(v1::disable(ip()));
  EXPECT_FALSE(v1::get_error(ip()).has_value());
  // Three failing calls but only two warnings: get_error's failure returns empty without logging.
  EXPECT_EQ(lines_at("WARNING"),
            (std::vector<std::string>{"ZELKV1 enable Recv Data Error !", "ZELKV1 enable Recv Data Error !"}));
}

TEST_F(YbZelkV1Single, ConfigurationReadsReturnTheirTuples) {
  // A null member is treated like an absent one: vel_limit comes back nullopt.
  drive.set_members("/m1/trap_traj", {{"accel_limit", 1}, {"vel_limit", nullptr}});
  EXPECT_EQ(v1::get_trap_traj(ip()), (v1::TrapTraj{value(1), std::nullopt, std::nullopt}));
  // A string member ("x") is returned as is, and the three gains not in the reply stay empty.
  drive.set_members("/m1/controller/config", {{"control_mode", 3}, {"pos_gain", 20.0}, {"vel_limit_tolerance", "x"}});
  EXPECT_EQ(v1::get_motion_ctrl_config(ip()),
            (v1::MotionCtrlConfig{value(3), value(20.0), {}, {}, {}, value("x")}));
  // The drive's view comes back, not what was sent.
  drive.set_members("/m1/motor/config", {{"current_lim", 9}, {"current_control_bandwidth", 500}});
  const Json motor = {{"current_lim", 10}, {"current_lim_margin", 8}, {"inverter_temp_limit_lower", 100},
                      {"inverter_temp_limit_upper", 120}, {"requested_current_range", 60}, {"current_control_bandwidth", 1000}};
  // The result holds the reply's 9 and 500, not the 10 and 1000 that were sent, and the other four
  // slots are empty.
  EXPECT_EQ(v1::set_motor_config({.dict = motor, .server_ip = ip()}),
            (v1::MotorConfig{value(9), {}, {}, {}, {}, value(500)}));
  drive.set_status("FAIL");
  // A failing status empties both reads and logs nothing.
  EXPECT_FALSE(v1::get_trap_traj(ip()).has_value());
  EXPECT_FALSE(v1::get_motor_config(ip()).has_value());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Single, ReplyTextOperationsReturnTheSenderAndTheTextAsReceived) {
  // The scripted reply answers one request on the comm port; its bytes, odd spacing included, must
  // come back verbatim.
  drive.device().script(kComm, {{DeviceAction{.bytes = R"({"status":"OK",  "ip": "x"})"}}});
  EXPECT_EQ(v1::get_network_setting(ip()), (v1::ReplyText{ip(), R"({"status":"OK",  "ip": "x"})"}));
  // The script is spent, so this call gets the drive's default reply, again returned exactly as
  // the drive wrote it.
  EXPECT_EQ(v1::set_linear_count({.set_linear_count = 5, .server_ip = ip()}),
            (v1::ReplyText{ip(), R"({"status": "OK", "reqTarget": "/m1/encoder"})"}));
  drive.set_status("FAIL");
  EXPECT_FALSE(v1::get_network_setting(ip()).has_value());
  EXPECT_FALSE(v1::set_linear_count({.set_linear_count = 5, .server_ip = ip()}).has_value());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Single, EncoderReadinessMapsPropertyAndStatus) {
  using Ready = std::variant<bool, std::string>;
  // Each row sets the is_ready members and status, then gives the expected result and the full
  // list of log messages.
  struct Case {
    Json members;
    std::string status;
    Ready expected;
    std::vector<std::string> lines;
  };
  // true or 1 means ready; false or 0 yields the string "MotorCrazy"; no member, null or any
  // string yields false. A FAIL status yields "MotorCrazy" plus one warning whatever the property
  // says.
  const std::vector<Case> cases = {
      {{{"property", true}}, "OK", true, {}},
      {{{"property", 1}}, "OK", true, {}},
      {{{"property", false}}, "OK", std::string("MotorCrazy"), {}},
      {{{"property", 0}}, "OK", std::string("MotorCrazy"), {}},
      {Json::object(), "OK", false, {}},
      {{{"property", nullptr}}, "OK", false, {}},
      {{{"property", "true"}}, "OK", false, {}},
      {{{"property", "MotorCrazy"}}, "OK", false, {}},
      {{{"property", true}}, "FAIL", std::string("MotorCrazy"), {"ZELKV1 encoderIsReady Recv Data Error !"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members.dump() + " " + c.status);
    log.clear();
    drive.set_members("/m1/encoder/is_ready", c.members);
    drive.set_status(c.status);
    EXPECT_EQ(v1::encoder_is_ready(ip()), c.expected);
    EXPECT_EQ(log.messages(), c.lines);
  }
  log.clear();
  // The middle address has no drive, yet the group result is true for all three, and the only log
  // line is the one-line summary in list form.
  const std::vector<std::string> ips{ip(), "10.255.255.1", ip()};
  EXPECT_EQ(v1::encoder_is_ready_group(ips), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"is_readys =  [True, True, True]"});
}

// ---- the drain operations ---------------------------------------------------------------------

TEST_F(YbZelkV1Single, ReceiveOperationsTakeWhatIsQueuedOnTheRealTimeChannel) {
  // Nothing ever sent on the channel: the full wait, then false.
  auto start = Clock::now();
  // Nothing was ever sent on the control channel, so receive_func waits the whole 200 ms timeout,
  // then returns false; receive_acvp then also returns false.
  EXPECT_FALSE(v1::receive_func());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(v1::receive_acvp(), (std::variant<bool, v1::Feedback>(false)));

  drive.set_members("/m1/setPosition", {{"position", 1.5}, {"velocity", 0}, {"current", 0.1}});
  // With a reply requested, set_position leaves the drive's answer queued on the control channel,
  // and receive_acvp turns it into a Feedback.
  v1::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()});
  EXPECT_EQ(v1::receive_acvp(), (std::variant<bool, v1::Feedback>(v1::Feedback{ip(), value(1.5), value(0), value(0.1)})));
  drive.set_status("FAIL");
  v1::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()});
  // A queued reply with a failing status makes receive_acvp return true instead of a Feedback.
  EXPECT_EQ(v1::receive_acvp(), (std::variant<bool, v1::Feedback>(true)));
  // The scripted unparseable reply still counts as received: receive_func returns true and logs
  // nothing.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = "not json"}}});
  v1::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()});
  EXPECT_TRUE(v1::receive_func());
  EXPECT_TRUE(log.entries().empty());
}

// ---- mends ------------------------------------------------------------------------------------

// A reply that set_position asked for and never read must not answer the next feedback read.
TEST_F(YbZelkV1Single, StaleReplyAfterSetPositionIsNotTakenByGetPvc) {
  drive.set_members("/m1/setPosition", {{"position", 99.0}, {"velocity", 9}, {"current", 9}});
  drive.set_members("/m1/CVP", {{"position", 1.25}, {"velocity", 0}, {"current", 0}});
  // A zero delay makes the drive answer at once, so the setPosition reply is already queued when
  // get_pvc starts.
  drive.set_delay(std::chrono::milliseconds(0));
  v1::set_position({.position = 99.0, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()});
  ASSERT_TRUE(drive.wait_for_requests(1, std::chrono::seconds(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the answer is queued by now
  // get_pvc must pass over the queued reply (position 99) and return the CVP values, 1.25 and
  // zeros.
  EXPECT_EQ(v1::get_pvc(ip()), (v1::PvcResult{FunctionResult::SUCCESS, value(1.25), value(0), value(0)}));
}

TEST_F(YbZelkV1Single, LateReplyOfATimedOutRequestIsNotTakenByTheNextOne) {
  drive.set_members("/m1/CVP", {{"position", 2.0}});
  // The scripted reply comes 260 ms late, past the 200 ms timeout. After the 120 ms sleep (about
  // 320 ms in total) it sits queued, and the next get_pvc must skip its -1.0 and take the default
  // CVP reply's 2.0.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = R"({"status": "OK", "position": -1.0})",
                                              .delay = std::chrono::milliseconds(260)}}});
  EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::TIMEOUT);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(v1::get_pvc(ip()).position, value(2.0));
}

TEST_F(YbZelkV1Single, ForeignSenderIsDroppedAndTheDrivesReplyTaken) {
  // free_loopback_host gives another local address, so the first scripted reply arrives from a
  // sender that is not the drive.
  const std::string stranger = free_loopback_host();
  drive.set_members("/m1/CVP", {{"position", 3.0}});
  // The drive's own reply follows 20 ms later; get_pvc must drop the stranger's -1.0 and keep
  // waiting for it.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = R"({"status": "OK", "position": -1.0})", .from_host = stranger},
                                 DeviceAction{.bytes = drive.reply_to(R"({"reqTarget": "/m1/CVP"})"),
                                              .delay = std::chrono::milliseconds(20)}}});
  EXPECT_EQ(v1::get_pvc(ip()).position, value(3.0));
}

TEST_F(YbZelkV1Single, UnreadableRepliesGiveFailureResultsAndOneWarningNamingTheDrive) {
  struct Reply {
    std::string name;
    std::string bytes;
  };
  // Four ways a reply can be unreadable. The last pads past 1024 bytes, so the text the receiver
  // keeps is cut off and no longer parses.
  const std::vector<Reply> replies = {
      {"not JSON", "not json"},
      {"array", "[1, 2]"},
      {"not UTF-8", "{\"status\": \"\xFF\"}"},
      {"cut at 1024 bytes", R"({"status": "OK", "pad": ")" + std::string(1100, 'x') + "\"}"},
  };
  for (const Reply& reply : replies) {
    SCOPED_TRACE(reply.name);
    // Each scripted action answers one request, so it is armed again before every call on the port
    // that operation uses: control for get_pvc, enable and set_current; comm for get_error and
    // encoder_is_ready.
    const auto script = [&](std::uint16_t port) { drive.device().script(port, {{DeviceAction{.bytes = reply.bytes}}}); };
    log.clear();
    script(kCtrl);
    EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::FAIL);
    script(kCtrl);
    EXPECT_FALSE(v1::enable(ip()));
    script(kComm);
    EXPECT_FALSE(v1::get_error(ip()).has_value());
    script(kComm);
    EXPECT_EQ(v1::encoder_is_ready(ip()), (std::variant<bool, std::string>(false)));
    script(kCtrl);
    EXPECT_FALSE(v1::set_current({.current = 1, .reply_enable = true, .server_ip = ip()}).has_value());
    const auto warnings = lines_at("WARNING");
    // One warning per operation, each starting with the drive's address and "ZELKV1"; the first
    // also names get_pvc() and the FAIL it returns.
    ASSERT_EQ(warnings.size(), 5u);
    for (const auto& line : warnings) EXPECT_EQ(line.rfind(ip() + " ZELKV1 ", 0), 0u) << line;
    EXPECT_NE(warnings[0].find("get_pvc()"), std::string::npos);
    EXPECT_NE(warnings[0].find("returns FAIL"), std::string::npos);
  }
  // Operations that do not read the reply do not fail on it.
  log.clear();
  // get_io_state, passthrough and encoder_offset_calibration accept unreadable replies without
  // logging, since they do not read them.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = "not json"}}});
  v1::get_io_state(ip());
  drive.device().script(kCtrl, {{DeviceAction{.bytes = "not json"}}});
  v1::passthrough({.server_ip = ip(), .tx_messages = "x"});
  drive.device().script(kComm, {{DeviceAction{.bytes = "[1]"}}});
  v1::encoder_offset_calibration(ip());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Single, UnusableAddressFailsWithAWarningExceptForThePositionSetPoint) {
  // set_position rejects a non-numeric address with FAIL but, unlike the others below, logs no
  // warning.
  EXPECT_EQ(v1::set_position({.position = 1, .velocity_ff = 0, .current_ff = 0, .reply_enable = false,
                              .server_ip = "drive-7"}),
            FunctionResult::FAIL);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(v1::get_pvc("drive-7").result, FunctionResult::FAIL);
  // An octet of 300 makes the address unusable, just like a host name.
  EXPECT_FALSE(v1::enable("10.0.0.300"));
  v1::reboot("");
  const auto warnings = lines_at("WARNING");
  // Three warnings, one each from get_pvc, enable and reboot, with the bad address first on each
  // line.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "drive-7 ZELKV1 get_pvc() is not a dotted-decimal IPv4 address, nothing was sent; returns FAIL");
  EXPECT_EQ(warnings[1].rfind("10.0.0.300 ZELKV1 enable()", 0), 0u);
}

TEST_F(YbZelkV1Single, MissingDictKeyFailsBeforeSending) {
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string missing;
  };
  // Only the overvoltage key is given, so the warning names the undervoltage key.
  const Json root_config = {{"dc_bus_overvoltage_trip_level", 50}};
  // With both keys absent, one warning names the overvoltage key: checking stops at the first
  // absent key.
  const Json empty = Json::object();
  const Json io = {{"PWM0_CH", 1}, {"PWM1_CH", 1}, {"SERVO0", 1}};
  const Json dhcp_off = {{"DHCP_enable", false}, {"SSID", "s"}, {"password", "p"}, {"name", "n"}, {"staticIP", "1.2.3.4"},
                         {"gateway", "1.2.3.1"}, {"subnet", "255.0.0.0"}, {"dns_1", "1.1.1.1"}};
  // A JSON array instead of an object makes set_motor_config warn "not a mapping".
  const Json not_a_mapping = Json::array({1, 2});
  const std::vector<Case> cases = {
      {"set_root_config", [&] { v1::set_root_config({.dict = root_config, .server_ip = ip()}); }, "'dc_bus_undervoltage_trip_level'"},
      {"set_root_config (both)", [&] { v1::set_root_config({.dict = empty, .server_ip = ip()}); }, "'dc_bus_overvoltage_trip_level'"},
      {"set_trap_traj", [&] { v1::set_trap_traj({.dict = empty, .server_ip = ip()}); }, "'accel_limit'"},
      {"set_io_state", [&] { v1::set_io_state({.dict = io, .reply_enable = true, .server_ip = ip()}); }, "'SERVO1'"},
      {"set_network_setting", [&] { v1::set_network_setting({.dict = dhcp_off, .server_ip = ip()}); }, "'dns_2'"},
      {"set_motor_config", [&] { v1::set_motor_config({.dict = not_a_mapping, .server_ip = ip()}); }, "not a mapping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.call();
    const auto warnings = lines_at("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind(ip() + " ZELKV1 ", 0), 0u);
    EXPECT_NE(warnings[0].find(c.missing), std::string::npos) << warnings[0];
  }
  // Every case failed its check before sending, so the drive received nothing at all.
  EXPECT_TRUE(nothing_sent(drive));
}

TEST_F(YbZelkV1Single, PassthroughFastRefusesTextOutsideAscii) {
  // Non-ASCII bytes in tx_messages are refused with one warning and are not sent.
  v1::passthrough_fast({.server_ip = ip(), .tx_messages = "caf\xC3\xA9"});
  EXPECT_TRUE(nothing_sent(drive));
  ASSERT_EQ(lines_at("WARNING").size(), 1u);
}

// ---- traces -------------------------------------------------------------------------------------

TEST_F(YbZelkV1Single, DebugTracesNeverChangeResults) {
  drive.set_members("/m1/CVP", {{"position", 1.25}, {"velocity", -3}, {"current", 0.05}});
  // The setCurrent reply carries a string velocity and nothing else, to test how a value line
  // shows a non-numeric member.
  drive.set_members("/m1/setCurrent", {{"velocity", "fast"}});
  drive.set_members("/m1/trapezoidalMove", {{"position", 1.234}, {"velocity", 12.6}, {"current", 0.5}});
  // run_all gathers five results into one tuple so the quiet and traced runs can be compared
  // whole.
  const auto run_all = [&] {
    return std::make_tuple(v1::get_pvc(ip()), v1::set_current({.current = 1, .reply_enable = true, .server_ip = ip()}),
                           v1::enable(ip()), v1::get_error(ip()), v1::encoder_is_ready(ip()));
  };
  const auto quiet = run_all();
  EXPECT_TRUE(log.entries().empty());
  v1::module_state().set_zelk_debug(true);
  // Turning on debug traces must leave every result equal to the quiet run's.
  EXPECT_EQ(run_all(), quiet);
  log.clear();
  v1::get_pvc(ip());
  const auto lines = log.messages();
  // A traced get_pvc logs two lines: the request as sent, then the reply with the sender's address
  // and port and the raw bytes.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"(Send JSON Obj: {"method": "GET", "reqTarget": "/m1/CVP"})");
  EXPECT_EQ(lines[1].rfind("ZELKV1 received from ('" + ip() + "', 2333):b'{\"status\": \"OK\"", 0), 0u) << lines[1];
  log.clear();
  // A value line that cannot show a member shows its text form; the result stands.
  EXPECT_EQ(v1::set_current({.current = 1, .reply_enable = true, .server_ip = ip()}),
            (v1::Feedback{ip(), std::nullopt, value("fast"), std::nullopt}));
  // Send trace, receive trace, then the value line; absent members print as None and the string
  // velocity as its text.
  ASSERT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.messages()[2], "ZELKV1 Position = None, Velocity = fast, Current = None \n");
  log.clear();
  v1::trapezoidal_move({.position = 1, .reply_enable = true, .server_ip = ip()});
  ASSERT_EQ(log.messages().size(), 3u);
  // The value line formats each quantity its own way: position 1.234 becomes "1.23" (two
  // decimals), velocity 12.6 becomes "13" (no decimals) and current 0.5 becomes "0.5000" (four
  // decimals).
  EXPECT_EQ(log.messages()[2], "ZELKV1 Position = 1.23, Velocity = 13, Current = 0.5000 \n");
}

TEST_F(YbZelkV1Single, NoTraceShowsAPassword) {
  v1::module_state().set_zelk_debug(true);
  // A failing status makes both calls return empty, but with debug on their sends and replies are
  // still traced.
  drive.set_status("FAIL");
  drive.set_members("/network_setting", {{"password", "hunter2"}, {"position", 1.5}, {"velocity", 2}, {"current", 0.25}});
  const Json dict = {{"DHCP_enable", true}, {"SSID", "lab"}, {"password", "hunter2"}, {"name", "d1"}};
  EXPECT_FALSE(v1::set_network_setting({.dict = dict, .server_ip = ip()}).has_value());
  EXPECT_FALSE(v1::get_network_setting(ip()).has_value());
  EXPECT_EQ(lines_with("hunter2"), 0u);
  EXPECT_EQ(lines_with("\"password\": \"********\""), 3u);  // one send trace, two receive traces
  // The reply's position 1.5, velocity 2 and current 0.25 print as 1.50, 2 and 0.2500, and exactly
  // one such value line appears across both calls.
  EXPECT_EQ(lines_with("ZELKV1 Position = 1.50, Velocity = 2, Current = 0.2500 \n"), 1u);
  // The drive itself gets the password.
  EXPECT_NE(drive.requests_on(kComm).at(0).find("\"password\": \"hunter2\""), std::string::npos);
}

TEST_F(YbZelkV1Single, TimeoutIsFixedWhenTheChannelsAreMade) {
  EXPECT_EQ(v1::module_state().receive_timeout(), std::chrono::milliseconds(200));  // makes the channels
  // Changing the setting after the channels exist must not lengthen their wait.
  v1::module_state().set_zelk_timeout(1.0);
  drive.set_silent(true);
  const auto start = Clock::now();
  EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::TIMEOUT);
  // The call still times out near 200 ms, well under the 1 s just set.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  // 0.2 s is the 200 ms the channels were made with, so the setting is put back to that value.
  v1::module_state().set_zelk_timeout(0.2);
}

// Two callers on one channel take turns, so neither drops the other's reply.
TEST_F(YbZelkV1Single, ExchangesOnOneChannelTakeTurns) {
  // A second fake drive on its own address; both threads read through the same control channel at
  // once.
  FakeZelkDrive other;
  drive.set_members("/m1/CVP", {{"position", 1.0}});
  other.set_members("/m1/CVP", {{"position", 2.0}});
  // The 2 ms delay slows one drive's replies so that the two threads' exchanges overlap.
  drive.set_delay(std::chrono::milliseconds(2));
  std::atomic<int> wrong{0};
  const auto reader = [&](const std::string& ip, double expected) {
    for (int k = 0; k < 20; ++k) {
      // Each thread does 20 reads, and any position other than its own drive's counts as wrong.
      if (v1::get_pvc(ip).position != value(expected)) ++wrong;
    }
  };
  std::thread first(reader, drive.ip(), 1.0);
  std::thread second(reader, other.ip(), 2.0);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(YbZelkV1Single, PortsAreReadAtEachUse) {
  drive.set_members("/m1/CVP", {{"position", 1.0}});
  // With the control port set to the comm port, get_pvc must go out on the comm port, so the port
  // is read at each call; the last line puts it back.
  v1::module_state().set_zelk_port_ctrl(kComm);
  EXPECT_EQ(v1::get_pvc(ip()).result, FunctionResult::SUCCESS);
  EXPECT_EQ(drive.requests_on(kComm).size(), 1u);
  EXPECT_TRUE(drive.requests_on(kCtrl).empty());
  v1::module_state().set_zelk_port_ctrl(kCtrl);
}

}  // namespace
}  // namespace yb_zelk_v1_single_test
}  // namespace tarvic_core::testing_support
