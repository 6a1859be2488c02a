// Building a joint: its fields, its kinds, the refusals that end the process, the two
// control-mode maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "joint_test_support.hpp"
#include "tarvic_core/actuator/zq_actuator.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_joint_model_test {
namespace {

// A joint built from its actuator alone has direction and ratios 1 and home and limits 0. Every
// gain is empty, both written and wanted, every mode is NONE, and every protection flag is CLEAR.
TEST(JointModelTest, OnlyAnActuatorGivesTheDefaults) {
  const JointOverMotor f;
  const JointBase& j = *f.joint;
  EXPECT_EQ(j.actuator, f.motor);
  EXPECT_EQ(j.direction, 1.0);
  EXPECT_EQ(j.home_position, 0.0);
  EXPECT_EQ(j.min_position, 0.0);
  EXPECT_EQ(j.max_position, 0.0);
  EXPECT_EQ(j.kinematic_reduction_ratio, 1.0);
  EXPECT_EQ(j.kinetic_reduction_ratio, 1.0);
  for (const auto& gain : {j.position_control_kp, j.velocity_control_kp, j.velocity_control_ki, j.kinetic_control_kp,
                           j.kinetic_control_ki, j.pd_control_kp, j.pd_control_kd, j.target_position_control_kp,
                           j.target_velocity_control_kp, j.target_velocity_control_ki, j.target_kinetic_control_kp,
                           j.target_kinetic_control_ki, j.target_pd_control_kp, j.target_pd_control_kd}) {
    // An empty optional converts to false, so this checks that the gain holds no value.
    EXPECT_FALSE(gain);
  }
  for (auto mode : {j.target_control_mode, j.measured_control_mode, j.command_control_mode, j.output_control_mode}) {
    EXPECT_EQ(mode, JointControlMode::NONE);
  }
  EXPECT_EQ(j.actuator_control_mode, ActuatorControlMode::NONE);
  EXPECT_EQ(j.get_state(), 0);
  for (auto flag : {j.flag_protect_min_buffer_position, j.flag_protect_max_buffer_position,
                    j.flag_protect_min_prohibit_position, j.flag_protect_max_prohibit_position,
                    j.flag_protect_min_velocity, j.flag_protect_max_velocity, j.flag_protect_min_kinetic,
                    j.flag_protect_max_kinetic, j.flag_protect_min_current, j.flag_protect_max_current}) {
    EXPECT_EQ(flag, FlagState::CLEAR);
  }
  EXPECT_EQ(j.kinetic_transmission_ratio, 1.0);
  EXPECT_EQ(j.radius, 0.0);
}

// A gain given at construction is set both as written and as wanted; a gain not given stays empty
// in both.
TEST(JointModelTest, GivenGainsAreBothWrittenAndWanted) {
  const JointOverMotor f({.position_control_kp = 20.0, .pd_control_kd = 0.5});
  EXPECT_EQ(f.joint->position_control_kp, 20.0);
  EXPECT_EQ(f.joint->target_position_control_kp, 20.0);
  EXPECT_EQ(f.joint->pd_control_kd, 0.5);
  EXPECT_EQ(f.joint->target_pd_control_kd, 0.5);
  EXPECT_FALSE(f.joint->kinetic_control_kp);
  EXPECT_FALSE(f.joint->target_kinetic_control_ki);
}

// Wheel, rotary and linear joints take the same arguments and defaults as JointBase. Here all
// three are built on one shared motor.
TEST(JointModelTest, KindsBuildLikeTheBase) {
  auto motor = std::make_shared<ActuatorMotor>();
  const JointWheel wheel({.actuator = motor, .direction = -1.0, .home_position = 0.2, .kinetic_reduction_ratio = 3.0});
  EXPECT_EQ(wheel.actuator, motor);
  EXPECT_EQ(wheel.direction, -1.0);
  EXPECT_EQ(wheel.home_position, 0.2);
  EXPECT_EQ(wheel.kinematic_reduction_ratio, 1.0);
  EXPECT_EQ(wheel.kinetic_reduction_ratio, 3.0);
  EXPECT_EQ(wheel.min_position, 0.0);
  EXPECT_FALSE(wheel.target_position_control_kp);

  const JointRotary rotary({.actuator = motor, .max_position = 3.0});
  const JointLinear linear({.actuator = motor, .min_position = -0.1});
  EXPECT_EQ(rotary.max_position, 3.0);
  EXPECT_EQ(linear.min_position, -0.1);
}

// A refused joint logs one CRITICAL line and ends the process with FAIL (-1).
struct RefusalCase {
  const char* name;
  // Builds a joint that must be refused; it runs inside the death test's child process.
  void (*build)();
  // Matched as a regular expression after CRITICAL in the child's stderr.
  const char* message;
};

// Copies each log line as it is to stderr, the stream EXPECT_EXIT matches against.
void log_to_stderr(std::string_view line, void*) { std::fwrite(line.data(), 1, line.size(), stderr); }

class JointRefusalDeathTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(JointRefusalDeathTest, EndsTheProcess) {
  const auto& c = GetParam();
  // The writer is set inside the child so its CRITICAL line reaches the child's stderr. Exit code
  // 255 is FAIL (-1) taken as an 8-bit exit status.
  EXPECT_EXIT(
      {
        Logger::instance().set_console_writer(&log_to_stderr, nullptr);
        c.build();
      },
      testing::ExitedWithCode(255), std::string("CRITICAL.*") + c.message);
}

// One message covers both a missing actuator and one that is not a motor.
constexpr const char* kNotMotor = "JointBase actuator is not ActuatorMotor, JointBase class init failed";

// Derived kinds are refused with the JointBase messages. -0.0 equals 0 in comparison and is
// refused like 0.
INSTANTIATE_TEST_SUITE_P(
    Refusals, JointRefusalDeathTest,
    testing::Values(
        RefusalCase{"NoActuator", [] { JointBase joint({}); }, kNotMotor},
        RefusalCase{"DigitalOutput", [] { JointBase joint({.actuator = std::make_shared<RecordingActuator>()}); },
                    kNotMotor},
        RefusalCase{"IoBoard", [] { JointRotary joint({.actuator = std::make_shared<ActuatorZQIOBoardTypeA>()}); },
                    kNotMotor},
        RefusalCase{"WheelWithoutActuator", [] { JointWheel joint({}); }, kNotMotor},
        RefusalCase{"ZeroKinematicRatio",
                    [] {
                      JointBase joint(
                          {.actuator = std::make_shared<ActuatorMotor>(), .kinematic_reduction_ratio = 0.0});
                    },
                    "JointBase kinematic_reduction_ratio is 0, JointBase class init failed"},
        RefusalCase{"ZeroKineticRatioOfAWheel",
                    [] { JointWheel joint({.actuator = std::make_shared<ActuatorMotor>(), .kinetic_reduction_ratio = -0.0}); },
                    "JointBase kinetic_reduction_ratio is 0, JointBase class init failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JointModelTest, AMotorDriverIsAccepted) {
  const JointOverMotor f;  // RecordingMotor derives from ActuatorMotor like every driver
  EXPECT_EQ(f.joint->actuator, f.motor);
}

// Table A, seen through update: the motor's measured mode becomes the joint's.
TEST(JointModeMapTest, ActuatorModesMapToJointModes) {
  // Each actuator mode whose value is at most PD's maps to the joint mode with the same value;
  // every later value maps to OTHER.
  JointOverMotor f;
  for (const auto& entry : enum_entries<ActuatorControlMode>()) {
    const int value = enum_value(entry.value);
    const JointControlMode expected = value <= enum_value(ActuatorControlMode::PD)
                                          ? *enum_from_value<JointControlMode>(value)
                                          : JointControlMode::OTHER;  // commands, and modes without a row
    f.motor->measured_control_mode = entry.value;
    f.joint->update();
    EXPECT_EQ(f.joint->measured_control_mode, expected) << entry.name;
  }
  // A value that no enumerator names also falls to OTHER.
  f.motor->measured_control_mode = static_cast<ActuatorControlMode>(99);
  f.joint->update();
  EXPECT_EQ(f.joint->measured_control_mode, JointControlMode::OTHER);
}

// Table B, seen through flash_control_mode: a joint mode without a motor mode leaves the
// motor's target mode as it was.
TEST(JointModeMapTest, JointModesMapToActuatorModes) {
  // Each joint mode sets the actuator mode with the same value, except OTHER and
  // POSITION_PSEUDO_PD, which still return SUCCESS. Resetting to SET_HOME before each entry keeps
  // one entry's result from carrying into the next check.
  JointOverMotor f;
  for (const auto& entry : enum_entries<JointControlMode>()) {
    f.motor->target_control_mode = ActuatorControlMode::SET_HOME;
    f.joint->output_control_mode = entry.value;
    EXPECT_EQ(f.joint->flash_control_mode(), FunctionResult::SUCCESS);
    const bool unmapped = entry.value == JointControlMode::OTHER || entry.value == JointControlMode::POSITION_PSEUDO_PD;
    const ActuatorControlMode expected = unmapped ? ActuatorControlMode::SET_HOME
                                                  : *enum_from_value<ActuatorControlMode>(enum_value(entry.value));
    EXPECT_EQ(f.motor->target_control_mode, expected) << entry.name;
  }
}

// Editing first's map leaves second's untouched, so each joint keeps its own copy of the maps.
TEST(JointModeMapTest, EachJointOwnsItsMaps) {
  JointOverMotor first;
  JointOverMotor second;
  first.joint->control_mode_mapping_actuator_to_joint[ActuatorControlMode::PD] = JointControlMode::OTHER;
  first.motor->measured_control_mode = ActuatorControlMode::PD;
  second.motor->measured_control_mode = ActuatorControlMode::PD;
  first.joint->update();
  second.joint->update();
  EXPECT_EQ(first.joint->measured_control_mode, JointControlMode::OTHER);
  EXPECT_EQ(second.joint->measured_control_mode, JointControlMode::PD);
}

}  // namespace
}  // namespace zq_joint_model_test
}  // namespace tarvic_core
