// Protocol v2 single-drive operations against a fake drive on its own loopback address.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

namespace tarvic_core::testing_support {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace yb_zelk_v2_single_test {
namespace {

namespace v2 = tarvic_core::yb_zelk_v2;
using v2::Result;
using yb::FunctionResult;
using yb::ZelkValue;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// Tests the v2 single-drive calls against one fake drive. It checks the exact JSON each call sends
// and the port it uses, the result and log lines on the success, refused-status, time-out and
// bad-reply paths, the checks that refuse to send, and the handling of late, stray, repeated and
// oversized replies. The fixture turns debug tracing off before and after each case, and not_debug
// keeps only the lines logged above DEBUG. Results are compared as Result values: empty, not_sent,
// a FunctionResult, or a list of read values in which nullopt marks a missing field.
constexpr auto kCtrl = FakeZelkDrive::kCtrlPort;
constexpr auto kComm = FakeZelkDrive::kCommPort;

// Wraps a Json in the optional value type used in read results.
ZelkValue value(Json json) { return ZelkValue(std::move(json)); }
Result values(std::vector<ZelkValue> read) { return Result::of_values(std::move(read)); }
// kEmpty is the result of paths that return nothing, and kSuccess a plain SUCCESS.
const Result kEmpty = Result::empty();
const Result kSuccess = Result::of(FunctionResult::SUCCESS);

class YbZelkV2Single : public ::testing::Test {
 protected:
  void SetUp() override { v2::module_state().set_zelk_debug(false); }
  void TearDown() override { v2::module_state().set_zelk_debug(false); }
  std::vector<std::string> not_debug() const {
    std::vector<std::string> out;
    for (const auto& entry : log.entries()) {
      if (entry.severity != "DEBUG") out.push_back(entry.severity + ": " + entry.message);
    }
    return out;
  }
  std::string ip() const { return drive.ip(); }

