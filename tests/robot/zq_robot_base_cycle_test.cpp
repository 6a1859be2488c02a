// One control cycle: device uploads and the accessibility bookkeeping, the task command
// under the emergency stop, and the output of the layer that the work space names.
#include "robot/robot_test_support.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::ElementsAre;

// Fixture for the single-cycle tests; calls made by the fakes are recorded in order in calls.
class RobotCycleTest : public RobotFixture {
 protected:
  // A joint with default arguments over the given actuator, so the motor's uploads and downloads
  // appear under the actuator's name.
  std::shared_ptr<JointBase> joint_over(std::shared_ptr<FakeActuator> actuator) {
    JointArgs args;
    args.actuator = std::move(actuator);
    return std::make_shared<JointBase>(args);
  }
};

// Expected order: CAN sensors, IMUs, USB sensors, IO boards, actuators, joint motors, then end
// effectors. Empty slots are skipped and the IO sensor is not read.
TEST_F(RobotCycleTest, TheStateUpdateReadsEveryPresentDeviceInItsOrder) {
  RobotBase robot;
  robot.sensor_can_asus = {make<FakeSensor>("can0"), nullptr};
  robot.sensor_usb_imus = {make<FakeImu>("imu0")};
  robot.sensor_usb_asus = {make<FakeSensor>("usbasu0")};
  robot.sensor_io_ious = {make<FakeSensor>("io0")};  // not read in the cycle
  robot.number_of_sensor_io_iou = 1;
  robot.ioboard_typeas = {make<FakeIOBoard>("board0")};
  auto a0 = make<FakeActuator>("a0");
  a0->answer = FunctionResult::TIMEOUT;  // a failing device stops nothing
  robot.actuators = {a0, nullptr, make<FakeActuator>("a2")};
  // a2 is still uploaded although the count is 1, so the upload walks the whole list.
  robot.number_of_actuator = 1;  // the count limits the bookkeeping, not the uploads
  robot.joints = {joint_over(make<FakeActuator>("j0.motor"))};
  robot.end_effectors = {std::make_shared<FakeEndEffector>("ee0", &calls)};

  EXPECT_EQ(robot.control_loop_update_state(), FunctionResult::SUCCESS);
  EXPECT_THAT(calls, ElementsAre("can0.upload", "imu0.upload", "usbasu0.upload", "board0.upload", "a0.upload",
                                 "a2.upload", "j0.motor.upload", "ee0.update"));
}

// Counter and previous timeout before the state update, and the timeout, accessibility and counter
// expected after it.
struct CanCase {
  double counter;
  double time_out;
  FlagState accessible;
  double counter_after;
};

// Up to 50 the sensor stays accessible with a timeout of 0 and its counter unchanged; above 50 the
// timeout becomes 1, accessibility clears and the counter is clamped to 51, as the 1000 case
// shows.
TEST_F(RobotCycleTest, CanAsuSensorsTimeOutAboveFiftyAndTheCounterIsHeldAtFiftyOne) {
  const std::vector<CanCase> cases = {
      {0, 0, FlagState::SET, 0},
      {50, 0, FlagState::SET, 50},
      {51, 1, FlagState::CLEAR, 51},
      {1000, 1, FlagState::CLEAR, 51},
  };
  RobotBase robot;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    robot.sensor_can_asus.push_back(make<FakeSensor>("can" + std::to_string(i)));
    robot.sensor_can_asu_accessible_check_count.push_back(cases[i].counter);
  }
  robot.sensor_can_asus.push_back(nullptr);  // an absent sensor is judged all the same
  robot.sensor_can_asu_accessible_check_count.push_back(60);
  robot.number_of_sensor_can_asu = static_cast<int>(robot.sensor_can_asus.size());
  // Every timeout starts at 0.5 so the test can see that each one is rewritten to 0 or 1.
  robot.flag_sensor_can_asu_communication_time_out.assign(robot.sensor_can_asus.size(), 0.5);

  robot.control_loop_update_state_sensor();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].counter);
    EXPECT_EQ(robot.flag_sensor_can_asu_communication_time_out[i], cases[i].time_out);
    EXPECT_EQ(robot.sensor_can_asus[i]->flag_accessible, cases[i].accessible);
    EXPECT_EQ(robot.sensor_can_asu_accessible_check_count[i], cases[i].counter_after);
  }
  EXPECT_EQ(robot.flag_sensor_can_asu_communication_time_out.back(), 1);
  // The empty slot with a counter of 60 is judged like a present sensor: it times out and is
  // clamped to 51.
  EXPECT_EQ(robot.sensor_can_asu_accessible_check_count.back(), 51);
}

