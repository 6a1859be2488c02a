/*
 * Tests TaskManager's table of keyed entries and its two-step period. set_task_command records a
 * pending key and raises flag_task_command_update, update moves a pending key found in the table
 * into task_execute, and execute runs that entry's body. On a switch, update writes STAGE_INIT
 * into the new entry's model, or STAGE_START when the running key is commanded again. After each
 * run, execute sets flag_task_in_process for NORMAL entries and clears it for the others. A key
 * passed to update forces a switch and blocks other commands until an update comes without it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "task_test_support.hpp"

namespace tarvic_core {
namespace {

using M = TaskMenuRobotBase;
using task_test::count_messages;
using task_test::messages_at;
using task_test::make_model;

// A table of four tasks, one per kind, counting the runs of each body.
class TaskManagerTest : public ::testing::Test {
 protected:
  // The entries cover IDLE, ONESHOT, the default type (NORMAL, as a later test shows) and a second
  // ONESHOT without a model. This lets stage writes be watched on three models while one entry has
  // none.
  void SetUp() override {
    manager.add_task(M::TASK_IDLE, idle_model, [this] { ++runs[M::TASK_IDLE]; }, TaskType::IDLE);
    manager.add_task(M::TASK_SERVO_ON, servo_on_model, [this] { ++runs[M::TASK_SERVO_ON]; }, TaskType::ONESHOT);
    manager.add_task(M::TASK_JOINT_POSITION_CONTROL, position_model,
                     [this] { ++runs[M::TASK_JOINT_POSITION_CONTROL]; });
    manager.add_task(M::TASK_SET_CONFIG, nullptr, [this] { ++runs[M::TASK_SET_CONFIG]; }, TaskType::ONESHOT);
  }

  // One control period.
  void period(std::optional<TaskKey> forced = std::nullopt) {
    // Calls update before execute, as a control period does; a forced key reaches only update.
    EXPECT_EQ(manager.update(forced), FunctionResult::SUCCESS);
    EXPECT_EQ(manager.execute(), FunctionResult::SUCCESS);
  }

  CapturedLog log;
  TaskManager manager;
  TaskModel idle_model = make_model();
  TaskModel servo_on_model = make_model();
  TaskModel position_model = make_model();
  // Run counts by task; a key that never ran reads as 0 through operator[].
  std::map<M, int> runs;
};

// A bare manager runs update and execute with no entries, has no running or pending task, and
// offers ten named shortcut slots with no key assigned.
TEST(TaskManagerConstruction, StartsEmptyIdleAndWithTenUnassignedShortcuts) {
  TaskManager manager;
  EXPECT_EQ(manager.to_string(), "TaskManager");
  EXPECT_EQ(manager.control_period, 0.0);
  EXPECT_TRUE(manager.tasks().empty());
  EXPECT_EQ(manager.execute(), FunctionResult::SUCCESS);
  EXPECT_EQ(manager.update(), FunctionResult::SUCCESS);
  EXPECT_FALSE(manager.task_execute);
  EXPECT_FALSE(manager.task_command);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR);
  EXPECT_EQ(manager.flag_task_in_process, FlagState::CLEAR);
  EXPECT_FALSE(manager.task_select);
  EXPECT_EQ(manager.task_select_index, 0);
  EXPECT_EQ(manager.task_select_direction, 1);
  EXPECT_EQ(manager.flag_use_joystick, FlagState::SET);
  EXPECT_EQ(manager.flag_use_keyboard, FlagState::SET);
  ASSERT_EQ(manager.task_shortcuts.size(), 10u);
  for (const char* name : {"logo", "triangle", "circle", "square", "cross", "esc", "F1", "F2", "F3", "F4"}) {
    ASSERT_TRUE(manager.task_shortcuts.contains(name)) << name;
    EXPECT_FALSE(manager.task_shortcuts.at(name)) << name;
  }

  // Designated options set only the fields given, so the keyboard flag keeps its default SET.
  TaskManager other({.flag_use_joystick = FlagState::CLEAR, .control_period = 0.0025});
  EXPECT_EQ(other.flag_use_joystick, FlagState::CLEAR);
  EXPECT_EQ(other.flag_use_keyboard, FlagState::SET);
  EXPECT_EQ(other.control_period, 0.0025);
  other.task_shortcuts["logo"] = M::TASK_IDLE;
  // Writing to the other manager's table leaves this one's slot empty, so the table is not shared.
  EXPECT_FALSE(manager.task_shortcuts.at("logo")) << "each manager has its own shortcut table";
}

// The command waits for update: an execute before it runs nothing.
TEST_F(TaskManagerTest, CommandIsAppliedAtTheNextUpdateAndRunsAtTheFollowingExecute) {
  manager.set_task_command(M::TASK_JOINT_POSITION_CONTROL);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::SET);
  manager.execute();
  EXPECT_EQ(runs[M::TASK_JOINT_POSITION_CONTROL], 0) << "nothing runs before the switch";

  // Set to RUN first so that the INIT written by update shows.
  position_model->stage = AlgorithmStage::STAGE_RUN;
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_JOINT_POSITION_CONTROL));
  EXPECT_FALSE(manager.task_command);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR);
  EXPECT_EQ(position_model->stage, AlgorithmStage::STAGE_INIT) << "entered from no task";

  manager.execute();
  manager.execute();
  EXPECT_EQ(runs[M::TASK_JOINT_POSITION_CONTROL], 2);
  EXPECT_EQ(manager.flag_task_in_process, FlagState::SET);
}

// Each row gives a command, the running key after update, and the stage each model must then show.
// Every model is reset to RUN first, so any other value was written by that one update.
TEST_F(TaskManagerTest, SwitchWritesInitOnEntryAndStartOnRecommandOnlyToTheNewTasksModel) {
  struct Step {
    M command;
    M running_after;
    AlgorithmStage idle_stage, servo_on_stage, position_stage;
  };
  constexpr auto R = AlgorithmStage::STAGE_RUN;  // what each body leaves behind
  constexpr auto I = AlgorithmStage::STAGE_INIT;
  constexpr auto S = AlgorithmStage::STAGE_START;
  // IDLE from no task gets INIT and IDLE again gets START. A switch to position writes INIT only
  // there. SET_CONFIG has no model, so every model stays RUN. SERVO_ON gets INIT, then START.
  const Step steps[] = {
      {M::TASK_IDLE, M::TASK_IDLE, I, R, R},
      {M::TASK_IDLE, M::TASK_IDLE, S, R, R},
      {M::TASK_JOINT_POSITION_CONTROL, M::TASK_JOINT_POSITION_CONTROL, R, R, I},
      {M::TASK_SET_CONFIG, M::TASK_SET_CONFIG, R, R, R},  // no model: nothing written anywhere
      {M::TASK_SERVO_ON, M::TASK_SERVO_ON, R, I, R},
      {M::TASK_SERVO_ON, M::TASK_SERVO_ON, R, S, R},
  };
  for (const auto& step : steps) {
    for (const auto& model : {idle_model, servo_on_model, position_model}) model->stage = R;
    manager.set_task_command(step.command);
    manager.update();
    SCOPED_TRACE(enum_name(step.command));
    EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(step.running_after));
    EXPECT_EQ(idle_model->stage, step.idle_stage);
    EXPECT_EQ(servo_on_model->stage, step.servo_on_stage);
    EXPECT_EQ(position_model->stage, step.position_stage);
  }
}

// The flag is written on every execute, set for NORMAL and cleared again for IDLE or ONESHOT, as
// the alternating rows show.
TEST_F(TaskManagerTest, ExecuteMarksOnlyNormalTasksInProcessAfterEveryRun) {
  const std::pair<M, FlagState> cases[] = {
      {M::TASK_JOINT_POSITION_CONTROL, FlagState::SET},
      {M::TASK_IDLE, FlagState::CLEAR},
      {M::TASK_JOINT_POSITION_CONTROL, FlagState::SET},
      {M::TASK_SERVO_ON, FlagState::CLEAR},
  };
  for (const auto& [key, flag] : cases) {
    manager.set_task_command(key);
    period();
    EXPECT_EQ(manager.flag_task_in_process, flag) << enum_name(key);
  }
  EXPECT_EQ(runs[M::TASK_SERVO_ON], 1);
  // Two periods without commands run SERVO_ON twice more, for 3 in all.
  period();
  period();
  EXPECT_EQ(runs[M::TASK_SERVO_ON], 3) << "a ONESHOT task stays running until something commands another";
}

// Both calls log their key in decimal and hex, but update applies only the last pending key. The
// SERVO_ON model keeps the STAGE_START that a fresh model holds here.
TEST_F(TaskManagerTest, OnlyTheLastCommandBeforeAnUpdateCountsButEachIsLogged) {
  manager.set_task_command(M::TASK_SERVO_ON);
  manager.set_task_command(M::TASK_IDLE);
  EXPECT_EQ(count_messages(log, "task_command: 35 (0x00000023), name: TASK_SERVO_ON"), 1);
  EXPECT_EQ(count_messages(log, "task_command: 0 (0x00000000), name: TASK_IDLE"), 1);
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_IDLE));
  EXPECT_EQ(servo_on_model->stage, AlgorithmStage::STAGE_START) << "the overwritten command touched nothing";
}

// A command given during execute only becomes pending. That period ends with SERVO_OFF still
// running, its NORMAL flag set and the update flag raised. The next update switches to IDLE, which
// then runs once.
TEST_F(TaskManagerTest, CommandFromInsideABodyTakesEffectAtTheNextUpdate) {
  manager.add_task(M::TASK_SERVO_OFF, nullptr, [this] { manager.set_task_command(M::TASK_IDLE); },
                   TaskType::NORMAL);
  manager.set_task_command(M::TASK_SERVO_OFF);
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));
  EXPECT_EQ(manager.flag_task_in_process, FlagState::SET) << "its own task's flag is still written";
  EXPECT_EQ(manager.flag_task_command_update, FlagState::SET);
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_IDLE));
  EXPECT_EQ(runs[M::TASK_IDLE], 1);
}

// The body re-registers its own key as ONESHOT while execute is still inside it. The CLEAR flag
// shows that execute reads the type from the table after the body returns, and the next period
// runs the replacement.
TEST_F(TaskManagerTest, ABodyMayReplaceItsOwnEntryWhileItRuns) {
  int replaced_runs = 0;
  manager.add_task(M::TASK_SERVO_OFF, nullptr, [&] {
    manager.add_task(M::TASK_SERVO_OFF, nullptr, [&] { ++replaced_runs; }, TaskType::ONESHOT);
    for (int i = 0; i < 40; ++i) manager.add_task(M::TASK_TEST_ROBOT_BASE, nullptr, [] {});  // may reallocate
  });
  manager.set_task_command(M::TASK_SERVO_OFF);
  period();
  EXPECT_EQ(manager.flag_task_in_process, FlagState::CLEAR) << "the replacement's type is read after the body";
  period();
  EXPECT_EQ(replaced_runs, 1);
}

// Re-registering SERVO_ON as NORMAL keeps index 1 and takes the new type. log_task then writes one
// DEBUG line per entry in table order, giving each key's number and name.
TEST_F(TaskManagerTest, ReRegisteringKeepsThePlaceAndLogTaskListsInTableOrder) {
  manager.add_task(M::TASK_SERVO_ON, nullptr, [] {}, TaskType::NORMAL);
  ASSERT_EQ(manager.tasks().size(), 4u);
  EXPECT_EQ(manager.tasks()[1].first, TaskKey(M::TASK_SERVO_ON));
  EXPECT_EQ(manager.tasks()[1].second.type, TaskType::NORMAL);
  log.clear();
  manager.log_task();
  const std::vector<std::string> lines = messages_at(log, "DEBUG");
  EXPECT_EQ(lines, (std::vector<std::string>{"key: 0, value: TASK_IDLE", "key: 35, value: TASK_SERVO_ON",
                                             "key: 13, value: TASK_JOINT_POSITION_CONTROL",
                                             "key: 40, value: TASK_SET_CONFIG"}));

  // After clear_tasks the table is empty and log_task writes nothing.
  EXPECT_EQ(manager.clear_tasks(), FunctionResult::SUCCESS);
  log.clear();
  manager.log_task();
  EXPECT_TRUE(log.entries().empty());
}

// remove_task fails both for a key never added and for one already removed, and a failed removal
// leaves the table size unchanged.
TEST_F(TaskManagerTest, RemoveTaskFailsForAnAbsentKey) {
  EXPECT_EQ(manager.remove_task(M::TASK_FIND_HOME), FunctionResult::FAIL);
  EXPECT_EQ(manager.tasks().size(), 4u);
  EXPECT_EQ(manager.remove_task(M::TASK_SERVO_ON), FunctionResult::SUCCESS);
  EXPECT_EQ(manager.find_task(M::TASK_SERVO_ON), nullptr);
  EXPECT_EQ(manager.remove_task(M::TASK_SERVO_ON), FunctionResult::FAIL);
}

// An unknown key is dropped at update with one warning, and the pending command and its flag are
// cleared. IDLE keeps running, two runs over two periods, and a later valid command still
// switches.
TEST_F(TaskManagerTest, CommandForAKeyOutsideTheTableIsReportedAndKeepsTheRunningTask) {
  manager.set_task_command(M::TASK_IDLE);
  period();
  manager.set_task_command(M::TASK_FIND_HOME);
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_IDLE));
  EXPECT_FALSE(manager.task_command);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR);
  EXPECT_EQ(runs[M::TASK_IDLE], 2);
  ASSERT_EQ(messages_at(log, "WARNING").size(), 1u);
  EXPECT_EQ(count_messages(log, "task_command 31 (0x0000001F), name: TASK_FIND_HOME is not in the task table"), 1);

  manager.set_task_command(M::TASK_SERVO_ON);  // the next good command still works
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_ON));
}

// The flag is cleared by hand first so the check shows that execute left it alone. With the
// running key gone, execute returns SUCCESS, runs no body and writes no flag.
TEST_F(TaskManagerTest, RunningTaskRemovedFromTheTableRunsNothing) {
  manager.set_task_command(M::TASK_JOINT_POSITION_CONTROL);
  period();
  manager.clear_tasks();
  manager.flag_task_in_process = FlagState::CLEAR;
  EXPECT_EQ(manager.execute(), FunctionResult::SUCCESS);
  EXPECT_EQ(runs[M::TASK_JOINT_POSITION_CONTROL], 1);
  EXPECT_EQ(manager.flag_task_in_process, FlagState::CLEAR);
}

// A null body is accepted with a warning and printed as None. The entry defaults to NORMAL, keeps
// the key's number in value, and switching to it still sets the flag.
TEST_F(TaskManagerTest, TaskWithoutABodyIsWarnedAboutAndStillSwitchesAndMarksItsType) {
  log.clear();
  EXPECT_EQ(manager.add_task(M::TASK_PAUSE_MOTION, nullptr, nullptr), FunctionResult::SUCCESS);
  EXPECT_EQ(count_messages(log, "Task: TASK_PAUSE_MOTION, function is not callable. (function: None)"), 1);
  const Task* task = manager.find_task(M::TASK_PAUSE_MOTION);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->to_string(), "Task: \n[name: TASK_PAUSE_MOTION\n type: NORMAL\n function: None]");
  EXPECT_EQ(task->value, 37);
  manager.set_task_command(M::TASK_PAUSE_MOTION);
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_PAUSE_MOTION));
  EXPECT_EQ(manager.flag_task_in_process, FlagState::SET);
}

// The exception leaves execute before the flag is written, so the flag keeps its start value
// CLEAR.
TEST_F(TaskManagerTest, FailureInABodyReachesTheCallerWithoutWritingTheFlag) {
  manager.add_task(M::TASK_FIND_HOME, nullptr, [] { throw std::runtime_error("body failed"); });
  manager.set_task_command(M::TASK_FIND_HOME);
  manager.update();
  EXPECT_THROW(manager.execute(), std::runtime_error);
  EXPECT_EQ(manager.flag_task_in_process, FlagState::CLEAR);
}

// The hook runs on every set_task_command, even for an unchanged key. Once it is set to nullptr,
// neither the command nor the switch logs anything, yet update still switches.
TEST_F(TaskManagerTest, CommandHookCanBeReplacedOrSilenced) {
  int calls = 0;
  manager.callback_task_command_update = [&] { ++calls; };
  manager.set_task_command(M::TASK_IDLE);
  manager.set_task_command(M::TASK_IDLE);
  EXPECT_EQ(calls, 2) << "fires on every call, also for the same key";
  manager.callback_task_command_update = nullptr;
  log.clear();
  manager.set_task_command(M::TASK_SERVO_ON);
  manager.update();
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_ON));
}

// The servo-off task as the robot runs it: enters, writes, finishes, then hands over to idle
// each time it runs at its finish stage.
class ForcedCommandTest : public TaskManagerTest {
 protected:
  // Adds SERVO_OFF as a ONESHOT whose body is a three-stage machine. At INIT it counts a write and
  // moves to START, at START it moves to FINISH, and at FINISH it commands IDLE on every run.
  void SetUp() override {
    TaskManagerTest::SetUp();
    manager.add_task(M::TASK_SERVO_OFF, servo_off_model, [this] {
      auto& stage = servo_off_model->stage;
      if (stage == AlgorithmStage::STAGE_INIT) {
        ++servo_off_writes;
        stage = AlgorithmStage::STAGE_START;
      } else if (stage == AlgorithmStage::STAGE_START) {
        stage = AlgorithmStage::STAGE_FINISH;
      } else {
        manager.set_task_command(M::TASK_IDLE);
      }
    }, TaskType::ONESHOT);
  }
  TaskModel servo_off_model = make_model();
  int servo_off_writes = 0;
};

// Position control runs first, so SERVO_OFF is entered from another task. Across twenty forced
// periods, SERVO_OFF stays running, is written once, keeps FINISH, and has its switch logged once.
// The SERVO_ON at period 5 and the body's IDLE commands from FINISH are refused without any
// command log line.
TEST_F(ForcedCommandTest, HeldEmergencyStopCommandsServoOffOnceAndRefusesOtherCommands) {
  manager.set_task_command(M::TASK_JOINT_POSITION_CONTROL);
  period();
  log.clear();
  for (int i = 0; i < 20; ++i) {
    if (i == 5) manager.set_task_command(M::TASK_SERVO_ON);  // e.g. a client asking meanwhile
    period(TaskKey(M::TASK_SERVO_OFF));
    EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF)) << "period " << i;
  }
  EXPECT_EQ(servo_off_writes, 1);
  EXPECT_EQ(servo_off_model->stage, AlgorithmStage::STAGE_FINISH) << "the stage is not reset every period";
  EXPECT_EQ(count_messages(log, "task_command: 36"), 1);
  EXPECT_EQ(count_messages(log, "task_command: 0 "), 0);
  EXPECT_EQ(messages_at(log, "WARNING").size(), 1u) << "refusals are reported once per spell";
  EXPECT_EQ(runs[M::TASK_SERVO_ON], 0);

  // The first free period runs the FINISH body, which commands IDLE, and the second period's
  // update applies that command.
  period();  // released: the hand-over to idle goes through
  period();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_IDLE));
}

// SERVO_OFF enters normally and reaches START. The forced key overrides the SERVO_ON still pending
// from before, and because SERVO_OFF is already running no INIT is written, so the body moves from
// START to FINISH without a second write.
TEST_F(ForcedCommandTest, ForcedCommandOverridesACommandPendingBeforeTheSpell) {
  manager.set_task_command(M::TASK_SERVO_OFF);
  period();
  manager.set_task_command(M::TASK_SERVO_ON);  // recorded before the emergency stop is seen
  period(TaskKey(M::TASK_SERVO_OFF));
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));
  EXPECT_EQ(servo_off_model->stage, AlgorithmStage::STAGE_FINISH) << "already running: not entered again";
  EXPECT_EQ(runs[M::TASK_SERVO_ON], 0);

  manager.set_task_command(M::TASK_JOINT_POSITION_CONTROL);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR) << "the spell lasts until an update without it";
  // This update carries no forced key and ends the spell. Its execute runs the FINISH body, which
  // commands IDLE, so the position command is given again before the next period.
  period();
  manager.set_task_command(M::TASK_JOINT_POSITION_CONTROL);
  period();
  ASSERT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_JOINT_POSITION_CONTROL));
  manager.set_task_command(M::TASK_SERVO_ON);
  // Forcing from position control enters SERVO_OFF anew, so update writes INIT and the body counts
  // a second write.
  period(TaskKey(M::TASK_SERVO_OFF));
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));
  EXPECT_EQ(servo_off_writes, 2) << "entered from another task";
}

}  // namespace
}  // namespace tarvic_core
