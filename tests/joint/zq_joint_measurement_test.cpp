// The measurement path: upload and update, the protection flags, a joint whose motor was
// taken away.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "joint_test_support.hpp"
#include "support/captured_log.hpp"

namespace tarvic_core {
namespace {

// Pairs a flag member with the name used in a case's set_flags.
struct FlagName {
  FlagState JointBase::* flag;
  const char* name;
};

// All ten protection flags. Both loops below go through this table, so a flag missing here is
// neither reset nor checked.
constexpr std::array<FlagName, 10> kFlags{{
    {&JointBase::flag_protect_min_buffer_position, "min_buffer_position"},
    {&JointBase::flag_protect_max_buffer_position, "max_buffer_position"},
    {&JointBase::flag_protect_min_prohibit_position, "min_prohibit_position"},
    {&JointBase::flag_protect_max_prohibit_position, "max_prohibit_position"},
    {&JointBase::flag_protect_min_velocity, "min_velocity"},
    {&JointBase::flag_protect_max_velocity, "max_velocity"},
    {&JointBase::flag_protect_min_kinetic, "min_kinetic"},
    {&JointBase::flag_protect_max_kinetic, "max_kinetic"},
    {&JointBase::flag_protect_min_current, "min_current"},
    {&JointBase::flag_protect_max_current, "max_current"},
}};

struct ProtectionCase {
  const char* name;
  bool distinct_limits;  // false: every limit at its initial 0
  double position, velocity, kinetic, current;
  // Names from kFlags of the flags expected SET; every other flag must be CLEAR.
  std::set<std::string> set_flags;
};

class JointProtectionTest : public testing::TestWithParam<ProtectionCase> {};

// Distinct limits: position buffer +-1 inside prohibit +-2, velocity +-3, kinetic +-4,
// current +-5. Each flag compares strictly: a value on its limit is inside.
TEST_P(JointProtectionTest, FlagsEveryLimitThatTheValueCrosses) {
  const auto& c = GetParam();
  JointOverMotor f;
  auto& j = *f.joint;
  if (c.distinct_limits) {
    j.protect_min_buffer_position = -1.0;
    j.protect_max_buffer_position = 1.0;
    j.protect_min_prohibit_position = -2.0;
    j.protect_max_prohibit_position = 2.0;
    j.protect_min_velocity = -3.0;
    j.protect_max_velocity = 3.0;
    j.protect_min_kinetic = -4.0;
    j.protect_max_kinetic = 4.0;
    j.protect_min_current = -5.0;
    j.protect_max_current = 5.0;
  }
  // Start from every flag SET, so a flag that is not recomputed shows.
  for (const auto& flag : kFlags) j.*flag.flag = FlagState::SET;
  // Acceleration is left out, since no flag is tied to it.
  f.motor->measured_position = c.position;
  f.motor->measured_velocity = c.velocity;
  f.motor->measured_kinetic = c.kinetic;
  f.motor->measured_current = c.current;
  // update converts without reading the device, so these measured values are the ones compared.
  ASSERT_EQ(j.update(), FunctionResult::SUCCESS);
  for (const auto& flag : kFlags) {
    const FlagState expected = c.set_flags.count(flag.name) ? FlagState::SET : FlagState::CLEAR;
    EXPECT_EQ(j.*flag.flag, expected) << flag.name;
  }
}

// With all limits at 0, any position below 0 sets both min position flags, any above sets both max
// ones, and exactly 0 sets none. With distinct limits, -1.5 passes only the buffer, 2.5 passes
// buffer and prohibit, and values on the upper limits set nothing.
INSTANTIATE_TEST_SUITE_P(
    Limits, JointProtectionTest,
    testing::Values(
        ProtectionCase{"ZeroLimitsBelow", false, -0.1, 0, 0, 0, {"min_buffer_position", "min_prohibit_position"}},
        ProtectionCase{"ZeroLimitsOn", false, 0, 0, 0, 0, {}},
        ProtectionCase{"ZeroLimitsAbove", false, 0.1, 0, 0, 0, {"max_buffer_position", "max_prohibit_position"}},
        ProtectionCase{"InsideEverything", true, 0.5, 2.0, -3.0, 4.0, {}},
        ProtectionCase{"OnEveryUpperLimit", true, 1.0, 3.0, 4.0, 5.0, {}},
        ProtectionCase{"PastTheBufferOnly", true, -1.5, 0, 0, 0, {"min_buffer_position"}},
        ProtectionCase{"PastProhibitToo", true, 2.5, 0, 0, 0, {"max_buffer_position", "max_prohibit_position"}},
        ProtectionCase{"VelocityKineticCurrent", true, 0, 3.5, -4.5, -5.5, {"max_velocity", "min_kinetic", "min_current"}},
        ProtectionCase{"OtherSides", true, 0, -3.5, 4.5, 5.5, {"min_velocity", "max_kinetic", "max_current"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Flags are compared in joint units: 30 / 10 = 3, past the buffer limit of 2.5 but inside the
// prohibit limit of 3.5.
TEST(JointProtectionTest, FlagsComputedFromJointUnits) {
  // 30 at the motor is 3 at the joint through a ratio of 10: past a joint limit of 2.5.
  JointOverMotor f({.kinematic_reduction_ratio = 10.0});
  f.joint->protect_max_buffer_position = 2.5;
  f.joint->protect_max_prohibit_position = 3.5;
  f.motor->measured_position = 30.0;
  f.joint->update();
  EXPECT_EQ(f.joint->flag_protect_max_buffer_position, FlagState::SET);
  EXPECT_EQ(f.joint->flag_protect_max_prohibit_position, FlagState::CLEAR);
}

// The motor's upload is called once and then the values are converted. The joint position is 4 / 2
// = 2.0, while actuator_measured_position keeps the raw 4.0. The joint's state reads 0 before
// upload and copies the motor's 7 after.
TEST(JointMeasurementTest, UploadReadsTheMotorOnceThenConverts) {
  JointOverMotor f({.kinematic_reduction_ratio = 2.0});
  f.motor->measured_position = 4.0;
  f.motor->state = 7;
  f.motor->upload_result = FunctionResult::FAIL;  // a failed read is not the joint's failure
  EXPECT_EQ(f.joint->get_state(), 0);
  EXPECT_EQ(f.joint->upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(f.motor->calls, (std::vector<std::string>{"upload"}));
  EXPECT_EQ(f.joint->measured_position, 2.0);
  EXPECT_EQ(f.joint->actuator_measured_position, 4.0);
  EXPECT_EQ(f.joint->get_state(), 7);
  EXPECT_EQ(f.joint->actuator_state, 7);
}

// update leaves the device alone yet copies 1.5 through the unit ratios.
TEST(JointMeasurementTest, UpdateDoesNotReadTheDevice) {
  JointOverMotor f;
  f.motor->measured_velocity = 1.5;
  f.joint->update();
  EXPECT_TRUE(f.motor->calls.empty());
  EXPECT_EQ(f.joint->measured_velocity, 1.5);
}

// Without a motor both steps return FAIL and leave measured values as they were. Upload logs
// nothing; update logs one ERROR line.
TEST(JointMeasurementTest, WithoutItsMotorNothingChanges) {
  JointOverMotor f;
  f.joint->measured_position = 0.25;
  f.joint->actuator.reset();
  CapturedLog log;
  EXPECT_EQ(f.joint->upload(), FunctionResult::FAIL);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(f.joint->update(), FunctionResult::FAIL);
  ASSERT_EQ(log.entries().size(), 1U);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  EXPECT_EQ(log.entries()[0].message, "JointBase update actuator is None");
  EXPECT_EQ(f.joint->measured_position, 0.25);
}

}  // namespace
}  // namespace tarvic_core
