// The selection over the real peripheral front ends: field mapping, the gamepad fed from
// snapshots, the keyboard fed by its reader thread from a scripted event reader.
#include <gtest/gtest.h>

#include "support/scripted_input_reader.hpp"
#include "task_test_support.hpp"
#include "tarvic_core/peripheral/zq_peripheral_snapshot.hpp"
#include "tarvic_core/task/zq_task_peripheral.hpp"

namespace tarvic_core {
namespace {

using M = TaskMenuRobotBase;
using task_test::count_messages;
using task_test::messages_at;

// For each input in turn, this sets only that input's front-end field and expects the selection to
// report a press on that field alone. The value 1 then keeps the field held, so pressed() turns
// false while last stays true: a press counts only on the poll where the field goes from released
// to held. Finally an empty value releases the field.
template <class Selection, class FrontEnd>
void expect_each_field_maps_to_its_input(FrontEnd& front_end, std::span<const TaskSelectionInput> inputs,
                                         const std::vector<ValueWithHistory FrontEnd::*>& members) {
  Selection selection(front_end);
  // Inputs and member pointers are paired by index, so the member list must follow the order of
  // the input table.
  ASSERT_EQ(inputs.size(), members.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].field);
    (front_end.*members[i]).update(PeripheralValue(true));  // a true flag counts as held
    // Each other field must stay unpressed. This catches two inputs that read the same member.
    for (std::size_t j = 0; j < inputs.size(); ++j) {
      EXPECT_EQ(selection.value(inputs[j].field).pressed(), i == j) << inputs[j].field;
    }
    (front_end.*members[i]).update(PeripheralValue(1));
    EXPECT_FALSE(selection.value(inputs[i].field).pressed()) << "still held";
    EXPECT_TRUE(selection.value(inputs[i].field).last);
    (front_end.*members[i]).update(PeripheralValue());  // empty: released
    EXPECT_FALSE(selection.value(inputs[i].field).current);
  }
  // By now every field has been released. These names are not in the tested input table, and they
  // read as not held.
  EXPECT_FALSE(selection.value("button_cross").current || selection.value("key_space").current);
}

// The member lists follow the order of TASK_SELECTION_JOYSTICK_INPUTS and
// TASK_SELECTION_KEYBOARD_INPUTS.
TEST(TaskPeripheralSelection, EachInputReadsItsOwnFrontEndField) {
  PeripheralJoystick joystick;
  expect_each_field_maps_to_its_input<TaskJoystickSelection>(
      joystick, TASK_SELECTION_JOYSTICK_INPUTS,
      {&PeripheralJoystick::button_l1, &PeripheralJoystick::button_l2, &PeripheralJoystick::button_share,
       &PeripheralJoystick::button_logo, &PeripheralJoystick::button_triangle, &PeripheralJoystick::button_circle,
       &PeripheralJoystick::button_square});
  PeripheralKeyboard keyboard;
  expect_each_field_maps_to_its_input<TaskKeyboardSelection>(
      keyboard, TASK_SELECTION_KEYBOARD_INPUTS,
      {&PeripheralKeyboard::key_down, &PeripheralKeyboard::key_up, &PeripheralKeyboard::key_return,
       &PeripheralKeyboard::key_esc, &PeripheralKeyboard::key_f1, &PeripheralKeyboard::key_f2,
       &PeripheralKeyboard::key_f3, &PeripheralKeyboard::key_f4});
}

// A manager over front ends that the test owns.
class FrontEndTaskManager : public TaskManager {
 public:
  // A selection is built only for each front end that is passed in. A null pointer leaves that
  // device absent, so update polls only the other one. The three tasks sit at indexes 0 to 2 and
  // have no-op callbacks.
  FrontEndTaskManager(PeripheralJoystick* joystick, PeripheralKeyboard* keyboard)
      : joystick_(joystick ? std::make_unique<TaskJoystickSelection>(*joystick) : nullptr),
        keyboard_(keyboard ? std::make_unique<TaskKeyboardSelection>(*keyboard) : nullptr) {
    for (M key : {M::TASK_IDLE, M::TASK_SERVO_ON, M::TASK_SERVO_OFF}) add_task(key, nullptr, [] {});
  }

 protected:
  // The manager gets these devices from the overrides, so it reads the test-owned front ends. A
  // null result means there is nothing to poll.
  TaskSelectionDevice* selection_joystick() override { return joystick_.get(); }
  TaskSelectionDevice* selection_keyboard() override { return keyboard_.get(); }

