// The older line's protocol-v1 driver over a recording platform: what each period sends for a
// sequence of target modes, and what each reply shape does to the measured layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"

namespace tarvic_core {
namespace {

using Unified = ActuatorControlMode;
using Line = ActuatorYBZELKV1ControlMode;

// Drives a single ActuatorYBZELKV1 over a RecordingPlatform that is installed for each test, and
// checks the exact operations, arguments and field changes. The period helper sets
// target_control_mode, runs one download and returns the recorded calls as key-sorted strings. The
// tests cover default values and mode maps, and lifecycle calls that report SUCCESS whatever the
// platform answers, except check. They also cover mode changes that are sent only when the
// dispatched mode differs, refusal of line modes that have no drive code, and how SUCCESS, TIMEOUT
// and FAIL replies affect flag_timeout and the measured values. The one-shot error read is covered
// last.
class YbZelkV1Test : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed{platform};
  ActuatorYBZELKV1 actuator{"10.0.0.7"};

  // Each period: the operations called with their arguments, as "name args".
  std::vector<std::string> period(Unified mode) {
    // Calls are cleared first, so only this period's calls are returned.
    platform->clear_calls();
    actuator.target_control_mode = mode;
    actuator.download({});
    std::vector<std::string> calls;
    // Re-parsing orders the keys alphabetically, which is why the expected strings put
    // command_position, current_ff, ip and velocity_ff in that order.
    for (const auto& call : platform->calls()) calls.push_back(call.operation + " " + nlohmann::json::parse(call.arguments.dump()).dump());  // keys sorted
    return calls;
  }
};

TEST_F(YbZelkV1Test, NewDriverHoldsItsAddressAndRestValues) {
  const ActuatorYBZELKV1 fresh;
  // The default address also becomes the id.
  EXPECT_EQ(fresh.ip, "192.168.102.161");
  EXPECT_EQ(fresh.id, "192.168.102.161");
  EXPECT_EQ(fresh.manufactor, ActuatorManufactor::YBZELK);
  EXPECT_EQ(fresh.type, 0);
  EXPECT_TRUE(fresh.comm_enable);
  EXPECT_EQ(fresh.flag_upload_measured_position_velocity_current, FlagState::SET);
  EXPECT_EQ(fresh.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_EQ(std::get<std::vector<std::string>>(fresh.measured_error_value),
            (std::vector<std::string>{"ERROR_NONE", "ERROR_NONE", "ERROR_NONE"}));
  EXPECT_EQ(fresh.control_mode_mapping_from_unified_to_specified.at(Unified::KINETIC), Line::KINETIC);
  // Unified CURRENT has no line mode at all. Both line KINETIC and line CURRENT give
  // mode_of_operation 1.
  EXPECT_FALSE(fresh.control_mode_mapping_from_unified_to_specified.contains(Unified::CURRENT));
  EXPECT_EQ(fresh.mode_of_operation_mapping_from_control_mode.at(Line::KINETIC), 1);
  EXPECT_EQ(fresh.mode_of_operation_mapping_from_control_mode.at(Line::CURRENT), 1);
}

TEST_F(YbZelkV1Test, LifecycleCallsPassTheirOptionsAndHideFailures) {
  // init reports SUCCESS despite a FAIL answer. comm stores the enable option in comm_enable and
  // sends only the address and enable, not use_fast.
  platform->answer_next("yb_zelk_init", FunctionResult::FAIL);
  EXPECT_EQ(actuator.init({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.comm({.enable = false, .use_fast = true}), FunctionResult::SUCCESS);
  EXPECT_FALSE(actuator.comm_enable);
  EXPECT_EQ(platform->calls_of("yb_zelk_comm").at(0).arguments, (Json{{"ip", "10.0.0.7"}, {"enable", false}}));
  // check, unlike init and comm, returns the platform's answer unchanged.
  for (FunctionResult result : {FunctionResult::FAIL, FunctionResult::TIMEOUT, FunctionResult::SUCCESS}) {
    platform->answer_next("yb_zelk_check", result);
    EXPECT_EQ(actuator.check({}), result);
  }
}

TEST_F(YbZelkV1Test, ModeSequencesSendTheirCommands) {
  struct Step {
    Unified mode;
    std::vector<std::string> calls;
    int mode_of_operation;
    int download_control_mode;
  };
  actuator.target_position = 1.25;
  actuator.target_velocity = 0.5;
  actuator.target_kinetic = 2.0;
  const std::string ip = R"("ip":"10.0.0.7")";
  // The first period sends mode code 3, then the position with zero feed-forwards. The repeat
  // sends only the set-point. NONE, CURRENT and TRAPEZOIDAL send nothing and zero
  // mode_of_operation, while download_control_mode keeps 1, so the next POSITION sends no mode
  // change. Each one-shot command sends only its own call, is resent when repeated, and records
  // its own download_control_mode. KINETIC after SERVO_ON sends the mode change again. TRAJECTORY
  // sends nothing and keeps 17.
  const std::vector<Step> steps{
      {Unified::POSITION,
       {"yb_zelk_set_control_mode {\"control_mode\":3," + ip + "}",
        "yb_zelk_set_position_control {\"command_position\":1.25,\"current_ff\":0.0," + ip + ",\"velocity_ff\":0.0}"},
       4, 1},
      {Unified::POSITION,
       {"yb_zelk_set_position_control {\"command_position\":1.25,\"current_ff\":0.0," + ip + ",\"velocity_ff\":0.0}"}, 4, 1},
      // No line mode: nothing goes out, the dispatched mode stays.
      {Unified::NONE, {}, 0, 1},
      {Unified::CURRENT, {}, 0, 1},
      {Unified::TRAPEZOIDAL, {}, 0, 1},
      {Unified::POSITION,
       {"yb_zelk_set_position_control {\"command_position\":1.25,\"current_ff\":0.0," + ip + ",\"velocity_ff\":0.0}"}, 4, 1},
      {Unified::VELOCITY,
       {"yb_zelk_set_control_mode {\"control_mode\":2," + ip + "}",
        "yb_zelk_set_velocity_control {\"command_velocity\":0.5,\"current_ff\":0.0," + ip + "}"},
       3, 2},
      {Unified::KINETIC,
       {"yb_zelk_set_control_mode {\"control_mode\":1," + ip + "}",
        "yb_zelk_set_torque_control {\"command_torque\":2.0," + ip + "}"},
       2, 3},
      {Unified::SERVO_ON, {"yb_zelk_set_servo_on {" + ip + "}"}, 0, 11},
      {Unified::SERVO_ON, {"yb_zelk_set_servo_on {" + ip + "}"}, 0, 11},
      {Unified::KINETIC,
       {"yb_zelk_set_control_mode {\"control_mode\":1," + ip + "}",
        "yb_zelk_set_torque_control {\"command_torque\":2.0," + ip + "}"},
       2, 3},
      {Unified::SERVO_OFF, {"yb_zelk_set_servo_off {" + ip + "}"}, 0, 12},
      {Unified::SERVO_REBOOT, {"yb_zelk_set_servo_reboot {" + ip + "}"}, 0, 15},
      {Unified::SERVO_ZERO, {"yb_zelk_set_servo_zero {" + ip + ",\"motor_linear_count\":0}"}, 0, 16},
      {Unified::CLEAR_FAULT, {"yb_zelk_set_clear_fault {" + ip + "}"}, 0, 13},
      {Unified::SET_PARAM,
       {"yb_zelk_set_control_param {" + ip +
        ",\"motor_max_acceleration\":0.0,\"motor_max_current\":0.0,\"motor_max_speed\":0.0}"},
       0, 14},
      {Unified::SET_CONFIG, {"yb_zelk_set_motor_config {\"current_value\":0.0," + ip + "}"}, 0, 17},
      {Unified::TRAJECTORY, {}, 0, 17},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The trace names both the period index and the mode, so a failing step can be located.
    SCOPED_TRACE("period " + std::to_string(i) + " " + std::string(enum_name(steps[i].mode)));
    EXPECT_EQ(period(steps[i].mode), steps[i].calls);
    EXPECT_EQ(actuator.mode_of_operation, steps[i].mode_of_operation);
    EXPECT_EQ(actuator.download_control_mode, steps[i].download_control_mode);
  }
}

// Unified CURRENT (1) and TRAPEZOIDAL (5) share their numbers with the line's POSITION and
// CURRENT; they must not move the drive.
TEST_F(YbZelkV1Test, UnifiedModesWithoutLineModeSendNothingFromAFreshDriver) {
  // A new driver for each mode keeps download_control_mode at its starting 0. output_control_mode
  // records the unified number even though no line mode exists.
  for (Unified mode : {Unified::CURRENT, Unified::TRAPEZOIDAL, Unified::PD}) {
    ActuatorYBZELKV1 fresh("10.0.0.8");
    platform->clear_calls();
    fresh.target_control_mode = mode;
    fresh.download({});
    EXPECT_TRUE(platform->calls().empty()) << enum_name(mode);
    EXPECT_EQ(fresh.output_control_mode, static_cast<int>(mode));
    EXPECT_FALSE(fresh.output_control_mode_line.has_value());
    EXPECT_EQ(fresh.download_control_mode, 0);
  }
}

TEST_F(YbZelkV1Test, ModeChangeLogsThreeLines) {
  CapturedLog log;
  // Only the first POSITION period changes mode, so only it logs the three-line control_modes
  // message; the repeat logs nothing.
  period(Unified::POSITION);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"ActuatorYBZELKV1 update control_modes = [", "10.0.0.7 : POSITION", "]"}));
  CapturedLog second;
  period(Unified::POSITION);
  EXPECT_TRUE(second.messages().empty());
}

TEST_F(YbZelkV1Test, ControlModeWithoutDriveModeIsRefused) {
  CapturedLog log;
  // A line mode with no drive code is refused with one log message and no call. For a supported
  // mode, a TIMEOUT answer counts as FAIL.
  EXPECT_EQ(actuator.download_command_control_mode(Line::SERVO_ON), FunctionResult::FAIL);
  EXPECT_TRUE(platform->calls().empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"ActuatorYBZELKV1 10.0.0.7 control mode not supported"});
  platform->answer_next("yb_zelk_set_control_mode", FunctionResult::TIMEOUT);
  EXPECT_EQ(actuator.download_command_control_mode(Line::POSITION), FunctionResult::FAIL);
}

