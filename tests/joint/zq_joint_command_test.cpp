// The command path: setters, gain selection, mode hand-over and download, single joint
// against the joint group on one fixture.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "joint_test_support.hpp"
#include "support/captured_log.hpp"

namespace tarvic_core {
namespace {

// The pseudo-PD mode is stored as plain POSITION, while OTHER is kept as given.
TEST(JointSetterTest, PseudoPdIsStoredAsPosition) {
  JointOverMotor f;
  f.joint->set_target_control_mode(JointControlMode::POSITION_PSEUDO_PD);
  EXPECT_EQ(f.joint->target_control_mode, JointControlMode::POSITION);
  f.joint->set_target_control_mode(JointControlMode::OTHER);
  EXPECT_EQ(f.joint->target_control_mode, JointControlMode::OTHER);
}

// One setter call and the mode and five targets expected after it: position, velocity,
// acceleration, kinetic and current, in that order.
struct CompositeCase {
  const char* name;
  std::function<FunctionResult(JointBase&)> call;
  JointControlMode mode;
  double position, velocity, acceleration, kinetic, current;
};

class JointCompositeSetterTest : public testing::TestWithParam<CompositeCase> {};

// Earlier targets 7, 8, 9, 10, 11: a velocity or acceleration that is absent or 0 keeps
// the earlier target (the PD velocity is always stored).
TEST_P(JointCompositeSetterTest, SetsTheModeAndTheGivenTargets) {
  // The five targets are set directly to 7 to 11 so that each one the setter leaves alone shows
  // its earlier value.
  const auto& c = GetParam();
  JointOverMotor f;
  auto& j = *f.joint;
  j.target_position = 7.0;
  j.target_velocity = 8.0;
  j.target_acceleration = 9.0;
  j.target_kinetic = 10.0;
  j.target_current = 11.0;
  EXPECT_EQ(c.call(j), FunctionResult::SUCCESS);
  EXPECT_EQ(j.target_control_mode, c.mode);
  EXPECT_EQ(j.target_position, c.position);
  EXPECT_EQ(j.target_velocity, c.velocity);
  EXPECT_EQ(j.target_acceleration, c.acceleration);
  EXPECT_EQ(j.target_kinetic, c.kinetic);
  EXPECT_EQ(j.target_current, c.current);
  EXPECT_EQ(f.motor->target_position, 0.0);  // nothing reaches the motor before a download
}

// For example, PositionWithZeros keeps velocity 8 and acceleration 9. PauseMotion stores velocity
// 0, since the velocity setter stores its velocity even when it is 0. PdPositionAlone stores
// velocity 0 with no velocity given.
INSTANTIATE_TEST_SUITE_P(
    Setters, JointCompositeSetterTest,
    testing::Values(
        CompositeCase{"PositionAlone", [](JointBase& j) { return j.set_target_position_control(1.0); },
                      JointControlMode::POSITION, 1.0, 8.0, 9.0, 10.0, 11.0},
        CompositeCase{"PositionWithZeros", [](JointBase& j) { return j.set_target_position_control(1.0, 0, 0.0); },
                      JointControlMode::POSITION, 1.0, 8.0, 9.0, 10.0, 11.0},
        CompositeCase{"PositionWithAll", [](JointBase& j) { return j.set_target_position_control(1.0, -2.0, 3.0); },
                      JointControlMode::POSITION, 1.0, -2.0, 3.0, 10.0, 11.0},
        CompositeCase{"PauseMotion", [](JointBase& j) { return j.set_target_velocity_control(0, 1); },
                      JointControlMode::VELOCITY, 7.0, 0.0, 1.0, 10.0, 11.0},
        CompositeCase{"VelocityZeroAcceleration", [](JointBase& j) { return j.set_target_velocity_control(2.0, 0.0); },
                      JointControlMode::VELOCITY, 7.0, 2.0, 9.0, 10.0, 11.0},
        CompositeCase{"Kinetic", [](JointBase& j) { return j.set_target_kinetic_control(0.5); },
                      JointControlMode::KINETIC, 7.0, 8.0, 9.0, 0.5, 11.0},
        CompositeCase{"Current", [](JointBase& j) { return j.set_target_current_control(-0.5); },
                      JointControlMode::CURRENT, 7.0, 8.0, 9.0, 10.0, -0.5},
        CompositeCase{"PdPositionAlone", [](JointBase& j) { return j.set_target_pd_control(1.0); },
                      JointControlMode::PD, 1.0, 0.0, 9.0, 10.0, 11.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The joint's output mode, and the gain set the motor must receive for it.
struct GainSelectionCase {
  JointControlMode mode;
  ActuatorControlPidArgs sent;
};

class JointFlashControlPidTest : public testing::TestWithParam<GainSelectionCase> {};

// Target gains: position kp 20, velocity kp 3, velocity ki 0 (a zero is passed as no
// value), kinetic kp 5 and ki 6, PD kp 40 and kd 0.5.
TEST_P(JointFlashControlPidTest, PassesTheOutputModesNonZeroGains) {
  // Velocity ki 0 is one of the given gains, so it must go to the motor as no value.
  JointOverMotor f({.position_control_kp = 20.0,
                    .velocity_control_kp = 3.0,
                    .velocity_control_ki = 0.0,
                    .pd_control_kp = 40.0,
                    .pd_control_kd = 0.5});
  f.joint->target_kinetic_control_kp = 5.0;
  f.joint->target_kinetic_control_ki = 6.0;
  // The motor's own velocity ki is set to a non-zero value, so the test can see that a gain passed
  // as no value leaves it alone.
  f.motor->target_velocity_control_ki = 0.7;
  // flash_control_pid chooses gains by output_control_mode, so the mode is written there directly
  // rather than through the target setter.
  f.joint->output_control_mode = GetParam().mode;

  EXPECT_EQ(f.joint->flash_control_pid(), FunctionResult::SUCCESS);
  // Exactly one gain write per flash.
  ASSERT_EQ(f.motor->target_control_pids.size(), 1U);
  EXPECT_EQ(f.motor->target_control_pids[0], GetParam().sent);
  EXPECT_EQ(f.motor->target_velocity_control_ki, 0.7);  // an absent gain leaves the motor's
}

// CURRENT and KINETIC both send the kinetic pair; POSITION and TRAPEZOIDAL send position kp 20 and
// velocity kp 3 (velocity ki is 0 and is dropped).
const ActuatorControlPidArgs kKineticGains{.kinetic_control_kp = 5.0, .kinetic_control_ki = 6.0};
const ActuatorControlPidArgs kPositionGains{.position_control_kp = 20.0, .velocity_control_kp = 3.0};

// NONE, OTHER and a pseudo-PD written straight into the output mode all send an empty gain set.
INSTANTIATE_TEST_SUITE_P(
    Modes, JointFlashControlPidTest,
    testing::Values(GainSelectionCase{JointControlMode::CURRENT, kKineticGains},
                    GainSelectionCase{JointControlMode::KINETIC, kKineticGains},
                    GainSelectionCase{JointControlMode::VELOCITY, {.velocity_control_kp = 3.0}},
                    GainSelectionCase{JointControlMode::POSITION, kPositionGains},
                    GainSelectionCase{JointControlMode::TRAPEZOIDAL, kPositionGains},
                    GainSelectionCase{JointControlMode::PD, {.pd_control_kp = 40.0, .pd_control_kd = 0.5}},
                    GainSelectionCase{JointControlMode::NONE, {}},
                    GainSelectionCase{JointControlMode::OTHER, {}},
                    GainSelectionCase{JointControlMode::POSITION_PSEUDO_PD, {}}),
    [](const auto& info) { return std::string(enum_name(info.param.mode)); });

// One joint, and the same joint driven through a joint group: both must leave the motor
// the same targets; only who sends differs.
class JointDownloadTest : public testing::Test {
 protected:
  // The expected motor targets follow from these numbers: velocity 2 × 10 × −1 = −20, acceleration
  // 3 → −30, kinetic 8 ÷ 4 × −1 = −2, current only changes sign, and position 1 with home 0.5
  // gives −15.
  JointOverMotor f{JointArgs{.direction = -1.0,
                             .home_position = 0.5,
                             .kinematic_reduction_ratio = 10.0,
                             .kinetic_reduction_ratio = 4.0,
                             .pd_control_kp = 40.0}};
  // The actuator group wraps the same recording motor, so both paths can be checked on one motor.
  std::shared_ptr<RecordingActuatorGroup> actuator_group =
      std::make_shared<RecordingActuatorGroup>(ActuatorList{f.motor});
  JointGroup group{std::make_shared<JointList>(JointList{f.joint}), actuator_group};

  // Every target goes in through its setter, with the mode first.
  void SetUp() override {
    f.joint->set_target_control_mode(JointControlMode::PD);
    f.joint->set_target_position(1.0);
    f.joint->set_target_velocity(2.0);
    f.joint->set_target_acceleration(3.0);
    f.joint->set_target_kinetic(8.0);
    f.joint->set_target_current(1.5);
  }

  void expect_motor_targets() const {
    const auto& m = *f.motor;
    EXPECT_EQ(m.target_control_mode, ActuatorControlMode::PD);
    // Position 1 with home 0.5, ratio 10 and direction −1 gives −15, which matches −(1 + 0.5) ×
    // 10.
    EXPECT_EQ(m.target_position, -15.0);
    EXPECT_EQ(m.target_velocity, -20.0);
    EXPECT_EQ(m.target_acceleration, -30.0);
    EXPECT_EQ(m.target_kinetic, -2.0);
    EXPECT_EQ(m.target_current, -1.5);  // a joint in current mode must send its current
    // The PD gain of 40 reaches the motor only through the gain write.
    EXPECT_EQ(m.target_pd_control_kp, 40.0);
  }

  void expect_outputs_equal_targets() const {
    const auto& j = *f.joint;
    EXPECT_EQ(j.output_control_mode, j.target_control_mode);
    EXPECT_EQ(j.command_position, j.target_position);
    EXPECT_EQ(j.output_position, j.target_position);
    EXPECT_EQ(j.output_velocity, j.target_velocity);
    EXPECT_EQ(j.output_acceleration, j.target_acceleration);
    EXPECT_EQ(j.output_kinetic, j.target_kinetic);
    EXPECT_EQ(j.output_current, j.target_current);
  }
};

// The single-joint path: gains first, then the motor's own download, moving its target, command
// and output layers in order before the request.
TEST_F(JointDownloadTest, SingleJointSendsThroughItsMotor) {
  EXPECT_EQ(f.joint->download(), FunctionResult::SUCCESS);
  expect_outputs_equal_targets();
  expect_motor_targets();
  EXPECT_EQ(f.motor->calls,
            (std::vector<std::string>{"set_target_control_pid", "download", "target_to_command", "command_to_output",
                                      "download_request"}));
  EXPECT_EQ(f.motor->output_position, -15.0);
  EXPECT_TRUE(actuator_group->calls.empty());
}

// The group path sends the gains per motor and a single download through the actuator group; the
// motor's own download is never called.
TEST_F(JointDownloadTest, GroupSendsOnceThroughTheActuatorGroup) {
  EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
  expect_outputs_equal_targets();
  expect_motor_targets();
  EXPECT_EQ(f.motor->calls, (std::vector<std::string>{"set_target_control_pid"}));
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"download"}));
}

// A group flash sets the motor targets and gains but sends no download.
TEST_F(JointDownloadTest, GroupFlashSendsNothing) {
  EXPECT_EQ(group.flash(), FunctionResult::SUCCESS);
  expect_motor_targets();
  EXPECT_TRUE(actuator_group->calls.empty());
  EXPECT_EQ(f.motor->calls, (std::vector<std::string>{"set_target_control_pid"}));
}

// Without a motor, each of the seven flash steps logs once, download answers FAIL, and nothing is
// sent.
TEST_F(JointDownloadTest, WithoutItsMotorEveryFlashStepReportsAndNothingIsSent) {
  f.joint->actuator.reset();
  CapturedLog log;
  EXPECT_EQ(f.joint->download(), FunctionResult::FAIL);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "Joint flash_control_pid actuator is None",
                                "Joint flash_control_mode actuator is None",
                                "Joint flash_output_position actuator is None",
                                "Joint flash_output_velocity actuator is None",
                                "Joint flash_output_acceleration actuator is None",
                                "Joint flash_output_kinetic actuator is None",
                                "Joint flash_output_current actuator is None",
                            }));
  EXPECT_TRUE(f.motor->calls.empty());
  expect_outputs_equal_targets();  // the joint's own layers still move

  log.clear();
  f.joint->set_target_control_mode(JointControlMode::OTHER);  // no motor mode: nothing to hand over
  f.joint->download();
  // Six entries, one fewer than the seven steps above, because the mode step has nothing to log
  // once the mode has no motor counterpart.
  EXPECT_EQ(log.entries().size(), 6U);
}

}  // namespace
}  // namespace tarvic_core
