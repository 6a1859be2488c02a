/*
 * Adapts the gamepad and keyboard front ends to the selection device interface. Each adapter gets
 * a fixed table pairing input names with member pointers into its front end. value() scans that
 * table for the requested name and reads the member's current and last values. The names match
 * those in the selection input tables; a name absent from a table reads as never held, so its
 * input never acts.
 */
#include "tarvic_core/task/zq_task_peripheral.hpp"

#include <array>

namespace tarvic_core {

namespace {

using JoystickField = TaskPeripheralSelection<PeripheralJoystick>::Field;
using KeyboardField = TaskPeripheralSelection<PeripheralKeyboard>::Field;

constexpr std::array<JoystickField, 7> JOYSTICK_FIELDS{{
    {"button_l1", &PeripheralJoystick::button_l1},
    {"button_l2", &PeripheralJoystick::button_l2},
    {"button_share", &PeripheralJoystick::button_share},
    {"button_logo", &PeripheralJoystick::button_logo},
    {"button_triangle", &PeripheralJoystick::button_triangle},
    {"button_circle", &PeripheralJoystick::button_circle},
    {"button_square", &PeripheralJoystick::button_square},
}};

constexpr std::array<KeyboardField, 8> KEYBOARD_FIELDS{{
    {"key_down", &PeripheralKeyboard::key_down},
    {"key_up", &PeripheralKeyboard::key_up},
    {"key_return", &PeripheralKeyboard::key_return},
    {"key_esc", &PeripheralKeyboard::key_esc},
    {"key_f1", &PeripheralKeyboard::key_f1},
    {"key_f2", &PeripheralKeyboard::key_f2},
    {"key_f3", &PeripheralKeyboard::key_f3},
    {"key_f4", &PeripheralKeyboard::key_f4},
}};

}  // namespace

// The field tables are namespace-scope constexpr arrays with static storage, so the span the base
// keeps stays valid for the adapter's whole life.
TaskJoystickSelection::TaskJoystickSelection(PeripheralJoystick& joystick)
    : TaskPeripheralSelection(joystick, JOYSTICK_FIELDS) {}

TaskKeyboardSelection::TaskKeyboardSelection(PeripheralKeyboard& keyboard)
    : TaskPeripheralSelection(keyboard, KEYBOARD_FIELDS) {}

}  // namespace tarvic_core
