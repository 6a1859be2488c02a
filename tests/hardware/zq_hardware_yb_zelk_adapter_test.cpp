// The older-line adapters over a recording slot table: the operation of each purpose and its
// values, the answers of commands, groups and reads, missing operations and no generation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_adapter.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"

namespace tarvic_core {
namespace {

using hardware_test::LogCapture;
using Calls = std::vector<std::string>;
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// A YbZelkDriver whose slots are lambdas. Each one records its call as text and answers from the
// fields below, which a test may change between calls. The lambdas capture this, so a copy of a
// RecordingDrive would still record into the original.
struct RecordingDrive {
  Calls calls;
  // Returned by every recording slot. The set_* slots also use it as their result, and get_error
  // uses it to choose between values and an empty answer.
  FunctionResult answer = kSuccess;
  YbZelkPvc pvc{.result = kSuccess, .position = 1.5, .velocity = -0.25, .current = 0.75};
  // Per-address results of enable_group, returned whatever addresses are passed.
  std::vector<FunctionResult> group{kSuccess, kSuccess};
  // Returned by both get_pvc_group and set_position_group. With SUCCESS and all timeouts 0, the
  // group answer succeeds.
  YbZelkPvcLists lists{.result = kSuccess, .positions = {1, 2}, .velocities = {3, 4}, .currents = {5, 6}, .timeouts = {0, 0}};
  std::shared_ptr<YbZelkDriver> driver = std::make_shared<YbZelkDriver>();

