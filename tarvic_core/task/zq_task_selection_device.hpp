#pragma once
// What the task selection needs of a gamepad or keyboard: one upload per pass, then the
// current and last value of the inputs it reads. The peripheral front ends are adapted to
// it, and tests drive the selection with scripted devices.
#include <array>
#include <span>
#include <string_view>

namespace tarvic_core {

// Whether an input read as held (its value equals 1, a true value counting as 1) at the
// latest upload and at the one before it.
struct TaskSelectionValue {
  bool current = false;
  bool last = false;

  // Newly pressed since the previous upload: held now, not held before.
  bool pressed() const { return current && !last; }
};

class TaskSelectionDevice {
 public:
  virtual ~TaskSelectionDevice() = default;
  // Takes one snapshot of the device; returns at once.
  virtual void upload() = 0;
  // The value of the named input field (e.g. "button_l1", "key_f1").
  virtual TaskSelectionValue value(std::string_view field) const = 0;
};

enum class TaskSelectionAction {
  STEP_BY_DIRECTION,  // step the selection by task_select_direction
  STEP_NEXT,          // step by +1
  STEP_PREVIOUS,      // step by -1
  COMMAND_SELECTION,  // command task_select
  FLIP_DIRECTION,     // task_select_direction: 1 <-> -1
  SHORTCUT,           // command the shortcut entry
};

struct TaskSelectionInput {
  std::string_view field;
  TaskSelectionAction action;
  std::string_view shortcut = {};
};

using TaskSelectionInputs = std::span<const TaskSelectionInput>;

// The inputs of each device in the order a pass tests them; every pressed input acts.
inline constexpr std::array<TaskSelectionInput, 7> TASK_SELECTION_JOYSTICK_INPUTS{{
    {"button_l1", TaskSelectionAction::STEP_BY_DIRECTION},
    {"button_l2", TaskSelectionAction::COMMAND_SELECTION},
    {"button_share", TaskSelectionAction::FLIP_DIRECTION},
    {"button_logo", TaskSelectionAction::SHORTCUT, "logo"},
    {"button_triangle", TaskSelectionAction::SHORTCUT, "triangle"},
    {"button_circle", TaskSelectionAction::SHORTCUT, "circle"},
    {"button_square", TaskSelectionAction::SHORTCUT, "square"},
}};

inline constexpr std::array<TaskSelectionInput, 8> TASK_SELECTION_KEYBOARD_INPUTS{{
    {"key_down", TaskSelectionAction::STEP_NEXT},
    {"key_up", TaskSelectionAction::STEP_PREVIOUS},
    {"key_return", TaskSelectionAction::COMMAND_SELECTION},
    {"key_esc", TaskSelectionAction::SHORTCUT, "esc"},
    {"key_f1", TaskSelectionAction::SHORTCUT, "F1"},
    {"key_f2", TaskSelectionAction::SHORTCUT, "F2"},
    {"key_f3", TaskSelectionAction::SHORTCUT, "F3"},
    {"key_f4", TaskSelectionAction::SHORTCUT, "F4"},
}};

}  // namespace tarvic_core
