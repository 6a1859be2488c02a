// The joint group: one batched read before the joints convert, one batched send after
// every joint has written its motor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "joint_test_support.hpp"
#include "support/captured_log.hpp"

namespace tarvic_core {
namespace {

// An actuator group that, like a batched driver, reads its members on upload and notes
// what their targets were when it was asked to send.
class MemberReadingGroup : public RecordingActuatorGroup {
 public:
  using RecordingActuatorGroup::RecordingActuatorGroup;
  // Sets every member's measured position to 4.0 before the recorded upload, as a device read
  // would. The cast assumes each member is an ActuatorMotor.
  FunctionResult upload(const LifecycleOptions& options) override {
    for (auto& member : actuators) std::static_pointer_cast<ActuatorMotor>(member)->measured_position = 4.0;
    return RecordingActuatorGroup::upload(options);
  }
  // Records each member's target_position at the moment of sending, in list order, so a test sees
  // what the joints wrote before the batch went out.
  FunctionResult download(const LifecycleOptions& options) override {
    for (auto& member : actuators) {
      sent_positions.push_back(std::static_pointer_cast<ActuatorMotor>(member)->target_position);
    }
    return RecordingActuatorGroup::download(options);
  }
  std::vector<double> sent_positions;
};

class JointGroupTest : public testing::Test {
 protected:
  // first halves positions on the way up (ratio 2); second only flips their sign.
  JointOverMotor first{JointArgs{.kinematic_reduction_ratio = 2.0}};
  JointOverMotor second{JointArgs{.direction = -1.0}};
  std::shared_ptr<MemberReadingGroup> actuator_group =
      std::make_shared<MemberReadingGroup>(ActuatorList{first.motor, second.motor});
  // Shared with the group, which keeps using this same list.
  std::shared_ptr<JointList> joints = std::make_shared<JointList>(JointList{first.joint, second.joint});
  JointGroup group{joints, actuator_group};
};

// The batch reads 4.0 into both motors. first gives 4 / 2 = 2.0 and second gives -4.0, and neither
// joint reads its own motor.
TEST_F(JointGroupTest, UploadReadsTheBatchThenConvertsEveryJoint) {
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"upload"}));
  EXPECT_EQ(first.joint->measured_position, 2.0);
  EXPECT_EQ(second.joint->measured_position, -4.0);
  EXPECT_TRUE(first.motor->calls.empty());  // no single-motor reads
}

// update converts what the motor already holds, 6.0 / 2 = 3.0, with no call to the batch or the
// motor.
TEST_F(JointGroupTest, UpdateConvertsWithoutDeviceTraffic) {
  first.motor->measured_position = 6.0;
  EXPECT_EQ(group.update(), FunctionResult::SUCCESS);
  EXPECT_EQ(first.joint->measured_position, 3.0);
  EXPECT_TRUE(actuator_group->calls.empty());
  EXPECT_TRUE(first.motor->calls.empty());
}

// Both joints write their motors before the single send: 1.5 * 2 = 3.0 and 0.5 * -1 = -0.5,
// captured in that order.
TEST_F(JointGroupTest, DownloadWritesEveryMotorBeforeTheOneSend) {
  first.joint->set_target_position_control(1.5);
  second.joint->set_target_position_control(0.5);
  EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"download"}));
  EXPECT_EQ(actuator_group->sent_positions, (std::vector<double>{3.0, -0.5}));
  EXPECT_EQ(first.motor->target_control_mode, ActuatorControlMode::POSITION);
  for (const auto* motor : {first.motor.get(), second.motor.get()}) {
    EXPECT_EQ(std::count(motor->calls.begin(), motor->calls.end(), "download"), 0);
  }
}

// flash only writes the motors. Sending the batch by hand afterwards leaves the same velocity as
// group.download, and the two sends capture four positions.
TEST_F(JointGroupTest, FlashThenTheGroupsOwnSendEqualsADownload) {
  first.joint->set_target_velocity_control(1.0);
  group.flash();
  EXPECT_TRUE(actuator_group->calls.empty());
  actuator_group->download({});
  const double flashed = first.motor->target_velocity;

  // Cleared so that the value from the second write shows.
  first.motor->target_velocity = 0.0;
  group.download();
  EXPECT_EQ(first.motor->target_velocity, flashed);
  EXPECT_EQ(actuator_group->sent_positions.size(), 4U);
}

TEST_F(JointGroupTest, AJointListedTwiceRunsTwice) {
  joints->push_back(first.joint);  // the group uses the list it was given
  // The duplicate entry makes the joint write its motor twice, yet the batch is sent once.
  group.download();
  EXPECT_EQ(std::count(first.motor->calls.begin(), first.motor->calls.end(), "set_target_control_pid"), 2);
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"download"}));
}

// With the first joint's motor gone and the batch failing, every operation still returns SUCCESS.
// The second joint still writes 1.0 reversed to -1.0, and only upload and download reach the
// batch.
TEST_F(JointGroupTest, FailuresBelowDoNotStopThePass) {
  first.joint->actuator.reset();
  CapturedLog log;  // the joint without a motor reports each of its steps
  actuator_group->result = FunctionResult::FAIL;
  second.joint->set_target_position(1.0);
  for (auto operation : {&JointGroup::upload, &JointGroup::update, &JointGroup::download, &JointGroup::flash}) {
    EXPECT_EQ((group.*operation)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(second.motor->target_position, -1.0);
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"upload", "download"}));
  EXPECT_FALSE(log.entries().empty());
}

class JointGroupWithoutJointsTest : public testing::TestWithParam<bool> {};

// No joint list, or an empty one: nothing to convert, but the batch still moves.
TEST_P(JointGroupWithoutJointsTest, StillReadsAndSendsTheBatchOnce) {
  auto actuator_group = std::make_shared<RecordingActuatorGroup>();
  // true passes an empty list, false a null pointer.
  JointGroup group(GetParam() ? std::make_shared<JointList>() : nullptr, actuator_group);
  for (auto operation : {&JointGroup::upload, &JointGroup::update, &JointGroup::download, &JointGroup::flash}) {
    EXPECT_EQ((group.*operation)(), FunctionResult::SUCCESS);
  }
  // update and flash never reach the batch; upload and download reach it once each.
  EXPECT_EQ(actuator_group->calls, (std::vector<std::string>{"upload", "download"}));
}

INSTANTIATE_TEST_SUITE_P(AbsentOrEmpty, JointGroupWithoutJointsTest, testing::Bool());

TEST(JointGroupNoActuatorGroupTest, JointsStillRunWithoutABatchToSend) {
  JointOverMotor f;
  JointGroup group(std::make_shared<JointList>(JointList{f.joint}));
  f.joint->set_target_position(2.0);
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
  EXPECT_EQ(f.motor->target_position, 2.0);
}

}  // namespace
}  // namespace tarvic_core
