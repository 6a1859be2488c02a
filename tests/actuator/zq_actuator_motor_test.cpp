// The motor model: its layers, the download chain, the setters and the accessibility count.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_actuator.hpp"
#include "tarvic_core/actuator/zq_actuator_motor.hpp"

namespace tarvic_core {
namespace {

using Gain = std::optional<double> ActuatorMotor::*;
// The fourteen optional gains: seven control gains and their seven target counterparts; member
// pointers let one loop check every gain.
constexpr std::array<Gain, 14> kAllGains{
    &ActuatorMotor::position_control_kp,        &ActuatorMotor::velocity_control_kp,
    &ActuatorMotor::velocity_control_ki,        &ActuatorMotor::kinetic_control_kp,
    &ActuatorMotor::kinetic_control_ki,         &ActuatorMotor::pd_control_kp,
    &ActuatorMotor::pd_control_kd,              &ActuatorMotor::target_position_control_kp,
    &ActuatorMotor::target_velocity_control_kp, &ActuatorMotor::target_velocity_control_ki,
    &ActuatorMotor::target_kinetic_control_kp,  &ActuatorMotor::target_kinetic_control_ki,
    &ActuatorMotor::target_pd_control_kp,       &ActuatorMotor::target_pd_control_kd,
};

// A new motor has no identity, no gain set, every mode NONE and the sampled numeric fields at
// zero; of the flags only flag_accessible starts SET, with a zero check count.
TEST(ActuatorMotorTest, NewMotorIsAtRest) {
  const ActuatorMotor motor;
  EXPECT_EQ(motor.id, "");
  EXPECT_EQ(motor.manufactor, ActuatorManufactor::NONE);
  EXPECT_EQ(motor.type, 0);
  for (Gain gain : kAllGains) EXPECT_FALSE(motor.*gain);
  for (auto mode : {motor.target_control_mode, motor.command_control_mode, motor.measured_control_mode}) {
    EXPECT_EQ(mode, ActuatorControlMode::NONE);
  }
  EXPECT_EQ(motor.output_control_mode, 0);
  for (double value : {motor.target_position, motor.target_current, motor.command_velocity, motor.output_kinetic,
                       motor.measured_position, motor.measured_current}) {
    EXPECT_EQ(value, 0.0);
  }
  // measured_error_value is a variant; std::get throws if it does not hold a long long, so this
  // check also fixes which alternative the motor starts with.
  EXPECT_EQ(std::get<long long>(motor.measured_error_value), 0);
  for (auto flag : {motor.flag_calibration, motor.flag_enable, motor.flag_timeout, motor.flag_encoder,
                    motor.flag_encoder_ready}) {
    EXPECT_EQ(flag, FlagState::CLEAR);
  }
  EXPECT_EQ(motor.flag_accessible, FlagState::SET);
  EXPECT_EQ(motor.accessible_check_count, 0);
}

// The three-argument constructor stores id, manufacturer and type as given.
TEST(ActuatorMotorTest, ConstructorStoresIdentity) {
  const ActuatorMotor motor("10.0.0.5", ActuatorManufactor::ZQMVK, 3);
  EXPECT_EQ(motor.id, "10.0.0.5");
  EXPECT_EQ(motor.manufactor, ActuatorManufactor::ZQMVK);
  EXPECT_EQ(motor.type, 3);
}

// download copies the target mode and each target quantity through the command layer into the
// output layer, leaving measured values alone; a second run gives the same, so download reads the
// targets without consuming them.
TEST(ActuatorMotorDownloadTest, CopiesEveryTargetFieldIntoCommandAndOutput) {
  ActuatorMotor motor;
  motor.set_target_control_mode(ActuatorControlMode::PD);
  motor.set_target_position(1.5);
  motor.set_target_velocity(-2.5);
  motor.set_target_acceleration(3.5);
  motor.set_target_kinetic(-4.5);
  motor.set_target_current(5.5);
  motor.measured_position = 42.0;

  // Each row of layers holds one quantity as target, command and output; all three must equal the
  // value set above, for example 1.5 for position.
  for (int period = 0; period < 2; ++period) {  // a second period sends the same again
    EXPECT_EQ(motor.download({}), FunctionResult::SUCCESS);
    EXPECT_EQ(motor.command_control_mode, ActuatorControlMode::PD);
    EXPECT_EQ(motor.output_control_mode, enum_value(ActuatorControlMode::PD));
    const std::array<std::array<double, 3>, 5> layers{{
        {motor.target_position, motor.command_position, motor.output_position},
        {motor.target_velocity, motor.command_velocity, motor.output_velocity},
        {motor.target_acceleration, motor.command_acceleration, motor.output_acceleration},
        {motor.target_kinetic, motor.command_kinetic, motor.output_kinetic},
        {motor.target_current, motor.command_current, motor.output_current},
    }};
    const std::array<double, 5> expected{1.5, -2.5, 3.5, -4.5, 5.5};
    for (std::size_t i = 0; i < layers.size(); ++i) {
      EXPECT_EQ(layers[i], (std::array<double, 3>{expected[i], expected[i], expected[i]})) << "quantity " << i;
    }
    EXPECT_EQ(motor.measured_position, 42.0);
  }
}

// A one-shot mode such as SERVO_ON is copied like any other; its integer value, 16, reaches
// output_control_mode.
TEST(ActuatorMotorDownloadTest, OneShotCommandModeReachesTheOutputUnchanged) {
  ActuatorMotor motor;
  motor.set_target_control_mode(ActuatorControlMode::SERVO_ON);
  motor.download({});
  EXPECT_EQ(motor.output_control_mode, 16);
}

// RecordingMotor records the hooks download runs: itself, then target_to_command,
// command_to_output and download_request; with every step answering FAIL, download still reports
// SUCCESS.
TEST(ActuatorMotorDownloadTest, RunsTheDriverStepsInOrderAndIgnoresTheirResults) {
  RecordingMotor motor;
  motor.step_result = FunctionResult::FAIL;
  EXPECT_EQ(motor.download({}), FunctionResult::SUCCESS);
  EXPECT_EQ(motor.calls,
            (std::vector<std::string>{"download", "target_to_command", "command_to_output", "download_request"}));
}

// set_target_control_pid writes only the gains present in its argument into the target gains; an
// explicit 0.0 counts as present, absent gains keep their earlier target values, and an empty
// argument changes nothing.
TEST(ActuatorMotorSetterTest, ControlPidStoresPresentGainsOnlyZeroIncluded) {
  ActuatorMotor motor;
  motor.target_position_control_kp = 10.0;
  motor.target_pd_control_kd = 0.5;

  EXPECT_EQ(motor.set_target_control_pid({.pd_control_kp = 0.0}), FunctionResult::SUCCESS);
  EXPECT_EQ(motor.target_pd_control_kp, 0.0);
  EXPECT_EQ(motor.target_position_control_kp, 10.0);
  EXPECT_EQ(motor.target_pd_control_kd, 0.5);
  EXPECT_FALSE(motor.target_velocity_control_kp);

  EXPECT_EQ(motor.set_target_control_pid({}), FunctionResult::SUCCESS);
  EXPECT_EQ(motor.target_pd_control_kp, 0.0);
  EXPECT_EQ(motor.target_position_control_kp, 10.0);
}

// Setters apply no clamping: -1e9 is stored as given.
TEST(ActuatorMotorSetterTest, ValuesAreStoredWithoutLimit) {
  ActuatorMotor motor;
  motor.set_target_velocity(-1e9);
  EXPECT_EQ(motor.target_velocity, -1e9);
}

// One composite setter call, the mode it must select and the four targets expected afterwards.
struct CompositeCase {
  const char* name;
  std::function<FunctionResult(ActuatorMotor&)> call;
  ActuatorControlMode mode;
  double position, velocity, acceleration, kinetic;
};

class ActuatorMotorCompositeTest : public testing::TestWithParam<CompositeCase> {};

// Earlier targets 7, 8, 9, 10 (position, velocity, acceleration, kinetic) and current 11:
// an omitted optional target keeps its value, a given 0 is stored.
TEST_P(ActuatorMotorCompositeTest, SetsTheModeAndOnlyItsTargets) {
  // Seeding 7 to 11 makes untouched targets visible; target_current stays 11 in every case because
  // no composite setter writes it.
  const auto& c = GetParam();
  ActuatorMotor motor;
  motor.target_position = 7.0;
  motor.target_velocity = 8.0;
  motor.target_acceleration = 9.0;
  motor.target_kinetic = 10.0;
  motor.target_current = 11.0;
  EXPECT_EQ(c.call(motor), FunctionResult::SUCCESS);
  EXPECT_EQ(motor.target_control_mode, c.mode);
  EXPECT_EQ(motor.target_position, c.position);
  EXPECT_EQ(motor.target_velocity, c.velocity);
  EXPECT_EQ(motor.target_acceleration, c.acceleration);
  EXPECT_EQ(motor.target_kinetic, c.kinetic);
  EXPECT_EQ(motor.target_current, 11.0);
}

// Position control writes position and, when given, velocity and acceleration; velocity control
// writes velocity and an optional acceleration; kinetic control writes only kinetic; PD writes
// position and its second argument into velocity.
INSTANTIATE_TEST_SUITE_P(
    Setters, ActuatorMotorCompositeTest,
    testing::Values(
        CompositeCase{"PositionAlone", [](ActuatorMotor& m) { return m.set_target_position_control(1.0, {}, {}); },
                      ActuatorControlMode::POSITION, 1.0, 8.0, 9.0, 10.0},
        CompositeCase{"PositionWithZeros", [](ActuatorMotor& m) { return m.set_target_position_control(1.0, 0.0, 0.0); },
                      ActuatorControlMode::POSITION, 1.0, 0.0, 0.0, 10.0},
        CompositeCase{"VelocityAlone", [](ActuatorMotor& m) { return m.set_target_velocity_control(2.0, {}); },
                      ActuatorControlMode::VELOCITY, 7.0, 2.0, 9.0, 10.0},
        CompositeCase{"VelocityWithAcceleration",
                      [](ActuatorMotor& m) { return m.set_target_velocity_control(2.0, 0.5); },
                      ActuatorControlMode::VELOCITY, 7.0, 2.0, 0.5, 10.0},
        CompositeCase{"Kinetic", [](ActuatorMotor& m) { return m.set_target_kinetic_control(0.5); },
                      ActuatorControlMode::KINETIC, 7.0, 8.0, 9.0, 0.5},
        CompositeCase{"PdStoresItsVelocity", [](ActuatorMotor& m) { return m.set_target_pd_control(1.0, 0.0); },
                      ActuatorControlMode::PD, 1.0, 0.0, 9.0, 10.0}),
    [](const auto& info) { return std::string(info.param.name); });

// download_control_pid writes each present gain of its gain set into the matching target gain,
// here position_control_kp 10 into target_position_control_kp, leaving all other gains empty; a
// default argument changes nothing.
TEST(ActuatorMotorGainTest, DownloadControlPidOnlySetsTargetGains) {
  ActuatorMotor motor;
  EXPECT_EQ(motor.download_control_pid({.pass_repeat = false, .gains = {.position_control_kp = 10.0}}),
            FunctionResult::SUCCESS);
  EXPECT_EQ(motor.target_position_control_kp, 10.0);
  for (Gain gain : kAllGains) {
    if (gain != &ActuatorMotor::target_position_control_kp) EXPECT_FALSE(motor.*gain);
  }
  EXPECT_EQ(motor.download_control_pid({}), FunctionResult::SUCCESS);
  EXPECT_EQ(motor.target_position_control_kp, 10.0);
}

// calculate_position_pseudo_pd_kp_kd returns its inputs unchanged: kp 20 and kd 0.5 come back as
// 20 and 0.5.
TEST(ActuatorMotorGainTest, PseudoPdIsTheIdentity) {
  ActuatorMotor motor;
  const auto gains = motor.calculate_position_pseudo_pd_kp_kd(20.0, 0.5);
  EXPECT_EQ(gains.pseudo_kp, 20.0);
  EXPECT_EQ(gains.pseudo_kd, 0.5);
}

// These hooks answer SUCCESS and leave the target mode and output mode at their initial values.
TEST(ActuatorMotorTest, RobotHooksSucceedAndChangeNothing) {
  ActuatorMotor motor;
  for (auto hook : {&ActuatorMotor::set_servo_on, &ActuatorMotor::set_servo_off, &ActuatorMotor::set_clear_fault,
                    &ActuatorMotor::update_receive_data, &ActuatorMotor::update_send_data,
                    &ActuatorMotor::upload_absolute_position, &ActuatorMotor::download_absolute_zero}) {
    EXPECT_EQ((motor.*hook)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(motor.target_control_mode, ActuatorControlMode::NONE);
  EXPECT_EQ(motor.output_control_mode, 0);
}

// How many timed-out update calls are made, the check count expected after them and the expected
// accessibility flag.
struct AccessibilityCase {
  int timed_out_periods;
  int count;
  FlagState accessible;
};

class ActuatorMotorAccessibilityTest : public testing::TestWithParam<AccessibilityCase> {};

// Each update_flag_accessible with flag_timeout SET adds one to the count up to 50; the flag stays
// SET through 50 and is CLEAR from the 51st on; get_accessible stays 0 either way; one update
// without timeout resets count and flag.
TEST_P(ActuatorMotorAccessibilityTest, CountsTimedOutPeriodsUpToTheLimit) {
  const auto& c = GetParam();
  ActuatorMotor motor;
  motor.flag_timeout = FlagState::SET;
  for (int i = 0; i < c.timed_out_periods; ++i) motor.update_flag_accessible();
  EXPECT_EQ(motor.accessible_check_count, c.count);
  EXPECT_EQ(motor.flag_accessible, c.accessible);
  EXPECT_EQ(motor.get_accessible(), 0);  // the status word is not the flag

  motor.flag_timeout = FlagState::CLEAR;  // one answered period restores it
  motor.update_flag_accessible();
  EXPECT_EQ(motor.accessible_check_count, 0);
  EXPECT_EQ(motor.flag_accessible, FlagState::SET);
}

// 1 and 50 timed-out periods still leave the motor accessible, 51 is the first that clears the
// flag, and 80 shows the count held at 50.
INSTANTIATE_TEST_SUITE_P(Boundary, ActuatorMotorAccessibilityTest,
                         testing::Values(AccessibilityCase{1, 1, FlagState::SET},
                                         AccessibilityCase{50, 50, FlagState::SET},
                                         AccessibilityCase{51, 50, FlagState::CLEAR},
                                         AccessibilityCase{80, 50, FlagState::CLEAR}));

}  // namespace
}  // namespace tarvic_core
