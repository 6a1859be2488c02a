// End effectors: update runs the forward hooks, groups run every member in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_actuator.hpp"
#include "tarvic_core/end_effector/zq_end_effector.hpp"

namespace tarvic_core {
namespace {

// True when every element equals 0.0, and also for an empty range, since std::all_of of nothing is
// true; it takes any range of doubles.
bool all_zero(const auto& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

// Checks nine arrays, including target_velocity and target_kinetic, whose sizes are not checked
// elsewhere. All nine values are worked out before any EXPECT runs, so a failure shows the loop
// line and not which array was nonzero.
void expect_all_arrays_zero(const EndEffectorBase& e) {
  for (bool zero : {all_zero(e.measured_posture), all_zero(e.measured_position), all_zero(e.measured_orientation),
                    all_zero(e.measured_velocity), all_zero(e.measured_acceleration), all_zero(e.measured_kinetic),
                    all_zero(e.target_position), all_zero(e.target_velocity), all_zero(e.target_kinetic)}) {
    EXPECT_TRUE(zero);
  }
}

// Records every hook and member operation into a shared journal, under its own name.
class RecordingEndEffector : public EndEffectorBase {
 public:
  // Several effectors share one journal, so the order of entries is the order in which a group
  // reached them.
  RecordingEndEffector(std::string name, std::shared_ptr<std::vector<std::string>> journal)
      : name_(std::move(name)), journal_(std::move(journal)) {}

  // The entry is written before the base upload runs; the result comes from the base unless
  // result_override replaces it.
  FunctionResult upload() override {
    note("upload");
    return reported(EndEffectorBase::upload());
  }
  // The base update calls forward_kinematics and then forward_dynamics, so one update writes three
  // entries, for example "e.update", "e.forward_kinematics", "e.forward_dynamics".
  FunctionResult update() override {
    note("update");
    return reported(EndEffectorBase::update());
  }
  // The comma operator writes the entry first, then returns hook_result; the base update discards
  // that result.
  FunctionResult forward_kinematics() override { return note("forward_kinematics"), hook_result; }
  FunctionResult inverse_kinematics() override { return note("inverse_kinematics"), hook_result; }
  FunctionResult forward_dynamics() override { return note("forward_dynamics"), hook_result; }
  FunctionResult inverse_dynamics() override { return note("inverse_dynamics"), hook_result; }

  FunctionResult hook_result = FunctionResult::SUCCESS;
  // SUCCESS passes the base result through; any other value replaces it, so this can turn a result
  // into a failure but never into a success.
  FunctionResult result_override = FunctionResult::SUCCESS;

 private:
  // Entries read "name.operation", for example "b.update".
  void note(const char* operation) { journal_->push_back(name_ + "." + operation); }
  FunctionResult reported(FunctionResult result) const {
    return result_override == FunctionResult::SUCCESS ? result : result_override;
  }
  std::string name_;
  std::shared_ptr<std::vector<std::string>> journal_;
};

TEST(EndEffectorTest, ShapesAndStartingValues) {
  const EndEffectorBase plain;
  EXPECT_FALSE(plain.joints);
  EXPECT_EQ(plain.measured_posture.size(), 6U);
  EXPECT_EQ(plain.measured_position.size(), 3U);
  EXPECT_EQ(plain.measured_orientation.size(), 3U);
  EXPECT_EQ(plain.measured_velocity.size(), 6U);
  EXPECT_EQ(plain.measured_acceleration.size(), 6U);
  EXPECT_EQ(plain.measured_kinetic.size(), 6U);
  EXPECT_EQ(plain.target_position.size(), 6U);
  expect_all_arrays_zero(plain);

  auto joints = std::make_shared<JointList>();
  // The constructor keeps the very shared_ptr it was given, so the two pointers compare equal.
  EXPECT_EQ(EndEffectorBase(joints).joints, joints);
}

TEST(EndEffectorTest, BaseOperationsSucceedAndChangeNothing) {
  EndEffectorBase plain;
  // All six are members of type FunctionResult (EndEffectorBase::*)(), so they fit one initializer
  // list; calls through them dispatch virtually.
  for (auto operation : {&EndEffectorBase::upload, &EndEffectorBase::update, &EndEffectorBase::forward_kinematics,
                         &EndEffectorBase::inverse_kinematics, &EndEffectorBase::forward_dynamics,
                         &EndEffectorBase::inverse_dynamics}) {
    EXPECT_EQ((plain.*operation)(), FunctionResult::SUCCESS);
  }
  expect_all_arrays_zero(plain);
}

// Every hook reports FAIL here, yet update still reports SUCCESS and runs both forward hooks, and
// no inverse hook.
TEST(EndEffectorTest, UpdateRunsBothForwardHooksWhateverTheyReport) {
  auto journal = std::make_shared<std::vector<std::string>>();
  RecordingEndEffector effector("e", journal);
  effector.hook_result = FunctionResult::FAIL;
  EXPECT_EQ(effector.update(), FunctionResult::SUCCESS);
  EXPECT_EQ(*journal, (std::vector<std::string>{"e.update", "e.forward_kinematics", "e.forward_dynamics"}));
}

class EndEffectorGroupTest : public testing::Test {
 protected:
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<RecordingEndEffector> make(const char* name) {
    return std::make_shared<RecordingEndEffector>(name, journal);
  }
};

TEST_F(EndEffectorGroupTest, WithoutMembersBothPassesSucceed) {
  for (auto list : {std::shared_ptr<EndEffectorList>(), std::make_shared<EndEffectorList>()}) {
    EndEffectorBaseGroup group(list);
    EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
    EXPECT_EQ(group.update(), FunctionResult::SUCCESS);
  }
}

// Member b reports FAIL from both upload and update; the group still reports SUCCESS and still
// reaches c.
TEST_F(EndEffectorGroupTest, RunsEveryMemberInOrderPastAFailure) {
  auto list = std::make_shared<EndEffectorList>(EndEffectorList{make("a"), make("b"), make("c")});
  std::static_pointer_cast<RecordingEndEffector>((*list)[1])->result_override = FunctionResult::FAIL;
  EndEffectorBaseGroup group(list);

  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(*journal, (std::vector<std::string>{"a.upload", "b.upload", "c.upload"}));
  journal->clear();
  EXPECT_EQ(group.update(), FunctionResult::SUCCESS);
  EXPECT_EQ(std::count_if(journal->begin(), journal->end(), [](const auto& s) { return s.ends_with(".update"); }), 3);
  // Each member writes three entries per update, so a takes indices 0 to 2 and b.update sits at 3:
  // every member finishes its update before the next one starts.
  EXPECT_EQ(journal->at(3), "b.update");
}

// The group shares the caller's list rather than a copy, so a member pushed after construction is
// still reached.
TEST_F(EndEffectorGroupTest, UsesTheListItWasGiven) {
  auto list = std::make_shared<EndEffectorList>(EndEffectorList{make("a")});
  EndEffectorBaseGroup group(list);
  list->push_back(make("late"));
  group.upload();
  EXPECT_EQ(*journal, (std::vector<std::string>{"a.upload", "late.upload"}));
}

TEST_F(EndEffectorGroupTest, PlainMembersStayAtZero) {
  auto plain = std::make_shared<EndEffectorBase>();
  EndEffectorBaseGroup group(std::make_shared<EndEffectorList>(EndEffectorList{plain}));
  EXPECT_EQ(group.update(), FunctionResult::SUCCESS);
  expect_all_arrays_zero(*plain);
}

}  // namespace
}  // namespace tarvic_core
