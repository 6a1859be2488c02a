// The joint's conversions between actuator units and joint units, both ways, on one table
// of cases: each case's actuator and joint values must map onto each other.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "joint_test_support.hpp"

namespace tarvic_core {
namespace {

using Five = std::array<double, 5>;  // position, velocity, acceleration, kinetic, current

struct ConversionCase {
  const char* name;
  double direction, home_position, kinematic_ratio, kinetic_ratio;
  Five actuator;
  Five joint;
};

class JointConversionTest : public testing::TestWithParam<ConversionCase> {
 protected:
  JointOverMotor f{JointArgs{.direction = GetParam().direction,
                             .home_position = GetParam().home_position,
                             .kinematic_reduction_ratio = GetParam().kinematic_ratio,
                             .kinetic_reduction_ratio = GetParam().kinetic_ratio}};

  Five joint_measured() const {
    const auto& j = *f.joint;
    return {j.measured_position, j.measured_velocity, j.measured_acceleration, j.measured_kinetic, j.measured_current};
  }
  Five motor_targets() const {
    const auto& m = *f.motor;
    return {m.target_position, m.target_velocity, m.target_acceleration, m.target_kinetic, m.target_current};
  }
  void set_motor_measured(const Five& v) {
    auto& m = *f.motor;
    m.measured_position = v[0];
    m.measured_velocity = v[1];
    m.measured_acceleration = v[2];
    m.measured_kinetic = v[3];
    m.measured_current = v[4];
  }
};

TEST_P(JointConversionTest, MeasurementsComeUpIntoJointUnits) {
  set_motor_measured(GetParam().actuator);
  EXPECT_EQ(f.joint->update(), FunctionResult::SUCCESS);
  EXPECT_EQ(joint_measured(), GetParam().joint);
}

TEST_P(JointConversionTest, OutputsGoDownIntoActuatorUnits) {
  const Five& v = GetParam().joint;
  auto& j = *f.joint;
  j.output_position = v[0];
  j.output_velocity = v[1];
  j.output_acceleration = v[2];
  j.output_kinetic = v[3];
  j.output_current = v[4];
  for (auto flash : {&JointBase::flash_output_position, &JointBase::flash_output_velocity,
                     &JointBase::flash_output_acceleration, &JointBase::flash_output_kinetic,
                     &JointBase::flash_output_current}) {
    EXPECT_EQ((j.*flash)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(motor_targets(), GetParam().actuator);
}

// What a joint reads, commanded back as its target, reaches the motor as what it read.
TEST_P(JointConversionTest, RoundTripThroughTheJointReturnsTheMotorValues) {
  set_motor_measured(GetParam().actuator);
  auto& j = *f.joint;
  j.upload();
  j.set_target_position(j.measured_position);
  j.set_target_velocity(j.measured_velocity);
  j.set_target_acceleration(j.measured_acceleration);
  j.set_target_kinetic(j.measured_kinetic);
  j.set_target_current(j.measured_current);
  EXPECT_EQ(j.download(), FunctionResult::SUCCESS);
  const Five sent = motor_targets();
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_DOUBLE_EQ(sent[i], GetParam().actuator[i]) << "quantity " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JointConversionTest,
    testing::Values(
        ConversionCase{"Identity", 1.0, 0.0, 1.0, 1.0, {1.25, -2.0, 3.0, -4.0, 0.5}, {1.25, -2.0, 3.0, -4.0, 0.5}},
        // the kinetic value is multiplied by its ratio on the way up, the current takes no
        // ratio, and the home offset comes off after the sign
        ConversionCase{"ReversedWithHome", -1.0, 1.0, 2.0, 2.0, {10.0, 4.0, 6.0, 3.0, 1.5}, {-6.0, -2.0, -3.0, -6.0, -1.5}},
        ConversionCase{"ReversedGearbox", -1.0, 0.5, 10.0, 4.0, {-15.0, -20.0, -30.0, -2.0, -1.5}, {1.0, 2.0, 3.0, 8.0, 1.5}},
        ConversionCase{"NegativeHomeFractionalKineticRatio", 1.0, -0.25, 4.0, 0.5, {2.0, 8.0, -4.0, 6.0, -2.0},
                       {0.75, 2.0, -1.0, 3.0, -2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JointConversionTest, ZeroOutputPositionReachesTheMotorAsTheScaledHome) {
  JointOverMotor f({.direction = -1.0, .home_position = 0.5, .kinematic_reduction_ratio = 10.0});
  f.joint->flash_output_position();
  EXPECT_EQ(f.motor->target_position, -5.0);
}

}  // namespace
}  // namespace tarvic_core