// The count is 3, but only index 0 has both a counter and a timeout: 70 is above 50 and gives 1,
// and index 1, which has no counter, keeps its 0.
TEST_F(RobotCycleTest, ACanCountLargerThanItsArraysReadsNothingPastTheirEnd) {
  RobotBase robot;
  robot.number_of_sensor_can_asu = 3;
  robot.sensor_can_asu_accessible_check_count = {70};
  robot.flag_sensor_can_asu_communication_time_out = {0, 0};
  EXPECT_EQ(robot.control_loop_update_state_sensor(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.flag_sensor_can_asu_communication_time_out, (std::vector<double>{1, 0}));
}

// Unlike the CAN sensors, an actuator's counter stops at 50: the 51st timed-out cycle leaves it
// there and clears accessibility, and a cycle without timeout resets it to 0 and restores
// accessibility.
TEST_F(RobotCycleTest, AnActuatorIsInaccessibleFromItsFiftyFirstTimedOutCycle) {
  RobotBase robot;
  auto actuator = make<FakeActuator>("a0");
  robot.actuators = {actuator};
  robot.number_of_actuator = 1;
  actuator->flag_timeout = FlagState::SET;
  for (int cycle = 1; cycle <= 50; ++cycle) robot.control_loop_update_state_actuator();
  EXPECT_EQ(actuator->accessible_check_count, 50);
  EXPECT_EQ(actuator->flag_accessible, FlagState::SET);
  robot.control_loop_update_state_actuator();
  EXPECT_EQ(actuator->accessible_check_count, 50);
  EXPECT_EQ(actuator->flag_accessible, FlagState::CLEAR);
  actuator->flag_timeout = FlagState::CLEAR;
  robot.control_loop_update_state_actuator();
  EXPECT_EQ(actuator->accessible_check_count, 0);
  EXPECT_EQ(actuator->flag_accessible, FlagState::SET);
}

// While the stop flag is set, every update forces servo off, even over a command set in between,
// and the cycle never clears the flag itself.
TEST_F(RobotCycleTest, TheEmergencyStopCommandsServoOffEveryCycle) {
  RobotBase robot;
  robot.set_task_command(TaskMenuRobotBase::TASK_JOINT_POSITION_CONTROL);
  robot.control_loop_update_command();
  ASSERT_EQ(robot.task_execute, std::optional<TaskKey>(TaskMenuRobotBase::TASK_JOINT_POSITION_CONTROL));

  robot.flag_emergent_stop = FlagState::SET;
  robot.control_loop_update_command();
  EXPECT_EQ(robot.task_execute, std::optional<TaskKey>(TaskMenuRobotBase::TASK_SERVO_OFF));
  robot.set_task_command(TaskMenuRobotBase::TASK_SERVO_ON);  // a client's command meanwhile
  robot.control_loop_update_command();
  EXPECT_EQ(robot.task_execute, std::optional<TaskKey>(TaskMenuRobotBase::TASK_SERVO_OFF));
  EXPECT_EQ(robot.flag_emergent_stop, FlagState::SET);

  robot.flag_emergent_stop = FlagState::CLEAR;
  robot.control_loop_update_command();  // the first cycle after the stop ends the forcing
  robot.set_task_command(TaskMenuRobotBase::TASK_SERVO_ON);
  // Only the command issued after the releasing cycle is executed.
  robot.control_loop_update_command();
  EXPECT_EQ(robot.task_execute, std::optional<TaskKey>(TaskMenuRobotBase::TASK_SERVO_ON));
}

// The overridden body counts its cycles, picks joint space and reports failure, so the test can
// see what the algorithm does with a failing task.
class CountingRobot : public RobotBase {
 public:
  FunctionResult task_joint_velocity_control() override {
    ++cycles;
    work_space = RobotWorkSpace::JOINT_SPACE;
    return FunctionResult::FAIL;
  }
  int cycles = 0;
};

TEST_F(RobotCycleTest, TheAlgorithmRunsOneCycleOfTheRunningTaskWhateverItReturns) {
  CountingRobot robot;
  robot.set_task_command(TaskMenuRobotBase::TASK_JOINT_VELOCITY_CONTROL);
  robot.control_loop_update_command();
  // The algorithm reports success although the body fails, and the task stays in process after two
  // cycles.
  EXPECT_EQ(robot.control_loop_algorithm(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.control_loop_algorithm(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.cycles, 2);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::JOINT_SPACE);
  EXPECT_EQ(robot.flag_task_in_process, FlagState::SET);
}

// Work space before the output, the downloads expected in order, and the work space expected
// afterwards.
struct OutputCase {
  const char* name;
  RobotWorkSpace work_space;
  std::vector<std::string> sent;
  RobotWorkSpace after;
};

class RobotOutputTest : public RobotCycleTest, public ::testing::WithParamInterface<OutputCase> {};

// IO boards are always sent first. Actuator space downloads every present actuator, including the
// timed-out one; joint and task space download the joint motors; NONE sends only the boards.
TEST_P(RobotOutputTest, TheIOBoardsAndTheNamedLayerAreSent) {
  const OutputCase& c = GetParam();
  RobotBase robot;
  robot.ioboard_typeas = {make<FakeIOBoard>("board0"), nullptr};
  auto a0 = make<FakeActuator>("a0");
  a0->answer = FunctionResult::TIMEOUT;
  robot.actuators = {a0, nullptr, make<FakeActuator>("a2")};
  robot.joints = {joint_over(make<FakeActuator>("j0.motor")), nullptr};
  robot.work_space = c.work_space;
  EXPECT_EQ(robot.control_loop_output(), FunctionResult::SUCCESS);
  EXPECT_EQ(calls, c.sent);
  EXPECT_EQ(robot.work_space, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    WorkSpaces, RobotOutputTest,
    ::testing::Values(
        OutputCase{"actuator", RobotWorkSpace::ACTUATOR_SPACE, {"board0.download", "a0.download", "a2.download"},
                   RobotWorkSpace::ACTUATOR_SPACE},
        OutputCase{"joint", RobotWorkSpace::JOINT_SPACE, {"board0.download", "j0.motor.download"},
                   RobotWorkSpace::JOINT_SPACE},
        OutputCase{"task", RobotWorkSpace::TASK_SPACE, {"board0.download", "j0.motor.download"},
                   RobotWorkSpace::TASK_SPACE},
        OutputCase{"none", RobotWorkSpace::NONE, {"board0.download"}, RobotWorkSpace::NONE},
        OutputCase{"no_member", static_cast<RobotWorkSpace>(7), {"board0.download"}, RobotWorkSpace::NONE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvic_core::robot_test
