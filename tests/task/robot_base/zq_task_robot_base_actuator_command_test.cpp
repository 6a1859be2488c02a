// The six actuator command tasks: the three-period handshake as the control loop runs it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/robot_fixture.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
namespace {

// One task's row: its menu entry, the mode it writes to each motor, whether it zeroes the four
// targets, the in-process flag while it runs, and the data model whose stage the test follows.
struct HandshakeCase {
  std::string name;
  TaskMenuRobotBase task;
  ActuatorControlMode command;
  bool zeroes_targets;
  FlagState in_process;  // flag_task_in_process while the task runs
  std::function<AlgorithmRobotBaseDataModel&(RobotBase&)> model;
};
// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }


// Only the first three zero the targets, and only servo_zero runs with the in-process flag SET.
const HandshakeCase kCases[] = {
    {"clear_fault", TaskMenuRobotBase::TASK_CLEAR_FAULT, ActuatorControlMode::CLEAR_FAULT, true, FlagState::CLEAR,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_clear_fault_data_model; }},
    {"servo_on", TaskMenuRobotBase::TASK_SERVO_ON, ActuatorControlMode::SERVO_ON, true, FlagState::CLEAR,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_servo_on_data_model; }},
    {"servo_off", TaskMenuRobotBase::TASK_SERVO_OFF, ActuatorControlMode::SERVO_OFF, true, FlagState::CLEAR,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_servo_off_data_model; }},
    {"set_config", TaskMenuRobotBase::TASK_SET_CONFIG, ActuatorControlMode::SET_CONFIG, false, FlagState::CLEAR,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_set_config_data_model; }},
    {"servo_reboot", TaskMenuRobotBase::TASK_SERVO_REBOOT, ActuatorControlMode::SERVO_REBOOT, false,
     FlagState::CLEAR,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_servo_reboot_data_model; }},
    {"servo_zero", TaskMenuRobotBase::TASK_SERVO_ZERO, ActuatorControlMode::SERVO_ZERO, false, FlagState::SET,
     [](RobotBase& r) -> AlgorithmRobotBaseDataModel& { return *r.algorithm_servo_zero_data_model; }},
};

class ActuatorCommandHandshake : public ::testing::TestWithParam<HandshakeCase> {
 protected:
  // fixture is declared before control, so it is built first and holder exists when control takes
  // it; the loop period is 0.0025 s.
  ActuatorCommandHandshake() : control(fixture.holder) {
    control.robot_control_loop_init(0.0025);
    // Targets that a zeroing task clears and the others leave alone.
    for (auto& motor : fixture.motors) {
      // Distinct non-zero values let expect_targets tell a zeroed target from one left alone.
      motor->set_target_position(1.5);
      motor->set_target_velocity(2.5);
      motor->set_target_kinetic(3.5);
      motor->set_target_current(4.5);
    }
    // The robot rests in the idle task with no work space, as after start-up.
    fixture.robot->set_task_command(TaskMenuRobotBase::TASK_IDLE);
    // One idle period settles the robot; the test then asserts NONE work space and no downloads.
    control.robot_control_loop_run();
  }

  // Targets stay zeroed or untouched in every period checked, so only the mode varies with `mode`.
  void expect_targets(ActuatorControlMode mode, const std::string& when) {
    const bool zeroed = GetParam().zeroes_targets;
    for (auto& motor : fixture.motors) {
      SCOPED_TRACE(when + " " + motor->id);
      EXPECT_EQ(motor->target_control_mode, mode);
      EXPECT_DOUBLE_EQ(motor->target_position, zeroed ? 0.0 : 1.5);
      EXPECT_DOUBLE_EQ(motor->target_velocity, zeroed ? 0.0 : 2.5);
      EXPECT_DOUBLE_EQ(motor->target_kinetic, zeroed ? 0.0 : 3.5);
      EXPECT_DOUBLE_EQ(motor->target_current, zeroed ? 0.0 : 4.5);
    }
  }

  // Two motors, so both download counters can be checked.
  RobotUnderTest<RobotBase> fixture{2};
  ControlSystem control;
};

