// Task selection and assignment from keyboard and gamepad, the task-state step and the
// joint output of the simulator robot.
#include <gtest/gtest.h>

#include "webots/webots_robot_fixture.hpp"

namespace tarvic_core {
namespace {

using testing_support::printed_lines;
using testing_support::WebotsRobotFixture;
using wc = webots_controller::WorldCommand;

constexpr auto IDLE = WebotsRobotTask::IDLE;
const WebotsRobotTask OTHER = static_cast<WebotsRobotTask>(1);  // a controller's own task
// These are the exact lines printed when an IDLE entry is selected or assigned, including the
// double space after the equals sign. Entries such as OTHER print no line.
const std::string kSelectedIdle = "task_selected =  WebotsRobotTask.IDLE";
const std::string kAssignedIdle = "task_assigned =  WebotsRobotTask.IDLE";

// This fixture has two joints and the default task list, which has one entry, as the out-of-range
// error reports. The default-list tests show that entry printing as IDLE.
class WebotsRobotInput : public WebotsRobotFixture {
 protected:
  void SetUp() override { build({.joints = 2}); }

  // One keyboard step with `keys` held.
  std::vector<std::string> key_step(std::vector<WebotsInputKey> keys, FunctionResult expected = FunctionResult::SUCCESS) {
    // The backend keeps these keys held until the next hold call, so each step passes the whole
    // set. An empty set releases every key.
    backend->hold(std::move(keys));
    return printed_lines([&] { EXPECT_EQ(robot->control_loop_update_keyboard_state(), expected); });
  }
  // One gamepad step with `buttons` pressed and the trigger axes as given.
  std::vector<std::string> pad_step(std::vector<int> buttons, double axis_l2 = -1.0, double axis_r2 = -1.0,
                                    FunctionResult expected = FunctionResult::SUCCESS) {
    pad->buttons.clear();
    // Buttons are cleared first, so a button counts as pressed only in steps that list it.
    for (int b : buttons) pad->buttons[b] = 1;
    // Axes 2 and 5 feed the L2 and R2 values. -1.0 leaves the trigger unpressed, because only
    // values above zero count as pressed.
    pad->axes[2] = axis_l2;
    pad->axes[5] = axis_r2;
    return printed_lines([&] { EXPECT_EQ(robot->control_loop_update_joystick_state(), expected); });
  }
  static constexpr int kL1 = 4;
  static constexpr int kLogo = 8;  // XBOX numbering
};

TEST_F(WebotsRobotInput, KeyboardFieldsFollowTheReader) {
  // These keys only fill their fields. None of them moves the selection, which stays at 0.
  key_step({WebotsInputKey::LEFT, WebotsInputKey::W, WebotsInputKey::D, WebotsInputKey::RETURN});
  EXPECT_EQ(robot->keyboard_left_value, 1);
  EXPECT_EQ(robot->keyboard_right_value, 0);
  EXPECT_EQ(robot->keyboard_return_value, 1);
  EXPECT_EQ(robot->keyboard_w_value, 1);
  EXPECT_EQ(robot->keyboard_a_value, 0);
  EXPECT_EQ(robot->keyboard_d_value, 1);
  EXPECT_EQ(robot->task_selected, 0);
}

TEST_F(WebotsRobotInput, WithIdleOnlyEveryPressEdgeReselectsIdle) {
  // With a one-entry list, each up, down or L1 press wraps back to index 0 and still prints the
  // selection line.
  EXPECT_EQ(key_step({WebotsInputKey::UP}), std::vector<std::string>{kSelectedIdle});
  EXPECT_EQ(key_step({WebotsInputKey::DOWN}), std::vector<std::string>{kSelectedIdle});
  EXPECT_EQ(pad_step({kL1}), std::vector<std::string>{kSelectedIdle});
  EXPECT_EQ(robot->task_selected, 0);
}

TEST_F(WebotsRobotInput, SelectionWrapsAroundTheTaskList) {
  robot->tasks = {IDLE, OTHER, OTHER};
  struct Case {
    const char* name;
    int start;
    WebotsInputKey key;  // SPACE stands for L1 on the gamepad here
    int expected;
  };
  const std::vector<Case> cases{{"down from the end", 2, WebotsInputKey::DOWN, 0},
                                {"up from the start", 0, WebotsInputKey::UP, 2},
                                {"down in the middle", 0, WebotsInputKey::DOWN, 1},
                                {"L1 from the end", 2, WebotsInputKey::SPACE, 0},
                                {"L1 in the middle", 1, WebotsInputKey::SPACE, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own index. The empty step after each press releases it, so the
    // next case's press is a fresh edge.
    robot->set_task_select(c.start);
    if (c.key == WebotsInputKey::SPACE) {
      pad_step({kL1});
      pad_step({});
    } else {
      key_step({c.key});
      key_step({});
    }
    EXPECT_EQ(robot->task_selected, c.expected);
  }
}

TEST_F(WebotsRobotInput, HeldKeyStepsOnceAndAgainAfterRelease) {
  robot->tasks = {IDLE, IDLE, IDLE};
  int lines = 0;
  // Only the press edge steps the selection. Ten steps holding DOWN print one line and move 0 to
  // 1, and after a release DOWN steps again, from 1 to 2.
  for (int i = 0; i < 10; ++i) lines += static_cast<int>(key_step({WebotsInputKey::DOWN}).size());
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(robot->task_selected, 1);
  key_step({});
  key_step({WebotsInputKey::DOWN});
  EXPECT_EQ(robot->task_selected, 2);
}

TEST_F(WebotsRobotInput, UpAndDownInOneStepCancelOutWithTwoLines) {
  robot->tasks = {IDLE, IDLE, IDLE};
  robot->set_task_select(1);
  // Both keys step in the same call, and each step prints because every entry is IDLE. One step up
  // and one step down leave the selection at 1.
  EXPECT_EQ(key_step({WebotsInputKey::UP, WebotsInputKey::DOWN}), (std::vector<std::string>{kSelectedIdle, kSelectedIdle}));
  EXPECT_EQ(robot->task_selected, 1);
}

TEST_F(WebotsRobotInput, ArrowAndSpaceInOneStepAssignTheNewSelection) {
  robot->tasks = {IDLE, OTHER, IDLE};
  // UP wraps 0 to 2, and SPACE in the same step assigns that new selection, not the old 0.
  EXPECT_EQ(key_step({WebotsInputKey::UP, WebotsInputKey::SPACE}), (std::vector<std::string>{kSelectedIdle, kAssignedIdle}));
  EXPECT_EQ(robot->task_selected, 2);
  EXPECT_EQ(robot->task_assigned, 2);
  EXPECT_EQ(robot->task_assigned_last, 0);  // operator assignments leave it alone
  // L1 and L2 together on the gamepad: 2 -> 0, assigned.
  EXPECT_EQ(pad_step({kL1}, 0.8), (std::vector<std::string>{kSelectedIdle, kAssignedIdle}));
  EXPECT_EQ(robot->task_assigned, 0);
}

TEST_F(WebotsRobotInput, ReassigningTheSameTaskStillPrints) {
  // SPACE assigns index 0 again although it is already assigned, and the line is printed anyway.
  EXPECT_EQ(key_step({WebotsInputKey::SPACE}), std::vector<std::string>{kAssignedIdle});
  EXPECT_EQ(robot->task_assigned_last, 0);
}

TEST_F(WebotsRobotInput, SetTaskAssignedMovesTheAssignmentIntoLast) {
  robot->tasks = {IDLE, OTHER, OTHER};
  robot->set_task_select(1);
  key_step({WebotsInputKey::SPACE});
  // Unlike keyboard assignment, the setter copies the previous assignment, 1, into
  // task_assigned_last before storing 2.
  robot->set_task_assigned(2);
  EXPECT_EQ(robot->task_assigned_last, 1);
  EXPECT_EQ(robot->task_assigned, 2);
}

TEST_F(WebotsRobotInput, EntriesOfAnotherEnumerationPrintNothing) {
  robot->tasks = {IDLE, OTHER};
  // DOWN moves to OTHER at index 1, whose selection prints no line.
  EXPECT_TRUE(key_step({WebotsInputKey::DOWN}).empty());
  EXPECT_EQ(robot->task_selected, 1);
}

TEST_F(WebotsRobotInput, XboxTriggerButtonsComeFromTheAxesAboveZero) {
  struct Case {
    double axis;
    int button;
  };
  for (const auto& c : std::vector<Case>{{-1.0, 0}, {0.0, 0}, {1e-12, 1}, {0.5, 1}, {1.0, 1}}) {
    SCOPED_TRACE(c.axis);
    // The trigger buttons follow only the axes: 1 exactly when the axis is above zero, so 0.0
    // gives 0 and 1e-12 gives 1. Pressing buttons 6 and 7 does not set them. The raw axis is
    // stored unchanged.
    pad_step({6, 7}, c.axis, c.axis);  // buttons 6 and 7 are share and option on XBOX
    EXPECT_EQ(robot->joystick_button_L2_value, c.button);
    EXPECT_EQ(robot->joystick_button_R2_value, c.button);
    EXPECT_EQ(robot->joystick_axis_L2_value, c.axis);
    // The release step returns both axes to -1.0 before the next case.
    pad_step({});
  }
}

TEST_F(WebotsRobotInput, GamepadFieldsFollowTheReader) {
  // Axes 0 and 1 feed the left stick, and axes 3 and 4 feed the right stick. Hat 0 gives
  // left-right -1 and up-down 1.
  pad->axes = {{0, 0.25}, {1, -0.5}, {3, 0.75}, {4, 1.0}};
  pad->hats[0] = {-1, 1};
  // Button 0 reads as cross, 3 as triangle and 9 as the left stick press.
  pad->buttons = {{0, 1}, {3, 1}, {9, 1}};
  printed_lines([&] { robot->control_loop_update_joystick_state(); });
  EXPECT_EQ(robot->joystick_button_cross_value, 1);
  EXPECT_EQ(robot->joystick_button_triangle_value, 1);
  EXPECT_EQ(robot->joystick_button_square_value, 0);
  EXPECT_EQ(robot->joystick_button_axis_left_value, 1);
  EXPECT_EQ(robot->joystick_axis_left_value, (WebotsStickValue{0.25, -0.5}));
  EXPECT_EQ(robot->joystick_axis_right_value, (WebotsStickValue{0.75, 1.0}));
  EXPECT_EQ(robot->joystick_hat_left_right_value, -1);
  EXPECT_EQ(robot->joystick_hat_up_down_value, 1);
}

// The logo reset is level-triggered: while the button stays held, every step resets again. Each
// time it prints two lines, sends setPosition 0 and setVelocity 0 to each motor in joint order,
// and returns the selection and assignment to 0.
TEST_F(WebotsRobotInput, LogoResetIsLevelTriggered) {
  robot->tasks = {IDLE, OTHER};
  robot->set_task_select(1);
  robot->set_task_assigned(1);
  std::vector<std::string> all;
  for (int i = 0; i < 3; ++i) {
    auto lines = pad_step({kLogo});
    all.insert(all.end(), lines.begin(), lines.end());
  }
  std::vector<std::string> expected;
  std::vector<wc> commands;
  for (int i = 0; i < 3; ++i) {
    expected.insert(expected.end(), {"Info: Reset robot", "RobotKPZ1 controller terminated."});
    commands.insert(commands.end(),
                    {{"j0", "setPosition", 0}, {"j0", "setVelocity", 0}, {"j1", "setPosition", 0}, {"j1", "setVelocity", 0}});
  }
  EXPECT_EQ(all, expected);
  EXPECT_EQ(world->commands(), commands);
  EXPECT_EQ(robot->task_selected, 0);
  EXPECT_EQ(robot->task_assigned, 0);
  EXPECT_EQ(robot->task_assigned_last, 0);  // left alone: it was 0 before set_task_assigned(1)
}

TEST_F(WebotsRobotInput, AssignAndResetInOneStep) {
  robot->tasks = {IDLE, OTHER};
  robot->set_task_select(1);
  // A full L2 and the logo in one step: selection 1 is assigned first, printing nothing because it
  // is OTHER, and then the reset returns everything to 0. The step still stores this press as the
  // last L2 value.
  auto lines = pad_step({kLogo}, 1.0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Info: Reset robot", "RobotKPZ1 controller terminated."}));
  EXPECT_EQ(robot->task_assigned, 0);  // assigned (no line: another enumeration), then reset
  EXPECT_EQ(robot->joystick_button_L2_value_last, 1);
}

TEST_F(WebotsRobotInput, ResetWithoutMotorsOnlyPrints) {
  // Building again replaces the world and the robot. With no joints, the reset has no motor to
  // command.
  build({.joints = 0});
  robot->set_task_assigned(0);
  EXPECT_EQ(pad_step({kLogo}), (std::vector<std::string>{"Info: Reset robot", "RobotKPZ1 controller terminated."}));
  EXPECT_TRUE(world->commands().empty());
}

TEST_F(WebotsRobotInput, IndexesOutsideTheTasksFailTheStepThatPrints) {
  // The default list has one entry, so index 7 is out of range. Printing the selection fails with
  // a message that names the index and the entry count.
  robot->set_task_select(7);
  auto lines = printed_lines(
      [&] { EXPECT_EQ(robot->control_loop_update_joystick_state_print_selected_task(), FunctionResult::FAIL); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Error: control_loop_update_joystick_state_print_selected_task: task index 7 outside tasks (1 entries)"}));
  // Assigning an out-of-range selection fails in the print and stops the step there.
  pad_step({}, 1.0, -1.0, FunctionResult::FAIL);
  EXPECT_EQ(robot->task_assigned, 7);
  EXPECT_EQ(robot->joystick_button_L2_value_last, 0);
  // The next stepping brings the selection back into the list.
  key_step({WebotsInputKey::DOWN});
  EXPECT_EQ(robot->task_selected, 0);
  // A negative index is rejected as well.
  robot->set_task_select(-1);
  printed_lines([&] { EXPECT_EQ(robot->control_loop_update_joystick_state_print_selected_task(), FunctionResult::FAIL); });
}

TEST_F(WebotsRobotInput, EmptyTaskListFailsInsteadOfIndexing) {
  robot->tasks.clear();
  // With no tasks, stepping the selection, the task-state step, the algorithm and the output each
  // return FAIL.
  key_step({WebotsInputKey::DOWN}, FunctionResult::FAIL);
  printed_lines([&] {
    EXPECT_EQ(robot->control_loop_update_task_state(), FunctionResult::FAIL);
    EXPECT_EQ(robot->control_loop_algorithm(), FunctionResult::FAIL);
    EXPECT_EQ(robot->control_loop_output(), FunctionResult::FAIL);
  });
}

// ---- task state and joint output ---------------------------------------------------------

class WebotsRobotOutput : public WebotsRobotFixture {
 protected:
  void SetUp() override {
    // Both joints start torque-controlled and neither is position-controlled. With kp (100, 10),
    // kd (2, 1), targets (0.75, 0.1), positions (0.5, 0) and velocities (1.5, 0.5), the raw
    // outputs are 22 and 0.5, and the ±10 limits clip joint 0 to 10.
    build({.joints = 2});
    robot->tasks = {IDLE, OTHER};
    model = std::make_shared<WebotsRobotAlgorithmModel>();
    model->flag_joint_pd_torque_control = {1, 1};
    model->flag_joint_position_control = {0, 0};
    robot->task_algorithm_model = model;
    robot->joint_pd_control_kp = Eigen::Vector2d(100, 10);
    robot->joint_pd_control_kd = Eigen::Vector2d(2, 1);
    robot->joint_pd_control_min = Eigen::Vector2d(-10, -10);
    robot->joint_pd_control_max = Eigen::Vector2d(10, 10);
    robot->joint_pd_control_target = Eigen::Vector2d(0.75, 0.1);
    robot->joint_measured_position_value = Eigen::Vector2d(0.5, 0.0);
    robot->joint_measured_velocity_value = Eigen::Vector2d(1.5, 0.5);
  }
  std::vector<std::string> run(FunctionResult (WebotsRobot::*op)(), FunctionResult expected = FunctionResult::SUCCESS) {
    // The given member function is called through a pointer, and the lines it printed are
    // returned.
    return printed_lines([&] { EXPECT_EQ(((*robot).*op)(), expected); });
  }
  std::shared_ptr<WebotsRobotAlgorithmModel> model;
};

TEST_F(WebotsRobotOutput, PdLawThenClipping) {
  struct Case {
    const char* name;
    double kp, kd, target, position, velocity, min, max, output;
  };
  // Output is kp times (target minus position) minus kd times velocity, then clipped. Here 100 ×
  // 0.25 − 2 × 1.5 = 22, which ±10 clips to 10 and ±30 leaves. 10 × (−1) = −10 clips to −5. With
  // the minimum 3 above the maximum 1, the result 0 comes out as 1, so the maximum wins.
  const std::vector<Case> cases{
      {"clipped at the top", 100, 2, 0.75, 0.5, 1.5, -10, 10, 10.0},
      {"inside the limits", 100, 2, 0.75, 0.5, 1.5, -30, 30, 22.0},
      {"below the minimum", 10, 0, -1.0, 0.0, 0.0, -5, 5, -5.0},
      {"minimum above maximum", 1, 0, 0.0, 0.0, 0.0, 3, 1, 1.0},
  };
  // A direct write of a non-IDLE index sends output down the PD path. With the torque flag set
  // only on joint 0, exactly one command goes out.
  robot->task_assigned = 1;
  model->flag_joint_pd_torque_control = {1, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    robot->joint_pd_control_kp[0] = c.kp;
    robot->joint_pd_control_kd[0] = c.kd;
    robot->joint_pd_control_target[0] = c.target;
    (*robot->joint_measured_position_value)[0] = c.position;
    (*robot->joint_measured_velocity_value)[0] = c.velocity;
    robot->joint_pd_control_min[0] = c.min;
    robot->joint_pd_control_max[0] = c.max;
    world->clear_commands();
    run(&WebotsRobot::control_loop_output);
    EXPECT_DOUBLE_EQ(robot->joint_pd_control_output[0], c.output);
    ASSERT_EQ(world->commands().size(), 1u);
    EXPECT_EQ(world->commands()[0], (wc{"j0", "setTorque", robot->joint_pd_control_output[0]}));
  }
  // Joint 1 gets its output computed although it receives no command: 10 * 0.1 - 0.5.
  EXPECT_DOUBLE_EQ(robot->joint_pd_control_output[1], 0.5);
}

TEST_F(WebotsRobotOutput, IdleSendsNothingAndKeepsTheOutput) {
  robot->joint_pd_control_output = Eigen::Vector2d(3, 4);
  // The assignment from build is IDLE, so no command is sent and the earlier output is kept.
  run(&WebotsRobot::control_loop_output);
  EXPECT_TRUE(world->commands().empty());
  EXPECT_EQ(robot->joint_pd_control_output, Eigen::Vector2d(3, 4));
  // The delay line still advanced to the current target.
  ASSERT_EQ(robot->joint_pd_control_target_buffer.size(), 1u);
  EXPECT_EQ(robot->joint_pd_control_target_buffer[0], robot->joint_pd_control_target);
}

TEST_F(WebotsRobotOutput, PerJointFlagsPickTheCommands) {
  struct Case {
    const char* name;
    std::vector<int> torque, position;
    std::vector<std::string> calls;  // "<joint> <call>"
  };
  // Only the value 1 counts as set. When both flags are on for one joint, setTorque comes before
  // setPosition, and setPosition carries that joint's target.
  const std::vector<Case> cases{
      {"torque on 0, position on 1", {1, 0}, {0, 1}, {"j0 setTorque", "j1 setPosition"}},
      {"both on joint 0, torque first", {1, 0}, {1, 0}, {"j0 setTorque", "j0 setPosition"}},
      {"a plain 1 is SET, a 2 is not", {2, 1}, {1, 2}, {"j0 setPosition", "j1 setTorque"}},
      {"neither", {0, 0}, {0, 0}, {}},
  };
  robot->task_assigned = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model->flag_joint_pd_torque_control = c.torque;
    model->flag_joint_position_control = c.position;
    world->clear_commands();
    run(&WebotsRobot::control_loop_output);
    std::vector<std::string> calls;
    for (const auto& command : world->commands()) {
      calls.push_back(command.device + " " + command.call);
      if (command.call == "setPosition") {
        // The device name is mapped to its joint index, j0 to 0 and anything else to 1.
        EXPECT_EQ(command.value, robot->joint_pd_control_target[command.device == "j0" ? 0 : 1]);
      }
    }
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(WebotsRobotOutput, ShortFlagListsFailAtTheJointAfterEarlierCommands) {
  robot->task_assigned = 1;
  model->flag_joint_pd_torque_control = {1};
  model->flag_joint_position_control = {0};
  // Joint 0 is clipped to 10 and commanded before the missing entry for joint 1 is found. The
  // failure therefore leaves that earlier command and output in place.
  auto lines = run(&WebotsRobot::control_loop_output, FunctionResult::FAIL);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Error: control_loop_output: flag_joint_pd_torque_control has no entry for joint 1"}));
  ASSERT_EQ(world->commands().size(), 1u);
  EXPECT_EQ(world->commands()[0].device, "j0");
  EXPECT_DOUBLE_EQ(robot->joint_pd_control_output[0], 10.0);  // already the new clipped output

  // A missing algorithm model fails as well.
  robot->task_algorithm_model = nullptr;
  run(&WebotsRobot::control_loop_output, FunctionResult::FAIL);
}

TEST_F(WebotsRobotOutput, MismatchedVectorsFailWithoutCommands) {
  robot->task_assigned = 1;
  // With kp sized for three joints and the robot having two, the call fails before sending any
  // command.
  robot->joint_pd_control_kp = Eigen::Vector3d(1, 2, 3);
  run(&WebotsRobot::control_loop_output, FunctionResult::FAIL);
  EXPECT_TRUE(world->commands().empty());
}

TEST_F(WebotsRobotOutput, ReturnToIdleParksEveryJointOnce) {
  robot->set_task_assigned(1);
  // Setting a non-IDLE task prints nothing and parks nothing.
  EXPECT_TRUE(run(&WebotsRobot::control_loop_update_task_state).empty());
  robot->set_task_assigned(0);
  // The setter left task_assigned_last at 1, so the step sees a move into IDLE: it prints, parks
  // each joint at position 0, and copies the assignment into last. That is why the next call does
  // nothing.
  EXPECT_EQ(run(&WebotsRobot::control_loop_update_task_state), std::vector<std::string>{"Info: robot task IDLE"});
  EXPECT_EQ(world->commands(), (std::vector<wc>{{"j0", "setPosition", 0}, {"j1", "setPosition", 0}}));
  EXPECT_EQ(robot->task_assigned_last, robot->task_assigned);
  world->clear_commands();
  EXPECT_TRUE(run(&WebotsRobot::control_loop_update_task_state).empty());
  EXPECT_TRUE(world->commands().empty());
}

TEST_F(WebotsRobotOutput, StartingIdleParksNothing) {
  EXPECT_TRUE(run(&WebotsRobot::control_loop_update_task_state).empty());
  // The robot is at IDLE from build on, so nothing changes and nothing is parked. The algorithm
  // step prints nothing either.
  EXPECT_EQ(run(&WebotsRobot::control_loop_algorithm), std::vector<std::string>{});
  EXPECT_TRUE(world->commands().empty());
}

TEST_F(WebotsRobotOutput, OperatorReturnToIdleWithoutSetterParksNothing) {
  robot->task_assigned = 1;  // as the keyboard assigns
  run(&WebotsRobot::control_loop_output);
  EXPECT_FALSE(world->commands().empty());
  world->clear_commands();
  // Direct writes skip task_assigned_last, which stays 0. Returning to 0 is then not seen as a
  // change, so nothing is parked, and output in IDLE sends nothing.
  robot->task_assigned = 0;
  EXPECT_TRUE(run(&WebotsRobot::control_loop_update_task_state).empty());
  run(&WebotsRobot::control_loop_output);
  EXPECT_TRUE(world->commands().empty());
}

TEST_F(WebotsRobotOutput, ParkingNeedsEveryMotor) {
  robot->joints[1] = nullptr;
  robot->set_task_assigned(1);
  robot->set_task_assigned(0);
  auto lines = run(&WebotsRobot::control_loop_update_task_state, FunctionResult::FAIL);
  // The last printed line is the error. j0 was parked before the missing motor of joint 1 was
  // found.
  EXPECT_EQ(lines.back(), "Error: control_loop_update_task_state: joint 1 has no motor");
  EXPECT_EQ(world->commands(), (std::vector<wc>{{"j0", "setPosition", 0}}));
}

TEST_F(WebotsRobotOutput, PositionControlMovesAgainAfterALogoReset) {
  // The logo reset sets each motor's velocity to 0. The first position command for a joint after
  // it therefore sets the velocity again, and for j0 that is the 7.5 set here.
  motors[0]->set_max_velocity(7.5);
  model->flag_joint_pd_torque_control = {0, 1};
  model->flag_joint_position_control = {1, 0};
  pad->buttons[8] = 1;  // logo (XBOX)
  printed_lines([&] { robot->control_loop_update_joystick_state(); });
  pad->buttons.clear();
  world->clear_commands();

  robot->task_assigned = 1;
  // The task is written directly, so output takes the PD path. j0 is position-controlled and j1 is
  // torque-controlled.
  run(&WebotsRobot::control_loop_output);
  EXPECT_EQ(world->commands(), (std::vector<wc>{{"j0", "setVelocity", 7.5},
                                                {"j0", "setPosition", robot->joint_pd_control_target[0]},
                                                {"j1", "setTorque", robot->joint_pd_control_output[1]}}));
  // Only once: the next step sends the position alone.
  world->clear_commands();
  run(&WebotsRobot::control_loop_output);
  // j0's velocity was restored on the step before, so the next step sends its position alone.
  EXPECT_EQ(world->commands()[0].call, "setPosition");
  // Joint 1 took torques only; it gets its velocity back before its first position command.
  model->flag_joint_position_control = {0, 1};
  world->clear_commands();
  run(&WebotsRobot::control_loop_output);
  // j1 still gets its torque first, then its velocity of 10.0, then its first position.
  EXPECT_EQ(world->commands(), (std::vector<wc>{{"j1", "setTorque", robot->joint_pd_control_output[1]},
                                                {"j1", "setVelocity", 10.0},
                                                {"j1", "setPosition", robot->joint_pd_control_target[1]}}));
}

}  // namespace
}  // namespace tarvic_core
