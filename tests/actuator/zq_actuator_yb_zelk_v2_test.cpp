// The older line's protocol-v2 driver over a recording platform: per-period commands for a
// sequence of target modes, the fast read and the trapezoidal reply shapes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_actuator_yb_zelk_v2_test {
namespace {

using Unified = ActuatorControlMode;
using Line = ActuatorYBZELKV2ControlMode;

class YbZelkV2Test : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed{platform};
  ActuatorYBZELKV2 actuator{"10.0.0.7"};

  // Runs one period: sets only the target mode, keeping whatever target values the test set,
  // downloads, and returns the calls recorded in it as "operation json" strings.
  std::vector<std::string> period(Unified mode) {
    platform->clear_calls();
    actuator.target_control_mode = mode;
    actuator.download({});
    std::vector<std::string> calls;
    for (const auto& call : platform->calls()) calls.push_back(call.operation + " " + nlohmann::json::parse(call.arguments.dump()).dump());  // keys sorted
    return calls;
  }
};

// The address doubles as the id; the unified-to-line table has 11 entries, TRAJECTORY maps
// straight across, and SET_CONFIG does not land on SERVO_REBOOT.
TEST_F(YbZelkV2Test, NewDriverHoldsItsTables) {
  EXPECT_EQ(actuator.get_ip(), "10.0.0.7");
  EXPECT_EQ(actuator.id, "10.0.0.7");
  EXPECT_EQ(actuator.control_mode_mapping_from_unified_to_specified.size(), 11u);
  EXPECT_EQ(actuator.control_mode_mapping_from_unified_to_specified.at(Unified::TRAJECTORY), Line::TRAJECTORY);
  EXPECT_NE(actuator.control_mode_mapping_from_unified_to_specified.at(Unified::SET_CONFIG), Line::SERVO_REBOOT);
  EXPECT_EQ(actuator.mode_of_operation_mapping_from_control_mode.at(Line::TRAJECTORY), 4);
}

// Sixteen periods on one actuator, each depending on the ones before. After NONE, CURRENT,
// TRAPEZOIDAL and PD, which send nothing and zero mode_of_operation but leave
// download_control_mode at 1, POSITION sends its set-point without a mode request; after SERVO_OFF
// has put 12 there, POSITION asks for mode 3 again. SERVO_REBOOT resends its command in each
// period it is targeted.
TEST_F(YbZelkV2Test, ModeSequencesSendTheirCommands) {
  struct Step {
    Unified mode;
    std::vector<std::string> calls;
    int mode_of_operation;
    int download_control_mode;
  };
  // Fixed for all periods: 1.25 feeds the position and trapezoidal commands, 0.5 the velocity
  // command and 2.0 the torque command.
  actuator.target_position = 1.25;
  actuator.target_velocity = 0.5;
  actuator.target_kinetic = 2.0;
  // Kept as a fragment because sorted keys put "ip" in different places, e.g. between current_ff
  // and velocity_ff in the fast position command.
  const std::string ip = R"("ip":"10.0.0.7")";
  const std::string position_fast =
      "yb_zelk_set_position_control_fast {\"command_position\":1.25,\"current_ff\":0.0," + ip + ",\"velocity_ff\":0.0}";
  const std::vector<Step> steps{
      {Unified::POSITION, {"yb_zelk_set_control_mode {\"control_mode\":3," + ip + "}", position_fast}, 4, 1},
      {Unified::POSITION, {position_fast}, 4, 1},
      {Unified::NONE, {}, 0, 1},
      {Unified::CURRENT, {}, 0, 1},
      {Unified::TRAPEZOIDAL, {}, 0, 1},
      {Unified::PD, {}, 0, 1},
      {Unified::POSITION, {position_fast}, 4, 1},
      {Unified::VELOCITY,
       {"yb_zelk_set_control_mode {\"control_mode\":2," + ip + "}",
        "yb_zelk_set_velocity_control_fast {\"command_velocity\":0.5,\"current_ff\":0.0," + ip + "}"},
       3, 2},
      {Unified::KINETIC,
       {"yb_zelk_set_control_mode {\"control_mode\":1," + ip + "}",
        "yb_zelk_set_torque_control_fast {\"command_torque\":2.0," + ip + "}"},
       2, 3},
      {Unified::TRAJECTORY,
       {"yb_zelk_set_control_mode {\"control_mode\":4," + ip + "}",
        "yb_zelk_set_trapezoidal_control {\"command_position\":1.25," + ip + ",\"reply_enable\":false}"},
       5, 4},
      {Unified::SERVO_OFF, {"yb_zelk_set_servo_off {" + ip + "}"}, 0, 12},
      {Unified::POSITION, {"yb_zelk_set_control_mode {\"control_mode\":3," + ip + "}", position_fast}, 4, 1},
      {Unified::SERVO_REBOOT, {"yb_zelk_set_servo_reboot {" + ip + "}"}, 0, 15},
      {Unified::SERVO_REBOOT, {"yb_zelk_set_servo_reboot {" + ip + "}"}, 0, 15},
      {Unified::SET_CONFIG, {"yb_zelk_set_motor_config {\"current_value\":0.0," + ip + "}"}, 0, 17},
      {Unified::SERVO_ZERO, {"yb_zelk_set_servo_zero {" + ip + ",\"motor_linear_count\":0}"}, 0, 16},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("period " + std::to_string(i) + " " + std::string(enum_name(steps[i].mode)));
    EXPECT_EQ(period(steps[i].mode), steps[i].calls);
    EXPECT_EQ(actuator.mode_of_operation, steps[i].mode_of_operation);
    EXPECT_EQ(actuator.download_control_mode, steps[i].download_control_mode);
  }
}