  RecordingDrive() {
    YbZelkDriver& d = *driver;
    // The adapter names the drive by this text in its error lines, as in "recording drive has no
    // disable".
    d.name = "recording drive";
    d.init = [this](std::string_view ip) { return record(fmt::format("init({})", ip)); };
    d.comm = [this](std::string_view ip, bool e) { return record(fmt::format("comm({}, {})", ip, e)); };
    d.check = [this](std::string_view ip) { return record(fmt::format("check({})", ip)); };
    d.get_pvc = [this](std::string_view ip) {
      record(fmt::format("get_pvc({})", ip));
      return pvc;
    };
    d.enable = [this](std::string_view ip) { return record(fmt::format("enable({})", ip)); };
    d.reboot = [this](std::string_view ip) { return record(fmt::format("reboot({})", ip)); };
    d.set_control_mode = [this](std::string_view ip, int m) { return record(fmt::format("set_control_mode({}, {})", ip, m)); };
    // Only a SUCCESS answer carries values {kSuccess, 0, 4, 0}; any other answer gives an empty
    // YbZelkErrors.
    d.get_error = [this](std::string_view ip) {
      record(fmt::format("get_error({})", ip));
      return answer == kSuccess ? YbZelkErrors{kSuccess, 0, 4, 0} : YbZelkErrors{};
    };
    // The returned PVC carries only the result, so a set-point's outcome depends on answer alone.
    d.set_position = [this](std::string_view ip, double p, double v, double c) {
      record(fmt::format("set_position({}, {}, {}, {})", ip, p, v, c));
      return YbZelkPvc{.result = answer};
    };
    d.set_velocity = [this](std::string_view ip, double v, double c) {
      record(fmt::format("set_velocity({}, {}, {})", ip, v, c));
      return YbZelkPvc{.result = answer};
    };
    d.set_current = [this](std::string_view ip, double c) {
      record(fmt::format("set_current({}, {})", ip, c));
      return YbZelkPvc{.result = answer};
    };
    d.enable_group = [this](std::span<const std::string> ips) {
      record(fmt::format("enable_group({})", fmt::join(ips, ", ")));
      return group;
    };
    d.get_pvc_group = [this](std::span<const std::string> ips) {
      record(fmt::format("get_pvc_group({})", fmt::join(ips, ", ")));
      return lists;
    };
    d.set_position_group = [this](std::span<const std::string> ips, std::span<const double> p) {
      record(fmt::format("set_position_group({}; {})", fmt::join(ips, ", "), fmt::join(p, ", ")));
      return lists;
    };
    d.get_pvc_fast = [this](std::string_view ip) {
      record(fmt::format("get_pvc_fast({})", ip));
      return pvc;
    };
    // The disable, set_pd_control and fast_get_pvct slots are left empty, and the
    // missing-operation test depends on that.
    d.set_input_position_fast = [this](std::string_view ip, double p) {
      return record(fmt::format("set_input_position_fast({}, {})", ip, p));
    };
  }
  // Appends the call text and returns the current answer, so a change to answer affects the very
  // next call.
  FunctionResult record(std::string call) {
    calls.push_back(std::move(call));
    return answer;
  }
};

const std::vector<std::string> kIps = {"10.10.10.30", "10.10.10.31"};

TEST(YbZelkAdapter, EachOperationReachesTheGenerationsOperationOfItsPurpose) {
  struct Case {
    std::function<FunctionResult(YbZelkAdapter&)> call;
    Calls expected;
  };
  // Expectations traced from the cases below: comm without an enable value sends true, and an
  // unset velocity or current reaches the drive as 0. A group reboot has no group slot, so it
  // becomes one reboot per address, in order.
  const Case cases[] = {
      {[](auto& a) { return a.yb_zelk_comm({.ip = "10.10.10.30"}); }, {"comm(10.10.10.30, true)"}},
      {[](auto& a) { return a.yb_zelk_check({.ip = "10.10.10.30"}); }, {"check(10.10.10.30)"}},
      {[](auto& a) { return a.yb_zelk_set_servo_on({.ip = "10.10.10.30"}); }, {"enable(10.10.10.30)"}},
      {[](auto& a) { return a.yb_zelk_set_servo_reboot({.ip = "10.10.10.30"}); }, {"reboot(10.10.10.30)"}},
      {[](auto& a) { return a.yb_zelk_set_control_mode({.ip = "10.10.10.30", .control_mode = 3}); },
       {"set_control_mode(10.10.10.30, 3)"}},
      {[](auto& a) { return a.yb_zelk_set_position_control({.ip = "10.10.10.30", .command_position = 0.5}); },
       {"set_position(10.10.10.30, 0.5, 0, 0)"}},
      {[](auto& a) { return a.yb_zelk_set_velocity_control({.ip = "10.10.10.30", .command_velocity = 2}); },
       {"set_velocity(10.10.10.30, 2, 0)"}},
      // The older line's torque control is current control.
      {[](auto& a) { return a.yb_zelk_set_torque_control({.ip = "10.10.10.30", .command_torque = 1.5}); },
       {"set_current(10.10.10.30, 1.5)"}},
      {[](auto& a) { return a.yb_zelk_set_current_control({.ip = "10.10.10.30", .command_current = -0.5}); },
       {"set_current(10.10.10.30, -0.5)"}},
      {[](auto& a) { return a.yb_zelk_set_servo_on_group({.ips = kIps}); }, {"enable_group(10.10.10.30, 10.10.10.31)"}},
      {[](auto& a) { return a.yb_zelk_set_servo_reboot_group({.ips = kIps}); },
       {"reboot(10.10.10.30)", "reboot(10.10.10.31)"}},
      {[](auto& a) {
         // A group set-point returns an answer struct, so only its result is compared.
         return a.yb_zelk_set_position_control_group({.ips = kIps, .command_positions = std::vector<double>{0.5, -1}})
             .result;
       },
       {"set_position_group(10.10.10.30, 10.10.10.31; 0.5, -1)"}},
      {[](auto& a) { return a.yb_zelk_set_position_control_fast({.ip = "10.10.10.30", .command_position = 1}); },
       {"set_input_position_fast(10.10.10.30, 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.front());
    // A fresh drive for each case, so calls holds only that case's calls.
    RecordingDrive drive;
    // The adapter shares the driver and takes the name that its log lines use.
    YbZelkAdapter adapter(drive.driver, drive.driver->name);
    EXPECT_EQ(c.call(adapter), kSuccess);
    EXPECT_EQ(drive.calls, c.expected);
  }
}

TEST(YbZelkAdapter, InitLogsFirstAndCommandsTheDriveRefusedFail) {
  RecordingDrive drive;
  drive.answer = kFail;
  YbZelkAdapter adapter(drive.driver, drive.driver->name);
  LogCapture log;
  // Init writes its line and answers SUCCESS even though the drive answers FAIL.
  EXPECT_EQ(adapter.yb_zelk_init({.ip = "10.10.10.30"}), kSuccess);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO | YB ZELK init: 10.10.10.30..."});
  EXPECT_EQ(adapter.yb_zelk_check({.ip = "10.10.10.30"}), kFail);
  EXPECT_EQ(adapter.yb_zelk_set_servo_on({.ip = "10.10.10.30"}), kFail);
  EXPECT_EQ(adapter.yb_zelk_set_control_mode({.ip = "10.10.10.30", .control_mode = 1}), kFail);
  EXPECT_EQ(adapter.yb_zelk_set_position_control({.ip = "10.10.10.30", .command_position = 1}), kFail);
  // One refused reboot is enough to fail the whole group.
  EXPECT_EQ(adapter.yb_zelk_set_servo_reboot_group({.ips = kIps}), kFail);
  drive.answer = kSuccess;
  // A single FAIL among the per-address results fails the group, even with the drive answering
  // SUCCESS.
  drive.group = {kSuccess, kFail};
  EXPECT_EQ(adapter.yb_zelk_set_servo_on_group({.ips = kIps}), kFail);
  // One timeout mark in the lists fails the group set-point, although lists.result is still
  // SUCCESS.
  drive.lists.timeouts = {0, 1};
  EXPECT_EQ(adapter.yb_zelk_set_position_control_group({.ips = kIps, .command_positions = std::vector<double>{1, 2}}).result,
            kFail);
}

// Mend: a set-point's TIMEOUT reaches the driver as TIMEOUT (the drive marked silent), not as
// FAIL; a FAIL stays FAIL.
TEST(YbZelkAdapter, SetPointsKeepATimeoutApartFromAFailure) {
  const std::function<FunctionResult(YbZelkAdapter&)> set_points[] = {
      [](auto& a) { return a.yb_zelk_set_position_control({.ip = "10.10.10.30", .command_position = 1}); },
      [](auto& a) { return a.yb_zelk_set_velocity_control({.ip = "10.10.10.30", .command_velocity = 1}); },
      [](auto& a) { return a.yb_zelk_set_torque_control({.ip = "10.10.10.30", .command_torque = 1}); },
      [](auto& a) { return a.yb_zelk_set_current_control({.ip = "10.10.10.30", .command_current = 1}); },
  };
  // Every answer the drive might give, applied to all four set-points.
  for (FunctionResult answer : {kSuccess, FunctionResult::TIMEOUT, kFail, FunctionResult::NOT_EXECUTE}) {
    RecordingDrive drive;
    drive.answer = answer;
    YbZelkAdapter adapter(drive.driver, drive.driver->name);
    // SUCCESS, TIMEOUT and FAIL pass through unchanged; NOT_EXECUTE becomes FAIL.
    const FunctionResult expected = answer == FunctionResult::NOT_EXECUTE ? kFail : answer;
    for (std::size_t i = 0; i < std::size(set_points); ++i) {
      EXPECT_EQ(set_points[i](adapter), expected) << "set-point " << i << ", answer " << enum_name(answer);
    }
  }
}

TEST(YbZelkAdapter, ReadsAnswerFreshValuesOrFailWithTheTimeoutMark) {
  struct Case {
    YbZelkPvc pvc;
    FunctionResult result;
    std::optional<double> position;
    int timeout;
  };
  // A successful read gives the position with timeout 0. TIMEOUT and FAIL give no position with
  // timeout 1, and keep their own result.
  const Case cases[] = {{{.result = kSuccess, .position = 1.5, .velocity = -0.25, .current = 0.75}, kSuccess, 1.5, 0},
                        {{.result = FunctionResult::TIMEOUT}, FunctionResult::TIMEOUT, std::nullopt, 1},
                        {{.result = kFail}, kFail, std::nullopt, 1}};
  for (const Case& c : cases) {
    RecordingDrive drive;
    drive.pvc = c.pvc;
    YbZelkAdapter adapter(drive.driver, drive.driver->name);
    for (const ActuatorPvcAnswer& answer :
         {adapter.yb_zelk_get_pvc({.ip = "10.10.10.30"}), adapter.yb_zelk_get_pvc_fast({.ip = "10.10.10.30"})}) {
      EXPECT_EQ(answer.result, c.result);
      EXPECT_EQ(answer.position, c.position);
      EXPECT_EQ(answer.timeout, c.timeout);
    }
  }
  RecordingDrive drive;
  YbZelkAdapter adapter(drive.driver, drive.driver->name);
  const ActuatorPvcGroupAnswer group = adapter.yb_zelk_get_pvc_group({.ips = kIps});
  EXPECT_EQ(group.positions, (std::vector<std::optional<double>>{1, 2}));
  EXPECT_EQ(group.timeouts, (std::vector<std::optional<int>>{0, 0}));
  // A failed group read still gives one timeout mark per address in kIps, here two, although the
  // lists it got are empty.
  drive.lists = {.result = kFail};
  EXPECT_EQ(adapter.yb_zelk_get_pvc_group({.ips = kIps}).timeouts, (std::vector<std::optional<int>>{1, 1}));
}

TEST(YbZelkAdapter, TheErrorReadCarriesTheDriveAndItsValuesOrFailsWithout) {
  RecordingDrive drive;
  YbZelkAdapter adapter(drive.driver, drive.driver->name);
  const YbZelkErrorAnswer answer = adapter.yb_zelk_get_error({.ip = "10.10.10.30"});
  EXPECT_EQ(answer.result, kSuccess);
  // The address comes from the call's argument.
  EXPECT_EQ(answer.address, "10.10.10.30");
  // The 4 here is the value that get_error returns on SUCCESS.
  EXPECT_EQ(answer.motor_error, 4);
  drive.answer = kFail;
  // Reusing the same adapter, the drive now refuses, and the answer carries no values.
  const YbZelkErrorAnswer silent = adapter.yb_zelk_get_error({.ip = "10.10.10.30"});
  EXPECT_EQ(silent.result, kFail);
  EXPECT_FALSE(silent.has_values);
}

TEST(YbZelkAdapter, MissingOperationsAndNoGenerationFailOnceLoggedAndCallNothing) {
  RecordingDrive drive;
  YbZelkAdapter adapter(drive.driver, drive.driver->name);
  LogCapture log;
  EXPECT_EQ(adapter.yb_zelk_set_pd_control({.ip = "a", .command_position = 1}), kFail);
  // A second call fails again, but only one log line appears for it below.
  EXPECT_EQ(adapter.yb_zelk_set_pd_control({.ip = "a", .command_position = 1}), kFail);
  // An operation with no slot answers a read carrying the timeout mark.
  EXPECT_EQ(adapter.yb_zelk_get_pvct_fast({.ip = "a"}).timeout, 1);
  EXPECT_EQ(adapter.yb_zelk_set_servo_off({.ip = "a"}), kFail);  // a slot this drive leaves empty
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ERROR | yb_zelk_set_pd_control answers FAIL: recording drive has no set_pd_control",
                             "ERROR | yb_zelk_get_pvct_fast answers FAIL: recording drive has no fast_get_pvct",
                             "ERROR | yb_zelk_set_servo_off answers FAIL: recording drive has no disable"}));
  // None of these reached the drive.
  EXPECT_TRUE(drive.calls.empty());

  // With no driver at all, the adapter logs under the name it was given.
  YbZelkAdapter none(nullptr, "yb_zelk (none selected)");
  log.clear();
  // Init writes its INFO line first and then fails for lack of a driver, as the log below shows.
  EXPECT_EQ(none.yb_zelk_init({.ip = "10.10.10.30"}), kFail);
  const ActuatorPvcGroupAnswer group = none.yb_zelk_get_pvc_group({.ips = kIps});
  EXPECT_EQ(group.result, kFail);
  // One timeout mark per address, even with no driver.
  EXPECT_EQ(group.timeouts, (std::vector<std::optional<int>>{1, 1}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "INFO | YB ZELK init: 10.10.10.30...",
                             "ERROR | yb_zelk_init answers FAIL: yb_zelk (none selected) has no init",
                             "ERROR | yb_zelk_get_pvc_group answers FAIL: yb_zelk (none selected) has no get_pvc_group"}));
}

}  // namespace
}  // namespace tarvic_core