TEST_P(ActuatorCommandHandshake, CommandsOnePeriodThenHandsBackToIdle) {
  const auto& param = GetParam();
  RobotBase& robot = *fixture.robot;
  AlgorithmRobotBaseDataModel& model = param.model(robot);
  ASSERT_EQ(robot.work_space, RobotWorkSpace::NONE);
  ASSERT_EQ(fixture.downloads(0), 0);

  robot.set_task_command(param.task);

  // Period 1: entered from idle at STAGE_INIT; the command stands in the target layer and
  // the output step downloads it.
  control.robot_control_loop_run();
  // Setting the command and running once hands the task over and consumes task_command.
  EXPECT_EQ(robot.task_execute, TaskKey(param.task));
  EXPECT_EQ(model.stage, AlgorithmStage::STAGE_START);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::ACTUATOR_SPACE);
  expect_targets(param.command, "period 1");
  // Downloads start here and rise by one each period, so period 4 expects 4.
  EXPECT_EQ(fixture.downloads(0), 1);
  EXPECT_EQ(fixture.downloads(1), 1);
  EXPECT_EQ(fixture.motors[0]->command_control_mode, param.command);
  EXPECT_EQ(robot.flag_task_in_process, param.in_process);
  EXPECT_FALSE(robot.task_command.has_value());

  // Period 2: back to NONE; the work space stays as period 1 left it.
  control.robot_control_loop_run();
  EXPECT_EQ(model.stage, AlgorithmStage::STAGE_FINISH);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::ACTUATOR_SPACE);
  expect_targets(ActuatorControlMode::NONE, "period 2");
  EXPECT_EQ(fixture.downloads(0), 2);
  EXPECT_FALSE(robot.task_command.has_value());

  // Period 3: the task commands idle; it still runs this period.
  control.robot_control_loop_run();
  // The idle command waits in task_command this period; the switch to idle happens only on the
  // next run.
  EXPECT_EQ(robot.task_execute, TaskKey(param.task));
  ASSERT_TRUE(robot.task_command.has_value());
  EXPECT_EQ(*robot.task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
  EXPECT_EQ(model.stage, AlgorithmStage::STAGE_FINISH);
  EXPECT_EQ(robot.flag_task_in_process, param.in_process);

  // Period 4: idle runs; nothing more is written, the actuators are still downloaded.
  control.robot_control_loop_run();
  EXPECT_EQ(robot.task_execute, TaskKey(TaskMenuRobotBase::TASK_IDLE));
  EXPECT_FALSE(robot.task_command.has_value());
  EXPECT_EQ(model.stage, AlgorithmStage::STAGE_FINISH);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::ACTUATOR_SPACE);
  expect_targets(ActuatorControlMode::NONE, "period 4");
  EXPECT_EQ(fixture.downloads(0), 4);
  // The flag clears for every case once idle runs, even for servo_zero.
  EXPECT_EQ(robot.flag_task_in_process, FlagState::CLEAR);
}

// After the handshake has reached FINISH, commanding the same task again does not restart it: the
// third period stays at FINISH, writes NONE over the stray POSITION mode, and the idle command
// only follows a period later.
TEST_P(ActuatorCommandHandshake, CommandedAgainLaterWritesNoneOnceMoreWithoutTheCommand) {
  const auto& param = GetParam();
  RobotBase& robot = *fixture.robot;
  robot.set_task_command(param.task);
  control.robot_control_loop_run();  // 1: command
  control.robot_control_loop_run();  // 2: NONE
  fixture.motors[0]->set_target_control_mode(ActuatorControlMode::POSITION);  // a stray write
  robot.set_task_command(param.task);  // seen by period 3's update step
  control.robot_control_loop_run();
  EXPECT_EQ(param.model(robot).stage, AlgorithmStage::STAGE_FINISH);
  EXPECT_EQ(fixture.motors[0]->target_control_mode, ActuatorControlMode::NONE);
  EXPECT_FALSE(robot.task_command.has_value());
  control.robot_control_loop_run();
  ASSERT_TRUE(robot.task_command.has_value());
  EXPECT_EQ(*robot.task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
}

// Each row's name becomes the test-name suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Tasks, ActuatorCommandHandshake, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Calls the task method directly, without the loop. PROCESS_01 is outside this handshake, so the
// first call only resets to INIT, with SUCCESS and no write; the second call, from INIT, writes
// SERVO_ON.
TEST(ActuatorCommandHandshakeStages, AnUnknownStageRestartsTheHandshakeWithoutWriting) {
  RobotUnderTest<RobotBase> fixture(1);
  RobotBase& robot = *fixture.robot;
  robot.algorithm_servo_on_data_model->stage = AlgorithmStage::STAGE_PROCESS_01;
  robot.work_space = RobotWorkSpace::NONE;
  EXPECT_EQ(robot.task_servo_on(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.algorithm_servo_on_data_model->stage, AlgorithmStage::STAGE_INIT);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::NONE);
  EXPECT_EQ(fixture.motors[0]->target_control_mode, ActuatorControlMode::NONE);
  robot.task_servo_on();
  EXPECT_EQ(fixture.motors[0]->target_control_mode, ActuatorControlMode::SERVO_ON);
}

// With a default fixture the stages still advance: period 1 enters actuator space, and period 3
// commands idle.
TEST(ActuatorCommandHandshakeStages, WithoutActuatorsTheStagesStillAdvanceToIdle) {
  RobotUnderTest<RobotBase> fixture;
  ControlSystem control(fixture.holder);
  control.robot_control_loop_init(0.0025);
  fixture.robot->set_task_command(TaskMenuRobotBase::TASK_SERVO_OFF);
  control.robot_control_loop_run();
  EXPECT_EQ(fixture.robot->work_space, RobotWorkSpace::ACTUATOR_SPACE);
  control.robot_control_loop_run();
  control.robot_control_loop_run();
  ASSERT_TRUE(fixture.robot->task_command.has_value());
  EXPECT_EQ(*fixture.robot->task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
}

}  // namespace
}  // namespace tarvic_core