// A mode change logs a header, one "ip : MODE" line and a closing bracket; asking the line for
// SERVO_ON as a control mode returns FAIL and logs one more line.
TEST_F(YbZelkV2Test, ModeChangeLogsThreeLinesAndUnsupportedModeIsRefused) {
  CapturedLog log;
  period(Unified::KINETIC);
  EXPECT_EQ(actuator.download_command_control_mode(Line::SERVO_ON), FunctionResult::FAIL);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"ActuatorYBZELKV2 update control_modes = [", "10.0.0.7 : KINETIC", "]",
                                                      "ActuatorYBZELKV2 10.0.0.7 control mode not supported"}));
}

// A reply with values writes the position and puts its current into measured_kinetic; with nothing
// queued the call still succeeds but writes nothing; a TIMEOUT result becomes FAIL.
TEST_F(YbZelkV2Test, TrapezoidalReplyShapes) {
  actuator.measured_position = 9.0;
  platform->answer_next("yb_zelk_set_trapezoidal_control",
                        ActuatorPvcAnswer{.has_values = true, .position = 1.0, .velocity = 2.0, .current = 3.0, .timeout = 0});
  EXPECT_EQ(actuator.download_command_trapezoidal_control(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.measured_position, 1.0);
  EXPECT_EQ(actuator.measured_kinetic, 3.0);
  EXPECT_EQ(actuator.download_command_trapezoidal_control(), FunctionResult::SUCCESS);  // bare SUCCESS
  EXPECT_EQ(actuator.measured_position, 1.0);
  platform->answer_next("yb_zelk_set_trapezoidal_control", ActuatorPvcAnswer{.result = FunctionResult::TIMEOUT});
  EXPECT_EQ(actuator.download_command_trapezoidal_control(), FunctionResult::FAIL);
}

// upload reads through yb_zelk_get_pvc_fast. A FAIL reply with time-out mark 1 sets flag_timeout
// and leaves the position at 1.5; the direct read with nothing queued returns FAIL and keeps the
// flag, and no yb_zelk_get_pvc call is recorded anywhere in the test.
TEST_F(YbZelkV2Test, FastReadReplyShapes) {
  platform->answer_next("yb_zelk_get_pvc_fast", ActuatorPvcAnswer{.has_values = true, .position = 1.5, .velocity = 0.2,
                                                                  .current = 3.0, .timeout = 0});
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.measured_position, 1.5);
  EXPECT_EQ(actuator.measured_kinetic, 3.0);
  platform->answer_next("yb_zelk_get_pvc_fast", ActuatorPvcAnswer{.result = FunctionResult::FAIL, .has_values = true, .timeout = 1});
  actuator.upload({});
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  EXPECT_EQ(actuator.measured_position, 1.5);
  EXPECT_EQ(actuator.upload_measured_position_velocity_current(), FunctionResult::FAIL);  // bare answer
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  EXPECT_EQ(platform->count("yb_zelk_get_pvc"), 0u);
}

}  // namespace
}  // namespace zq_actuator_yb_zelk_v2_test
}  // namespace tarvic_core
