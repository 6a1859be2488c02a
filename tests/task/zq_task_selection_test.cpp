/*
 * Drives TaskManager's step, command, direction and shortcut handling through two scripted
 * devices. Each update uploads each device's next pushed snapshot of held fields, and an update
 * with nothing pushed reads as all released. An input acts only on the poll where it goes from
 * released to held. Within one poll the inputs act in input-table order, joystick before keyboard.
 * callback_task_select_update records each newly selected value, so a run of steps can be checked
 * as a sequence.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "task_test_support.hpp"

namespace tarvic_core {
namespace {

using M = TaskMenuRobotBase;
using task_test::count_messages;
using task_test::messages_at;
using task_test::ScriptedDevice;
using task_test::ScriptedTaskManager;

// Four tasks in table order IDLE, SERVO_ON, SERVO_OFF, CLEAR_FAULT, both devices scripted.
class TaskSelectionTest : public ::testing::Test {
 protected:
  // In table order the values are 0, 35, 36 and 34, as the expected selections below trace.
  void SetUp() override {
    for (M key : {M::TASK_IDLE, M::TASK_SERVO_ON, M::TASK_SERVO_OFF, M::TASK_CLEAR_FAULT}) {
      manager.add_task(key, nullptr, [] {});
    }
    manager.joystick = &joystick;
    manager.keyboard = &keyboard;
    // The callback dereferences task_select, so it relies on being called only after a selection
    // is set.
    manager.callback_task_select_update = [this] { selections.push_back(manager.task_select->value()); };
  }

  CapturedLog log;
  ScriptedTaskManager manager;
  ScriptedDevice joystick;
  ScriptedDevice keyboard;
  std::vector<int> selections;
};

TEST_F(TaskSelectionTest, AHeldButtonActsOnceAndAgainAfterARelease) {
  // Held at the very first poll counts as a press, since nothing was held before.
  for (auto snapshot : {ScriptedDevice::Snapshot{"button_l1"}, {"button_l1"}, {"button_l1"}, {}, {"button_l1"}}) {
    joystick.push(snapshot);
  }
  for (int i = 0; i < 5; ++i) manager.update();
  EXPECT_EQ(selections, (std::vector<int>{35, 36}));
  EXPECT_EQ(manager.task_select_index, 2);
  EXPECT_EQ(joystick.uploads, 5);
  // The keyboard is uploaded on every poll even though nothing was pushed to it.
  EXPECT_EQ(keyboard.uploads, 5);
  EXPECT_FALSE(manager.task_execute) << "a step commands nothing";
}

TEST_F(TaskSelectionTest, InputsOfOnePassActInTableOrder) {
  struct Case {
    const char* what;
    ScriptedDevice::Snapshot joystick, keyboard;
    int start_index;
    int start_direction;
    std::vector<int> selections;
    std::optional<int> running;
    int direction;
  };
  // Each case sets the start index and direction, then runs one poll. For example, "step with the
  // old direction, then flip" starts at index 2 with direction -1: l1 steps back to index 1 (35)
  // before share turns the direction to 1. key_down steps forward and key_up steps back, whatever
  // the direction is.
  const Case cases[] = {
      {"step then command the new selection", {"button_l1", "button_l2"}, {}, 0, 1, {35}, 35, 1},
      {"step with the old direction, then flip", {"button_l1", "button_share"}, {}, 2, -1, {35}, std::nullopt, 1},
      {"down and up come back", {}, {"key_up", "key_down"}, 1, 1, {36, 35}, std::nullopt, 1},
      {"return commands the selection", {}, {"key_return"}, 2, 1, {}, 36, 1},
      {"the keyboard ignores the direction", {}, {"key_down"}, 0, -1, {35}, std::nullopt, -1},
      {"forward wraps to the first", {"button_l1"}, {}, 3, 1, {0}, std::nullopt, 1},
      {"back wraps to the last", {}, {"key_up"}, 0, 1, {34}, std::nullopt, 1},
      {"the keyboard's command replaces the gamepad's", {"button_l2"}, {"key_return"}, 1, 1, {}, 35, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ScriptedTaskManager& m = manager;
    m.task_select_index = c.start_index;
    m.task_select = m.tasks()[static_cast<std::size_t>(c.start_index)].first;
    m.task_select_direction = c.start_direction;
    m.task_execute.reset();
    selections.clear();
    joystick.push(c.joystick);
    keyboard.push(c.keyboard);
    m.update();
    EXPECT_EQ(selections, c.selections);
    // The command is compared as a plain int, so both its absence and its value show in a failure.
    EXPECT_EQ(m.task_execute ? std::optional<int>(m.task_execute->value()) : std::nullopt, c.running);
    EXPECT_EQ(m.task_select_direction, c.direction);
    m.update();  // release everything for the next case
  }
}

// The empty middle snapshot releases share, so the third snapshot is a new press that flips the
// direction back. Each flip logs one line.
TEST_F(TaskSelectionTest, DirectionFlipIsLogged) {
  joystick.push({"button_share"});
  joystick.push({});
  joystick.push({"button_share"});
  manager.update();
  EXPECT_EQ(count_messages(log, "task select direction: -1"), 1);
  manager.update();
  manager.update();
  EXPECT_EQ(count_messages(log, "task select direction: 1"), 1);
}

// After the removals, only IDLE and SERVO_ON are left. From index 3, a step in either direction
// selects index 0, value 0. The second update releases the button.
TEST_F(TaskSelectionTest, StepsWrapWithinTheTableAsItIsNow) {
  manager.remove_task(M::TASK_CLEAR_FAULT);
  manager.remove_task(M::TASK_SERVO_OFF);
  for (int direction : {1, -1}) {
    manager.task_select_index = 3;  // past the end after the removals
    manager.task_select_direction = direction;
    selections.clear();
    joystick.push({"button_l1"});
    manager.update();
    manager.update();
    EXPECT_EQ(selections, std::vector<int>{0}) << "direction " << direction;
  }

  manager.clear_tasks();
  manager.add_task(M::TASK_FIND_HOME, nullptr, [] {});
  selections.clear();
  // With FIND_HOME (31) as the only entry, both the forward step and the back step select it.
  keyboard.push({"key_down"});
  keyboard.push({"key_up"});
  manager.update();
  manager.update();
  EXPECT_EQ(selections, (std::vector<int>{31, 31})) << "a single entry is selected by every step";
}

// With no tasks, every step, command and direction input is ignored. The index stays 0, no command
// flag is raised, no warning is logged, and update still reports SUCCESS.
TEST_F(TaskSelectionTest, EmptyTableAndEmptySelectionDoNothing) {
  manager.clear_tasks();
  joystick.push({"button_l1", "button_l2"});
  keyboard.push({"key_up", "key_down", "key_return"});
  EXPECT_EQ(manager.update(), FunctionResult::SUCCESS);
  EXPECT_TRUE(selections.empty());
  EXPECT_FALSE(manager.task_select);
  EXPECT_EQ(manager.task_select_index, 0);
  EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR);
  EXPECT_TRUE(messages_at(log, "WARNING").empty());
}

// For every shortcut field: while its shortcut is unassigned, a press logs the warning once and
// leaves the command flag clear. After assignment and a release, a new press replaces the preset
// command with SERVO_OFF.
TEST_F(TaskSelectionTest, ShortcutsCommandTheirTaskOrWarn) {
  struct Case {
    bool on_joystick;
    const char* field;
    const char* shortcut;
  };
  const Case cases[] = {
      {true, "button_logo", "logo"},   {true, "button_triangle", "triangle"}, {true, "button_circle", "circle"},
      {true, "button_square", "square"}, {false, "key_esc", "esc"},           {false, "key_f1", "F1"},
      {false, "key_f2", "F2"},         {false, "key_f3", "F3"},               {false, "key_f4", "F4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ScriptedDevice& device = c.on_joystick ? joystick : keyboard;
    manager.task_shortcuts[c.shortcut] = std::nullopt;
    log.clear();
    device.push({c.field});
    manager.update();
    EXPECT_EQ(count_messages(log, fmt::format("No shortcut task is assigned to {}.", c.shortcut)), 1);
    EXPECT_EQ(manager.flag_task_command_update, FlagState::CLEAR);

    manager.task_shortcuts[c.shortcut] = M::TASK_SERVO_OFF;
    // Presetting the command to IDLE shows that the shortcut replaced it rather than left it as it
    // was.
    manager.task_execute = M::TASK_IDLE;
    manager.update();  // released
    device.push({c.field});
    manager.update();
    EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));
    manager.task_shortcuts[c.shortcut] = std::nullopt;
  }
}

TEST_F(TaskSelectionTest, SeveralShortcutsInOnePeriodLeaveTheLastPending) {
  manager.task_shortcuts["logo"] = M::TASK_SERVO_ON;
  manager.task_shortcuts["circle"] = M::TASK_IDLE;  // value 0 is a task like any other
  manager.task_shortcuts["F4"] = M::TASK_SERVO_OFF;
  // circle comes after logo in the joystick input table, so IDLE is the command left pending.
  joystick.push({"button_circle", "button_logo"});
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_IDLE));

  // The empty snapshot releases logo on this poll. The logo snapshot queued after it waits for the
  // third update, where it is a fresh press.
  joystick.push({});
  keyboard.push({"key_f4"});
  joystick.push({"button_logo"});
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF)) << "keyboard after gamepad";

  joystick.push({"button_logo"});
  // The logo press commands SERVO_ON on this poll, and the key passed to update is applied after
  // it.
  manager.update(TaskKey(M::TASK_CLEAR_FAULT));
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_CLEAR_FAULT)) << "the update's own command last";
}

// With the joystick switched off, it is not uploaded, so its pushed snapshot stays queued. With a
// null keyboard, that device is skipped entirely.
TEST_F(TaskSelectionTest, SwitchedOffOrMissingDevicesAreNotPolled) {
  manager.flag_use_joystick = FlagState::CLEAR;
  manager.keyboard = nullptr;
  joystick.push({"button_l1"});
  manager.update();
  EXPECT_EQ(joystick.uploads, 0);
  EXPECT_TRUE(selections.empty());

  manager.flag_use_joystick = FlagState::SET;  // the held button's history starts now
  // The queued l1 snapshot is uploaded now. Nothing was recorded as held before, so it counts as a
  // press from index 0 to 35.
  manager.update();
  EXPECT_EQ(selections, std::vector<int>{35});
}

}  // namespace
}  // namespace tarvic_core