  FakeZelkDrive drive;
  CapturedLog log;
};

TEST_F(YbZelkV2Single, EachOperationSendsItsExactRequestOnItsChannel) {
  // Only the keys each call names are sent, in an order fixed by the call: x in trap and staticIP
  // in network are dropped, and the motor keys are not sorted.
  const Json trap = {{"vel_limit", 3}, {"accel_limit", 1.5}, {"decel_limit", 2}, {"x", 0}};
  const Json motion = {{"pos_gain", 20.0}, {"vel_gain", 0.1}, {"vel_integrator_gain", 0.2}, {"vel_limit", 5},
                       {"vel_limit_tolerance", 1.2}};
  const Json motor = {{"current_lim", 10}, {"current_lim_margin", 8}, {"inverter_temp_limit_lower", 100},
                      {"inverter_temp_limit_upper", 120}, {"requested_current_range", 60}, {"current_control_bandwidth", 1000}};
  const Json root = {{"dc_bus_undervoltage_trip_level", 10}, {"dc_bus_overvoltage_trip_level", 56}};
  const Json io = {{"SERVO1", 4}, {"PWM0_CH", 1}, {"PWM1_CH", 2}, {"SERVO0", 3}};
  const Json network = {{"SSID", "lab"}, {"DHCP_enable", true}, {"password", "pw"}, {"name", "d"}, {"staticIP", "x"}};
  struct Case {
    std::string name;
    std::function<void(const std::string&)> call;
    std::uint16_t port;
    std::string text;
  };
  // Calls without a motor number address /m1. Enable, disable, get_pvc, the motion commands,
  // dum_func and the IO state go on the control port; configuration and status go on the comm
  // port.
  const std::vector<Case> cases = {
      {"enable", [](auto& ip) { v2::enable(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 8})"},
      {"enable motor 0", [](auto& ip) { v2::enable(ip, 0); }, kCtrl, R"({"method": "SET", "reqTarget": "/m0/requested_state", "property": 8})"},
      {"disable", [](auto& ip) { v2::disable(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 1})"},
      {"encoder_offset_calibration", [](auto& ip) { v2::encoder_offset_calibration(ip); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 7})"},
      {"get_state", [](auto& ip) { v2::get_state(ip, 0); }, kComm, R"({"method": "GET", "reqTarget": "/m0/requested_state"})"},
      {"get_pvc", [](auto& ip) { v2::get_pvc(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/m1/CVP"})"},
      {"get_error", [](auto& ip) { v2::get_error(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/error"})"},
      {"clear_error", [](auto& ip) { v2::clear_error(ip); }, kComm, R"({"method": "SET", "reqTarget": "/m1/error", "clear_error": true})"},
      {"encoder_is_ready", [](auto& ip) { v2::encoder_is_ready(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/encoder/is_ready"})"},
      {"set_linear_count", [](auto& ip) { v2::set_linear_count({.set_linear_count = 500, .server_ip = ip, .motor_number = 0}); },
       kComm, R"({"method": "SET", "reqTarget": "/m0/encoder", "set_linear_count": 500})"},
      {"control_mode", [](auto& ip) { v2::control_mode({.control_mode = 3, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/controller/config", "control_mode": 3})"},
      {"input_mode", [](auto& ip) { v2::input_mode({.input_mode = 5, .server_ip = ip, .motor_number = 0}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m0/controller/config", "input_mode": 5})"},
      {"get_motion_ctrl_config", [](auto& ip) { v2::get_motion_ctrl_config(ip); }, kComm,
       R"({"method": "GET", "reqTarget": "/m1/controller/config"})"},
      {"get_motor_config", [](auto& ip) { v2::get_motor_config(ip, 0); }, kComm, R"({"method": "GET", "reqTarget": "/m0/motor/config"})"},
      {"get_trap_traj", [](auto& ip) { v2::get_trap_traj(ip); }, kComm, R"({"method": "GET", "reqTarget": "/m1/trap_traj"})"},
      {"set_trap_traj", [&](auto& ip) { v2::set_trap_traj({.dict = trap, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/trap_traj", "accel_limit": 1.5, "decel_limit": 2, "vel_limit": 3})"},
      {"set_motion_ctrl_config", [&](auto& ip) { v2::set_motion_ctrl_config({.dict = motion, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m1/controller/config", "pos_gain": 20.0, "vel_gain": 0.1, "vel_integrator_gain": 0.2, "vel_limit": 5, "vel_limit_tolerance": 1.2})"},
      {"set_motor_config", [&](auto& ip) { v2::set_motor_config({.dict = motor, .server_ip = ip, .motor_number = 0}); }, kComm,
       R"({"method": "SET", "reqTarget": "/m0/motor/config", "current_lim": 10, "current_lim_margin": 8, "inverter_temp_limit_lower": 100, "inverter_temp_limit_upper": 120, "requested_current_range": 60, "current_control_bandwidth": 1000})"},
      {"set_position",
       [](auto& ip) {
         v2::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0.25, .reply_enable = true, .server_ip = ip});
       },
       kCtrl,
       R"({"method": "SET", "reqTarget": "/m1/setPosition", "reply_enable": true, "position": 1.5, "velocity_ff": 0, "current_ff": 0.25})"},
      {"set_velocity", [](auto& ip) { v2::set_velocity({.velocity = 2.0, .current_ff = 0, .reply_enable = true, .server_ip = ip}); },
       kCtrl, R"({"method": "SET", "reqTarget": "/m1/setVelocity", "velocity": 2.0, "current_ff": 0, "reply_enable": true})"},
      {"set_current", [](auto& ip) { v2::set_current({.current = -0.5, .reply_enable = false, .server_ip = ip}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/m1/setCurrent", "current": -0.5, "reply_enable": false})"},
      {"set_trapezoidal", [](auto& ip) { v2::set_trapezoidal({.position = 4, .reply_enable = true, .server_ip = ip, .motor_number = 0}); },
       kCtrl, R"({"method": "SET", "reqTarget": "/m0/trapezoidalMove", "property": 4, "reply_enable": true})"},
      {"get_root", [](auto& ip) { v2::get_root(ip); }, kComm, R"({"method": "GET", "reqTarget": "/"})"},
      {"get_root_config", [](auto& ip) { v2::get_root_config(ip); }, kComm, R"({"method": "GET", "reqTarget": "/config"})"},
      {"set_root_config", [&](auto& ip) { v2::set_root_config({.dict = root, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/config", "dc_bus_overvoltage_trip_level": 56, "dc_bus_undervoltage_trip_level": 10})"},
      {"save_config", [](auto& ip) { v2::save_config(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "save_config"})"},
      {"erase_config", [](auto& ip) { v2::erase_config(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "erase_config"})"},
      {"reboot", [](auto& ip) { v2::reboot(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "reboot"})"},
      {"reboot_motor_drive", [](auto& ip) { v2::reboot_motor_drive(ip); }, kComm,
       R"({"method": "SET", "reqTarget": "/", "property": "reboot_motor_drive"})"},
      {"OTA_update", [](auto& ip) { v2::OTA_update(ip); }, kComm, R"({"method": "SET", "reqTarget": "/", "property": "OTA_update"})"},
      {"dum_func", [](auto& ip) { v2::dum_func(ip); }, kCtrl, R"({"method": "XET", "reqTarget": "/"})"},
      {"set_io_state", [&](auto& ip) { v2::set_io_state({.dict = io, .reply_enable = false, .server_ip = ip}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/IO_State", "reply_enable": false, "PWM0_CH": 1, "PWM1_CH": 2, "SERVO0": 3, "SERVO1": 4})"},
      {"get_io_state", [](auto& ip) { v2::get_io_state(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/IO_State"})"},
      {"get_network_setting", [](auto& ip) { v2::get_network_setting(ip); }, kComm, R"({"method": "GET", "reqTarget": "/network_setting"})"},
      {"set_network_setting", [&](auto& ip) { v2::set_network_setting({.dict = network, .server_ip = ip}); }, kComm,
       R"({"method": "SET", "reqTarget": "/network_setting", "DHCP_enable": true, "SSID": "lab", "password": "pw", "name": "d"})"},
      {"get_encoder_info", [](auto& ip) { v2::get_encoder_info(ip); }, kComm, R"({"method": "GET", "reqTarget": "/encoder_info"})"},
      {"get_abs_encoder", [](auto& ip) { v2::get_abs_encoder(ip); }, kComm, R"({"method": "GET", "reqTarget": "/abs_encoder"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first and then requiring exactly one request makes sure each call sends one
    // datagram and nothing else.
    drive.device().clear_requests();
    c.call(ip());
    ASSERT_TRUE(drive.wait_for_requests(1, std::chrono::seconds(2)));
    const auto requests = drive.device().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].port, c.port);
    EXPECT_EQ(requests[0].bytes, c.text);
  }
  EXPECT_TRUE(not_debug().empty()) << not_debug().front();
}

TEST_F(YbZelkV2Single, ResultsAndLinesOnEveryPath) {
  // velocity is null and current is absent, and both read back as nullopt.
  drive.set_members("/m1/CVP", {{"position", 1.5}, {"velocity", nullptr}});
  drive.set_members("/m1/requested_state", {{"value", 8}});
  drive.set_members("/m1/error", {{"value", 64}});
  // decel_limit is missing, so the middle slot of the trap read is nullopt.
  drive.set_members("/m1/trap_traj", {{"accel_limit", 1}, {"vel_limit", 3}});
  const std::string kTimeoutLine = "ERROR: " + ip() + " : Didn't receive anymore data! [Timeout]";
  // Each case gives the expected result and lines for four drive behaviours in turn: status "OK",
  // status "ok", silence, and a reply that is not JSON.
  struct Case {
    std::string name;
    std::function<Result()> call;
    Result ok;
    std::vector<std::string> refused_lines;
    Result refused;
    std::string timeout_line;
    Result timeout;
    Result junk;  // the catch-all path
  };
  const auto pvc = values({value(1.5), std::nullopt, std::nullopt});
  const auto fail = Result::of(FunctionResult::FAIL);
  const std::vector<Case> cases = {
      {"get_pvc", [&] { return v2::get_pvc(ip()); }, pvc, {"ERROR: " + ip() + " receive status is not OK!"}, fail,
       kTimeoutLine, Result::of(FunctionResult::TIMEOUT), fail},
      {"enable", [&] { return v2::enable(ip()); }, kSuccess, {"ERROR: " + ip() + " : Recv Data Error !"}, kEmpty,
       kTimeoutLine, kEmpty, kEmpty},
      {"get_state", [&] { return v2::get_state(ip()); }, values({value(8)}), {"ERROR: " + ip() + " : Recv Data Error !"},
       kEmpty, kTimeoutLine, kEmpty, kEmpty},
      {"get_error", [&] { return v2::get_error(ip()); }, values({value(64)}), {"ERROR: " + ip() + " receive status is not OK!"},
       kEmpty, kTimeoutLine, kEmpty, kEmpty},
      {"encoder_is_ready", [&] { return v2::encoder_is_ready(ip()); }, values({std::nullopt}),
       {"ERROR: " + ip() + " : Recv Data Error !"}, kEmpty, "ERROR: " + ip() + " Didn't receive data! [Timeout]", kEmpty, kEmpty},
      {"set_linear_count", [&] { return v2::set_linear_count({.set_linear_count = 1, .server_ip = ip()}); }, kSuccess, {},
       kEmpty, kTimeoutLine, kEmpty, kEmpty},
      {"get_trap_traj", [&] { return v2::get_trap_traj(ip()); }, values({value(1), std::nullopt, value(3)}), {}, kEmpty,
       kTimeoutLine, kEmpty, kEmpty},
      {"reboot", [&] { return v2::reboot(ip()); }, kSuccess, {"ERROR: " + ip() + " receive status is not OK!"}, kEmpty,
       kTimeoutLine, kEmpty, kEmpty},
      {"get_root", [&] { return v2::get_root(ip()); }, kEmpty, {}, kEmpty, kTimeoutLine, kEmpty, kEmpty},
      {"get_io_state", [&] { return v2::get_io_state(ip()); }, kEmpty, {}, kEmpty, kTimeoutLine, kEmpty, kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive.set_status("OK");
    drive.set_silent(false);
    log.clear();
    EXPECT_EQ(c.call(), c.ok);
    EXPECT_TRUE(not_debug().empty());
    // A lowercase "ok" counts as refused, so the status check is case-sensitive.
    drive.set_status("ok");
    EXPECT_EQ(c.call(), c.refused);
    EXPECT_EQ(not_debug(), c.refused_lines);
    log.clear();
    // On silence, get_pvc alone returns TIMEOUT and the others return empty; encoder_is_ready logs
    // its own wording of the time-out.
    drive.set_silent(true);
    EXPECT_EQ(c.call(), c.timeout);
    EXPECT_EQ(not_debug(), std::vector<std::string>{c.timeout_line});
    log.clear();
    drive.set_silent(false);
    // The junk reply has to arrive on the port the call listens on, so the three control-port
    // calls are singled out here.
    const bool realtime = c.name == "get_pvc" || c.name == "enable" || c.name == "get_io_state";
    drive.device().script(realtime ? kCtrl : kComm, {{DeviceAction{.bytes = "no json"}}});
    EXPECT_EQ(c.call(), c.junk);
    // Every call logs the same except warning on a reply that is not JSON; get_pvc returns FAIL
    // and the others return empty.
    EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: " + ip() + " ZELKV2 " + c.name + "() except"});
  }
}

TEST_F(YbZelkV2Single, FailuresBeforeTheSendLeaveNothingOnTheWire) {
  // trap lacks vel_limit, which set_trap_traj requires.
  const Json trap = {{"accel_limit", 1}, {"decel_limit", 2}};
  struct Case {
    std::string name;
    std::function<Result()> call;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"motor 2", [&] { return v2::enable(ip(), 2); }, ip() + " ZELKV2 enable() motor_number 2 is neither 0 nor 1, nothing was sent"},
      {"motor -1", [&] { return v2::get_motor_config(ip(), -1); },
       ip() + " ZELKV2 get_motor_config() motor_number -1 is neither 0 nor 1, nothing was sent"},
      {"missing key", [&] { return v2::set_trap_traj({.dict = trap, .server_ip = ip()}); },
       ip() + " ZELKV2 set_trap_traj() dict has no 'vel_limit', nothing was sent"},
      {"bad address", [&] { return v2::get_pvc("drive-3"); },
       "drive-3 ZELKV2 get_pvc() is not a dotted-decimal IPv4 address, nothing was sent"},
  };
  // Each refusal returns not_sent with exactly one warning, and no request reaches the drive
  // during a 60 ms wait.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(c.call(), Result::not_sent());
    EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: " + c.warning});
  }
  EXPECT_FALSE(drive.wait_for_requests(1, milliseconds(60)));
}

TEST_F(YbZelkV2Single, QueuedLateReplyAndStrangerAreNotTakenAsTheReply) {
  drive.set_members("/m1/CVP", {{"position", 2.0}});
  // The only reply comes 250 ms late, after the call has already returned TIMEOUT.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = R"({"status": "OK", "position": -9.0})", .delay = milliseconds(250)}}});
  EXPECT_EQ(v2::get_pvc(ip()), Result::of(FunctionResult::TIMEOUT));
  std::this_thread::sleep_for(milliseconds(100));  // the late reply is queued now
  const std::string stranger = free_loopback_host();
  // The stranger's datagram and the reply queued from the previous exchange must both be skipped,
  // so the call returns 2.0 from the real reply, not -9.0 or -1.0.
  drive.device().script(kCtrl, {{DeviceAction{.bytes = R"({"status": "OK", "position": -1.0})", .from_host = stranger},
                                 DeviceAction{.bytes = drive.reply_to(R"({"reqTarget": "/m1/CVP"})"), .delay = milliseconds(20)}}});
  EXPECT_EQ(v2::get_pvc(ip()), values({value(2.0), std::nullopt, std::nullopt}));
}

TEST_F(YbZelkV2Single, TracesFollowEachOperationAndNeverChangeAResult) {
  // The drive-wide reads trace their request whatever the switch holds.
  v2::get_encoder_info(ip());
  // get_encoder_info traces its request even with debug off.
  EXPECT_EQ(log.messages(), std::vector<std::string>{R"(ZELKV2 Send JSON Obj {"method": "GET", "reqTarget": "/encoder_info"})"});
  v2::module_state().set_zelk_debug(true);
  log.clear();
  drive.set_members("/m1/CVP", {{"position", 1.5}});
  v2::get_pvc(ip());
  ASSERT_EQ(log.messages().size(), 1u);  // no send trace
  EXPECT_EQ(log.messages()[0].rfind("Server received from ('" + ip() + "', 2333):{\"status\": \"OK\"", 0), 0u);
  log.clear();
  // With debug on, input_mode logs three lines, the first being the request in Python dict
  // notation.
  v2::input_mode({.input_mode = 2, .server_ip = ip()});
  ASSERT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.messages()[0], "{'method': 'SET', 'reqTarget': '/m1/controller/config', 'input_mode': 2}");
  log.clear();
  // A feedback line without "current" shows None; the reply still counts.
  drive.set_members("/m1/setPosition", {{"position", 1.5}, {"velocity", 0}});
  EXPECT_EQ(v2::set_position({.position = 1.5, .velocity_ff = 0, .current_ff = 0, .reply_enable = true, .server_ip = ip()}),
            values({value(1.5), value(0), std::nullopt}));
  ASSERT_EQ(log.messages().size(), 3u);
  // Position is printed with two decimals, velocity as given, and a missing current as None.
  EXPECT_EQ(log.messages()[2], ip() + " : Position = 1.50, Velocity = 0, Current = None \n");
  log.clear();
  // The network dict carries a password; no logged line may contain it, and exactly two lines are
  // logged.
  const Json network = {{"DHCP_enable", false}, {"SSID", "lab"}, {"password", "hunter2"}, {"name", "d"}, {"staticIP", "a"},
                        {"gateway", "b"}, {"subnet", "c"}, {"dns_1", "d"}, {"dns_2", "e"}};
  drive.set_members("/network_setting", {{"password", "hunter2"}});
  EXPECT_EQ(v2::set_network_setting({.dict = network, .server_ip = ip()}), kEmpty);
  for (const auto& line : log.messages()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  EXPECT_EQ(log.messages().size(), 2u);
  // A reply that is not UTF-8 is traced with replacement characters.
  log.clear();
  // The reply contains a byte that is not UTF-8, and the call takes the except path.
  drive.device().script(kComm, {{DeviceAction{.bytes = "{\"status\": \"OK\", \"x\": \"\xFF\"}"}}});
  EXPECT_EQ(v2::get_root(ip()), kEmpty);
  EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: " + ip() + " ZELKV2 get_root() except"});
}

TEST_F(YbZelkV2Single, ReplyOver1024BytesIsCutAndTakesTheWarningPath) {
  // The padded reply runs past 1024 bytes; the cut text does not parse, which gives kEmpty and the
  // except warning.
  drive.device().script(kComm, {{DeviceAction{.bytes = R"({"status": "OK", "pad": ")" + std::string(1100, 'x') + "\"}"}}});
  EXPECT_EQ(v2::get_root_config(ip()), kEmpty);
  EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: " + ip() + " ZELKV2 get_root_config() except"});
  // A drive answering twice: the second answer is dropped by the next exchange.
  drive.device().script(kComm, {{DeviceAction{.bytes = R"({"status": "OK"})", .repeat = 2}}});
  EXPECT_EQ(v2::get_root_config(ip()), kSuccess);
  std::this_thread::sleep_for(milliseconds(30));
  // After 30 ms the spare copy with status OK sits in the queue; switching the drive to FAIL shows
  // that the next call judges the fresh reply, not the queued one.
  drive.set_status("FAIL");
  log.clear();
  EXPECT_EQ(v2::get_root_config(ip()), kEmpty);
  EXPECT_EQ(not_debug(), std::vector<std::string>{"ERROR: " + ip() + " receive status is not OK!"});
}

TEST_F(YbZelkV2Single, DumFuncAnswerIsReadByReceiveFunc) {
  // receive_func gives nullopt before anything has been sent, and true once dum_func's request has
  // been answered.
  EXPECT_EQ(v2::receive_func(), std::nullopt);
  EXPECT_EQ(v2::dum_func(ip()), kEmpty);
  ASSERT_TRUE(drive.wait_for_requests(1, std::chrono::seconds(1)));
  EXPECT_EQ(v2::receive_func(), std::optional<bool>(true));
  // init, comm, check and subscribe all report SUCCESS here, check even for an address with no
  // fake drive behind it.
  EXPECT_EQ(v2::init(ip()), FunctionResult::SUCCESS);
  EXPECT_EQ(v2::comm({.server_ip = ip(), .enable = true}), FunctionResult::SUCCESS);
  EXPECT_EQ(v2::check("10.255.255.1"), FunctionResult::SUCCESS);
  EXPECT_EQ(v2::subscribe(ip()), FunctionResult::SUCCESS);
}

}  // namespace
}  // namespace yb_zelk_v2_single_test
}  // namespace tarvic_core::testing_support
