// The two-state outputs, the gripper and hand bases and the Robotiq record.
#include <gtest/gtest.h>

#include "tarvic_core/actuator/zq_actuator.hpp"

namespace tarvic_core {
namespace {

// Tests the two-state output actuators, the gripper and dexterous-hand bases, and the Robotiq
// gripper record by building minimal concrete subclasses of each. Concrete stubs subscribe, upload
// and download so that a base can be instantiated. ConcreteTool also stubs init, comm and check
// for the gripper and hand bases. The typed suite runs the same state checks once for ActuatorIO
// and once for ActuatorLED.
template <class Base>
class Concrete : public Base {
 public:
  using Base::Base;
  // Each stub returns SUCCESS and touches no state, so the tests observe only the base class's own
  // fields and methods.
  FunctionResult subscribe(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult upload(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult download(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
};

template <class Base>
class ConcreteTool : public Concrete<Base> {
 public:
  using Concrete<Base>::Concrete;
  FunctionResult init(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult comm(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult check(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
};

template <class T>
class TwoStateOutputTest : public testing::Test {};
using TwoStateOutputs = testing::Types<ActuatorIO, ActuatorLED>;
// Every TYPED_TEST below runs once for each type in TwoStateOutputs.
TYPED_TEST_SUITE(TwoStateOutputTest, TwoStateOutputs);

TYPED_TEST(TwoStateOutputTest, StartsOffAndTakesOnlyItsTwoStates) {
  Concrete<TypeParam> output;
  EXPECT_EQ(output.id, "");
  EXPECT_EQ(enum_value(output.get_state()), 0);

  const struct {
    int given;
    int expected;
  } steps[] = {{1, 1}, {2, 1}, {-1, 1}, {0, 0}, {7, 0}, {1, 1}};
  for (const auto& step : steps) {
    output.set_state(step.given);
    EXPECT_EQ(enum_value(output.get_state()), step.expected) << "after set_state(" << step.given << ")";
  }
}

TYPED_TEST(TwoStateOutputTest, StartUpStepsLeaveTheState) {
  Concrete<TypeParam> output("out1");
  output.set_state(1);
  // The member pointers are called through the derived object. Concrete does not override init,
  // comm or check, so these calls reach the output's own versions, and none of them may reset the
  // state or id.
  for (auto step : {&ActuatorBase::init, &ActuatorBase::comm, &ActuatorBase::check}) {
    EXPECT_EQ((output.*step)({}), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(enum_value(output.get_state()), 1);
  EXPECT_EQ(output.id, "out1");
}

TEST(ToolActuatorTest, DerivedGripperAndHandCanBeMade) {
  // A temporary built without an id starts with an empty one; the string constructor stores the
  // given id.
  EXPECT_EQ(ConcreteTool<ActuatorGripper>().id, "");
  EXPECT_EQ(ConcreteTool<ActuatorDexHand>("hand").id, "hand");
}

TEST(ToolActuatorTest, RobotiqRecordStartsAtZero) {
  const ActuatorGripperRobotiq gripper;
  // All five fields of a default-constructed record are expected to be zero.
  for (int value : {gripper.gripper_state, gripper.gripper_position, gripper.gripper_speed, gripper.gripper_force,
                    gripper.gripper_width}) {
    EXPECT_EQ(value, 0);
  }
}

}  // namespace
}  // namespace tarvic_core