 private:
  std::unique_ptr<TaskJoystickSelection> joystick_;
  std::unique_ptr<TaskKeyboardSelection> keyboard_;
};

// Each named field is set to its integer value. Fields that are not named are absent from the
// snapshot, so they read as released.
PeripheralSnapshot held(std::initializer_list<std::pair<const char*, int>> values) {
  PeripheralSnapshot snapshot;
  for (const auto& [key, value] : values) snapshot.set(key, PeripheralValue(value));
  return snapshot;
}

// Trace: l1 held steps from index 0 to 1 (SERVO_ON). Then l1, still held, together with the
// trigger commands that selection without a second step. In the last snapshot, button_mode reaches
// the logo shortcut, which commands SERVO_OFF, and button_select flips the step direction to -1.
TEST(TaskPeripheralSelection, GamepadSnapshotsStepCommandAndShortcut) {
  CapturedLog log;
  PeripheralJoystick joystick(std::nullopt);  // no reader: upload() leaves the fields as the test sets them
  FrontEndTaskManager manager(&joystick, nullptr);
  // Shortcuts are keyed by their short names, such as "logo", not by the front-end field names.
  manager.task_shortcuts["logo"] = M::TASK_SERVO_OFF;

  joystick.apply_snapshot(held({{"button_l1", 1}}));
  manager.update();
  EXPECT_EQ(manager.task_select, std::optional<TaskKey>(M::TASK_SERVO_ON));
  joystick.apply_snapshot(held({{"button_l1", 1}, {"trigger_z", 200}}));  // the trigger past its threshold
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_ON));
  EXPECT_EQ(manager.task_select_index, 1) << "the held step button did not step again";
  joystick.apply_snapshot(held({{"button_mode", 1}, {"button_select", 1}}));
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));
  EXPECT_EQ(manager.task_select_direction, -1);
}

// The keyboard reader thread applies the scripted events. wait_idle must succeed before each
// update so that the poll sees what the thread set. KEY_UP steps back from index 0 and wraps to
// index 2.
TEST(TaskPeripheralSelection, KeyboardThreadEventsReachTheSelection) {
  CapturedLog log;
  auto reader = std::make_shared<tarvic_test::ScriptedInputReader>();
  PeripheralKeyboard keyboard(PeripheralKeyboardType::NORMAL, tarvic_test::factory_of(reader));
  FrontEndTaskManager manager(nullptr, &keyboard);
  using tarvic_test::key_event;

  reader->add_batch({key_event("KEY_UP", 1)});
  ASSERT_TRUE(reader->wait_idle());
  manager.update();
  EXPECT_EQ(manager.task_select, std::optional<TaskKey>(M::TASK_SERVO_OFF)) << "back from the first wraps";

  // Value 2 is a repeat event, so the key stays held and does not make a new press.
  reader->add_batch({key_event("KEY_UP", 2)});  // the key repeats while held
  ASSERT_TRUE(reader->wait_idle());
  manager.update();
  // The index stays at 2 instead of stepping back again to 1.
  EXPECT_EQ(manager.task_select_index, 2);

  // Releasing KEY_UP and pressing KEY_ENTER in one batch commands the current selection,
  // SERVO_OFF.
  reader->add_batch({key_event("KEY_UP", 0), key_event("KEY_ENTER", 1)});
  ASSERT_TRUE(reader->wait_idle());
  manager.update();
  EXPECT_EQ(manager.task_execute, std::optional<TaskKey>(M::TASK_SERVO_OFF));

  reader->add_batch({key_event("KEY_ENTER", 0), key_event("KEY_F2", 1)});
  ASSERT_TRUE(reader->wait_idle());
  manager.update();
  // This manager never assigns an F2 shortcut, so the fresh F2 press logs the warning exactly
  // once.
  EXPECT_EQ(count_messages(log, "No shortcut task is assigned to F2."), 1);
}

TEST(TaskPeripheralSelection, WithoutConfiguredDevicesTheDefaultManagerPollsNothing) {
  // The test configuration enables no peripheral, so the process front ends are absent.
  TaskManager manager;
  manager.add_task(M::TASK_IDLE, nullptr, [] {});
  // With both devices absent, update still reports SUCCESS and leaves both the selection and the
  // command empty.
  EXPECT_EQ(manager.update(), FunctionResult::SUCCESS);
  EXPECT_FALSE(manager.task_select);
  EXPECT_FALSE(manager.task_execute);
}

}  // namespace
}  // namespace tarvic_core