TEST_F(YbZelkV1Test, SetPointAnswers) {
  struct Case {
    FunctionResult answer;
    FunctionResult result;
    FlagState flag_after;
  };
  // TIMEOUT still counts as success but sets flag_timeout. FAIL returns FAIL. No reply ever
  // changes measured_position.
  for (const Case& c : {Case{FunctionResult::SUCCESS, FunctionResult::SUCCESS, FlagState::CLEAR},
                        Case{FunctionResult::TIMEOUT, FunctionResult::SUCCESS, FlagState::SET},
                        Case{FunctionResult::FAIL, FunctionResult::FAIL, FlagState::CLEAR}}) {
    actuator.flag_timeout = FlagState::CLEAR;
    actuator.measured_position = 9.0;
    platform->answer_next("yb_zelk_set_velocity_control", c.answer);
    EXPECT_EQ(actuator.download_command_velocity_control(), c.result);
    EXPECT_EQ(actuator.flag_timeout, c.flag_after);
    EXPECT_EQ(actuator.measured_position, 9.0);
  }
  // A failed set-point still leaves the period successful, and the next period sends no new
  // mode change.
  period(Unified::POSITION);
  // The first period already dispatched POSITION, so this period sends exactly one call, the
  // set-point, even though it will fail.
  platform->answer_next("yb_zelk_set_position_control", FunctionResult::FAIL);
  EXPECT_EQ(period(Unified::POSITION).size(), 1u);
}

