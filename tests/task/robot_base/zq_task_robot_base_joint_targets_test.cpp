// The joint, end-effector and homing tasks: the targets and the work space one period of
// each body leaves, from a known joint and actuator state.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/robot_fixture.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
namespace {

// One row per task body: the member function to run once on a RobotBase, then the work space,
// joint mode and four targets every joint must hold afterwards. Current has no column because
// every row expects the starting 4 to survive.
struct JointTargetCase {
  std::string name;
  FunctionResult (RobotBase::*body)();
  RobotWorkSpace work_space;
  JointControlMode mode;
  // Every joint starts with position 7, velocity 1.5, acceleration 2, kinetic 3, current 4.
  double position, velocity, acceleration, kinetic;
};
// Lets gtest report a failing parameter by its row name instead of printing the struct's raw
// bytes.
void PrintTo(const JointTargetCase& c, std::ostream* os) { *os << c.name; }


// Each expected value either equals the constructor's start value (7, 1.5, 2, 3) or shows what the
// body wrote. joint_kinetic zeroes only kinetic, joint_velocity only velocity and joint_position
// only position. pause_motion zeroes velocity and leaves acceleration at 1, and joint_mix zeroes
// all four with mode NONE. Only end_effector_kinetic expects TASK_SPACE; the other end-effector
// rows that write expect JOINT_SPACE.
const JointTargetCase kJointCases[] = {
    {"joint_kinetic", &RobotBase::task_joint_kinetic_control, RobotWorkSpace::JOINT_SPACE, JointControlMode::KINETIC,
     7, 1.5, 2, 0},
    {"joint_velocity", &RobotBase::task_joint_velocity_control, RobotWorkSpace::JOINT_SPACE,
     JointControlMode::VELOCITY, 7, 0, 2, 3},
    {"joint_position", &RobotBase::task_joint_position_control, RobotWorkSpace::JOINT_SPACE,
     JointControlMode::POSITION, 0, 1.5, 2, 3},
    {"joint_mix", &RobotBase::task_joint_mix_control, RobotWorkSpace::JOINT_SPACE, JointControlMode::NONE, 0, 0, 0, 0},
    {"pause_motion", &RobotBase::task_pause_motion, RobotWorkSpace::JOINT_SPACE, JointControlMode::VELOCITY, 7, 0, 1,
     3},
    {"end_effector_kinetic", &RobotBase::task_end_effector_kinetic_control, RobotWorkSpace::TASK_SPACE,
     JointControlMode::KINETIC, 7, 1.5, 2, 0},
    {"end_effector_velocity", &RobotBase::task_end_effector_velocity_control, RobotWorkSpace::JOINT_SPACE,
     JointControlMode::VELOCITY, 7, 0, 2, 3},
    {"end_effector_position", &RobotBase::task_end_effector_position_control, RobotWorkSpace::JOINT_SPACE,
     JointControlMode::POSITION, 0, 1.5, 2, 3},
    // Writes nothing: the work space and targets stay as they were.
    {"end_effector_mix", &RobotBase::task_end_effector_mix_control, RobotWorkSpace::ACTUATOR_SPACE,
     JointControlMode::PD, 7, 1.5, 2, 3},
};

class JointTargets : public ::testing::TestWithParam<JointTargetCase> {
 protected:
  // Starts every joint in PD with non-zero targets and the robot in ACTUATOR_SPACE. Any field a
  // body writes then differs from its start value, and a row expecting the start value proves the
  // body left that field alone.
  JointTargets() {
    fixture.robot->work_space = RobotWorkSpace::ACTUATOR_SPACE;
    for (auto& joint : fixture.robot->joints) {
      joint->target_control_mode = JointControlMode::PD;
      joint->target_position = 7;
      joint->target_velocity = 1.5;
      joint->target_acceleration = 2;
      joint->target_kinetic = 3;
      joint->target_current = 4;
    }
  }
  // gtest builds a new fixture object for each test and each row, so no row sees what an earlier
  // body wrote.
  RobotUnderTest<RobotBase> fixture{2, 2};
};

// Runs the row's body once and compares every joint in the list, not just the first, with the row.
TEST_P(JointTargets, OnePeriodLeavesTheListedTargets) {
  const auto& param = GetParam();
  RobotBase& robot = *fixture.robot;
  // Calls the stored member-function pointer on this robot; the parentheses are needed because the
  // call operator binds tighter than .*.
  EXPECT_EQ((robot.*param.body)(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.work_space, param.work_space);
  for (const auto& joint : robot.joints) {
    EXPECT_EQ(joint->target_control_mode, param.mode);
    EXPECT_DOUBLE_EQ(joint->target_position, param.position);
    EXPECT_DOUBLE_EQ(joint->target_velocity, param.velocity);
    EXPECT_DOUBLE_EQ(joint->target_acceleration, param.acceleration);
    EXPECT_DOUBLE_EQ(joint->target_kinetic, param.kinetic);
    EXPECT_DOUBLE_EQ(joint->target_current, 4);
  }
  // No joint task touches the actuators' own targets.
  EXPECT_EQ(fixture.motors[0]->target_control_mode, ActuatorControlMode::NONE);
}

// Uses a second robot built with no arguments instead of the fixture's, and checks only the result
// and the work space, not any joint.
TEST_P(JointTargets, WithoutJointsOnlyTheWorkSpaceChanges) {
  RobotUnderTest<RobotBase> empty;
  empty.robot->work_space = RobotWorkSpace::ACTUATOR_SPACE;
  // The ->* operator needs a raw pointer, hence the .get() on the robot handle.
  EXPECT_EQ((empty.robot.get()->*GetParam().body)(), FunctionResult::SUCCESS);
  EXPECT_EQ(empty.robot->work_space, GetParam().work_space);
}

// The lambda names each instantiated test after its row, so row names must stay unique and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Tasks, JointTargets, ::testing::ValuesIn(kJointCases),
                         [](const auto& info) { return info.param.name; });

// The first call sizes the model's output list. The second call replaces the values written into
// it with zeros instead of copying them to the joints, so joint 1 ends at 0, not 6.
TEST(JointTaskModels, ValuesPlacedInTheOutputListsNeverReachTheJoints) {
  RobotUnderTest<RobotBase> fixture(2, 2);
  RobotBase& robot = *fixture.robot;
  robot.task_joint_position_control();
  robot.algorithm_joint_position_control_data_model->output_joint_position = {5.0, 6.0};
  robot.task_joint_position_control();
  EXPECT_EQ(robot.algorithm_joint_position_control_data_model->output_joint_position,
            (std::vector<double>{0.0, 0.0}));
  EXPECT_DOUBLE_EQ(robot.joints[1]->target_position, 0.0);
}

// number_of_joint says 3 while the list holds one joint. Each body must still return SUCCESS, and
// the end-effector position output is sized from the count, giving 3 entries.
TEST(JointTaskModels, ACountBeyondTheJointListIsNotReadPastItsEnd) {
  RobotUnderTest<RobotBase> fixture(1, 1);
  RobotBase& robot = *fixture.robot;
  robot.number_of_joint = 3;  // a robot whose count and list disagree
  for (auto body : {&RobotBase::task_joint_kinetic_control, &RobotBase::task_joint_mix_control,
                    &RobotBase::task_end_effector_position_control}) {
    EXPECT_EQ((robot.*body)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(robot.algorithm_end_effector_position_control_data_model->output_joint_position.size(), 3u);
}

// The opposite mismatch: count 1 with three joints. pause_motion still sets VELOCITY on all three,
// so it walks the list rather than the count.
TEST(JointTaskModels, PauseMotionCommandsEveryJointOfTheList) {
  RobotUnderTest<RobotBase> fixture(3, 3);
  fixture.robot->number_of_joint = 1;
  fixture.robot->task_pause_motion();
  for (const auto& joint : fixture.robot->joints) EXPECT_EQ(joint->target_control_mode, JointControlMode::VELOCITY);
}

// A homing command, the actuator mode it must leave on every motor, and the in-process flag it
// must leave on the robot.
struct HomingCase {
  std::string name;
  TaskMenuRobotBase task;
  ActuatorControlMode mode;
  FlagState in_process;
};
void PrintTo(const HomingCase& c, std::ostream* os) { *os << c.name; }


class HomingTargets : public ::testing::TestWithParam<HomingCase> {};

// Drives the whole control system for ten periods after one command, then checks the robot and
// every motor.
TEST_P(HomingTargets, EveryPeriodEveryActuatorGetsTheModeAndZeroTargets) {
  const auto& param = GetParam();
  RobotUnderTest<RobotBase> fixture(3);
  ControlSystem control(fixture.holder);
  control.robot_control_loop_init(0.0025);
  for (auto& motor : fixture.motors) {
    motor->set_target_position(1);
    motor->set_target_velocity(1);
    motor->set_target_kinetic(1);
    motor->set_target_current(1);
    // Acceleration gets 2.0 while the other targets get 1, so the checks below can tell the zeroed
    // targets from the one left untouched.
    motor->set_target_acceleration(2.0);
  }
  fixture.robot->set_task_command(param.task);
  // The per-motor download count checked below must equal this number of periods, one download per
  // period.
  for (int period = 0; period < 10; ++period) control.robot_control_loop_run();

  EXPECT_EQ(fixture.robot->task_execute, TaskKey(param.task));  // it never ends by itself
  // The command was consumed by the first period's switch.
  EXPECT_FALSE(fixture.robot->task_command.has_value());
  EXPECT_EQ(fixture.robot->flag_task_in_process, param.in_process);
  EXPECT_EQ(fixture.robot->work_space, RobotWorkSpace::ACTUATOR_SPACE);
  for (std::size_t i = 0; i < fixture.motors.size(); ++i) {
    const auto& motor = *fixture.motors[i];
    EXPECT_EQ(motor.target_control_mode, param.mode);
    EXPECT_DOUBLE_EQ(motor.target_position, 0);
    EXPECT_DOUBLE_EQ(motor.target_velocity, 0);
    EXPECT_DOUBLE_EQ(motor.target_kinetic, 0);
    EXPECT_DOUBLE_EQ(motor.target_current, 0);
    EXPECT_DOUBLE_EQ(motor.target_acceleration, 2.0);
    EXPECT_EQ(fixture.downloads(i), 10);
  }
}

// find_home expects the in-process flag SET after ten periods, and set_home expects CLEAR.
INSTANTIATE_TEST_SUITE_P(Tasks, HomingTargets,
                         ::testing::Values(HomingCase{"find_home", TaskMenuRobotBase::TASK_FIND_HOME,
                                                      ActuatorControlMode::FIND_HOME, FlagState::SET},
                                           HomingCase{"set_home", TaskMenuRobotBase::TASK_SET_HOME,
                                                      ActuatorControlMode::SET_HOME, FlagState::CLEAR}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarvic_core
