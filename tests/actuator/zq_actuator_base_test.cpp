// The actuator interfaces: which classes stay abstract, the group's member list.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "support/recording_actuator.hpp"
#include "tarvic_core/actuator/zq_actuator.hpp"

namespace tarvic_core {
namespace {

// A class that leaves a lifecycle step open cannot be created by itself.
static_assert(std::is_abstract_v<ActuatorBase>);
// Both group classes stay abstract; groups in these tests are only made through
// RecordingActuatorGroup.
static_assert(std::is_abstract_v<ActuatorBaseGroup>);
static_assert(std::is_abstract_v<ActuatorMotorGroup>);
static_assert(std::is_abstract_v<ActuatorIO>);
static_assert(std::is_abstract_v<ActuatorLED>);
static_assert(std::is_abstract_v<ActuatorGripper>);
static_assert(std::is_abstract_v<ActuatorDexHand>);
// The motor and the IO board are concrete, which is why the group tests below can create them
// directly with make_shared.
static_assert(!std::is_abstract_v<ActuatorMotor>);
static_assert(!std::is_abstract_v<ActuatorZQIOBoardTypeA>);
// The Robotiq record stands outside the actuator hierarchy.
static_assert(!std::is_base_of_v<ActuatorBase, ActuatorGripperRobotiq>);

// A default-built actuator has an empty id; the one-argument form stores the given text as the id
// unchanged.
TEST(ActuatorBaseTest, IdDefaultsToEmptyText) {
  EXPECT_EQ(RecordingActuator().id, "");
  EXPECT_EQ(RecordingActuator("10.0.0.7").id, "10.0.0.7");
}

// A derived class may fall back on the base steps, which ignore any options.
class DefaultStepsActuator : public ActuatorBase {
 public:
  // Every override forwards straight to the base step, so the test below measures the base
  // implementations themselves.
  FunctionResult init(const LifecycleOptions& o) override { return ActuatorBase::init(o); }
  FunctionResult comm(const LifecycleOptions& o) override { return ActuatorBase::comm(o); }
  FunctionResult check(const LifecycleOptions& o) override { return ActuatorBase::check(o); }
  FunctionResult subscribe(const LifecycleOptions& o) override { return ActuatorBase::subscribe(o); }
  FunctionResult upload(const LifecycleOptions& o) override { return ActuatorBase::upload(o); }
  FunctionResult download(const LifecycleOptions& o) override { return ActuatorBase::download(o); }
};

TEST(ActuatorBaseTest, BaseStepsSucceedWhateverTheOptions) {
  DefaultStepsActuator actuator;
  // Options unlike the defaults; each step is called once with them and once with default-built
  // options, and both calls must give SUCCESS.
  const LifecycleOptions options{.enable = false, .use_fast = true, .frequency = 400};
  // Pointers to base member functions dispatch virtually, so each call goes through the forwarding
  // overrides above.
  for (auto step : {&ActuatorBase::init, &ActuatorBase::comm, &ActuatorBase::check, &ActuatorBase::subscribe,
                    &ActuatorBase::upload, &ActuatorBase::download}) {
    EXPECT_EQ((actuator.*step)(options), FunctionResult::SUCCESS);
    EXPECT_EQ((actuator.*step)({}), FunctionResult::SUCCESS);
  }
}

// Both the default constructor and an empty ActuatorList give an empty member list.
TEST(ActuatorBaseGroupTest, WithoutMembersTheListIsEmpty) {
  EXPECT_TRUE(RecordingActuatorGroup().actuators.empty());
  EXPECT_TRUE(RecordingActuatorGroup(ActuatorList{}).actuators.empty());
}

TEST(ActuatorBaseGroupTest, KeepsItsOwnListOfTheSameObjectsInOrder) {
  auto board = std::make_shared<ActuatorZQIOBoardTypeA>("10.0.0.9");
  auto motor = std::make_shared<ActuatorMotor>("10.0.0.5");
  ActuatorList given{board, motor};
  RecordingActuatorGroup group(given);

  // Changing the caller's list after construction does not reach the group, so the group holds its
  // own list; the equality checks compare pointers, so its entries are the same objects.
  given.push_back(std::make_shared<ActuatorMotor>());
  given.clear();

  ASSERT_EQ(group.actuators.size(), 2U);
  EXPECT_EQ(group.actuators[0], board);  // an IO board is an actuator too
  EXPECT_EQ(group.actuators[1], motor);
}

TEST(ActuatorBaseGroupTest, RefusesAnEmptyEntry) {
  // A null entry makes the constructor throw std::invalid_argument with this message; FAIL is
  // reached only if no exception is thrown.
  const ActuatorList given{std::make_shared<ActuatorMotor>(), nullptr};
  try {
    RecordingActuatorGroup group(given);
    FAIL() << "a group was made";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Actuator is not instance of ActuatorBase");
  }
}

}  // namespace
}  // namespace tarvic_core