TEST_F(YbZelkV1Test, UploadReplyShapes) {
  // A full reply fills position, velocity and current and copies the current into
  // measured_kinetic. Its timeout of 0 clears flag_timeout.
  platform->answer_next("yb_zelk_get_pvc", ActuatorPvcAnswer{.has_values = true, .position = 1.5, .velocity = 0.2,
                                                             .current = 3.0, .timeout = 0});
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.measured_position, 1.5);
  EXPECT_EQ(actuator.measured_velocity, 0.2);
  EXPECT_EQ(actuator.measured_current, 3.0);
  EXPECT_EQ(actuator.measured_kinetic, 3.0);
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);

  // TIMEOUT with timeout 1 sets flag_timeout but still reports SUCCESS, and measured_position
  // keeps 1.5.
  platform->answer_next("yb_zelk_get_pvc", ActuatorPvcAnswer{.result = FunctionResult::TIMEOUT, .has_values = true, .timeout = 1});
  EXPECT_EQ(actuator.upload_measured_position_velocity_current(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  EXPECT_EQ(actuator.measured_position, 1.5);

  // FAIL returns FAIL and leaves both the flag and the values untouched. No error read goes out
  // while flag_upload_measured_error is clear.
  platform->answer_next("yb_zelk_get_pvc", ActuatorPvcAnswer{.result = FunctionResult::FAIL});
  EXPECT_EQ(actuator.upload_measured_position_velocity_current(), FunctionResult::FAIL);
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  EXPECT_EQ(actuator.measured_current, 3.0);
  EXPECT_EQ(platform->count("yb_zelk_v1_get_error"), 0u);
}

TEST_F(YbZelkV1Test, ErrorReadIsOneShot) {
  actuator.flag_upload_measured_error = FlagState::SET;
  platform->answer_next("yb_zelk_v1_get_error", YbZelkErrorValueAnswer{.has_values = true, .address = "10.0.0.7",
                                                                       .error_value = {4, 0, 2}});
  actuator.upload({});
  // A successful read stores a triple in measured_error_value and clears the one-shot flag.
  EXPECT_EQ(std::get<ActuatorErrorTriple>(actuator.measured_error_value), (ActuatorErrorTriple{4, 0, 2}));
  EXPECT_EQ(actuator.flag_upload_measured_error, FlagState::CLEAR);

  actuator.flag_upload_measured_error = FlagState::SET;
  platform->answer_next("yb_zelk_v1_get_error", YbZelkErrorValueAnswer{.result = FunctionResult::FAIL});
  // A failed error read still leaves upload SUCCESS, clears the flag and keeps the old triple. The
  // following upload sends no read, so the count stays at two.
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_EQ(std::get<ActuatorErrorTriple>(actuator.measured_error_value), (ActuatorErrorTriple{4, 0, 2}));
  actuator.upload({});
  EXPECT_EQ(platform->count("yb_zelk_v1_get_error"), 2u);

  actuator.flag_upload_measured_error = FlagState::SET;
  EXPECT_EQ(actuator.upload_measured_error(), FunctionResult::SUCCESS);  // bare SUCCESS: nothing new
  EXPECT_EQ(std::get<ActuatorErrorTriple>(actuator.measured_error_value), (ActuatorErrorTriple{4, 0, 2}));
}

TEST_F(YbZelkV1Test, TargetSettersKeepUngivenValues) {
  actuator.target_velocity = 3.0;
  // A nullopt argument leaves target_velocity alone, while a given 0.0 overwrites it. The setter
  // also selects POSITION as the target mode.
  actuator.set_target_position_control(1.0, std::nullopt, std::nullopt);
  EXPECT_EQ(actuator.target_velocity, 3.0);
  actuator.set_target_position_control(1.0, 0.0, std::nullopt);
  EXPECT_EQ(actuator.target_velocity, 0.0);
  EXPECT_EQ(actuator.target_control_mode, Unified::POSITION);
}

}  // namespace
}  // namespace tarvic_core
