/*
 * Copies one keyboard reader snapshot into the 21 key fields each control cycle. The constructor
 * or enable() builds a KeyboardController from the factory's reader and starts it. upload() takes
 * one snapshot with read(), and apply_snapshot() walks key_fields(), copying each field from the
 * entry under its Linux key name. disable() and the destructor only stop the controller, which
 * stays owned until it is replaced.
 */
#include "tarvic_core/peripheral/zq_peripheral_keyboard.hpp"

#include <fmt/format.h>

namespace tarvic_core {

// Built once on first call; its order follows KEYBOARD_WATCHED_KEYS, and key_return takes
// KEY_ENTER.
const std::array<PeripheralKeyboard::KeyField, 21>& PeripheralKeyboard::key_fields() {
  static const std::array<KeyField, 21> fields{{
      {&PeripheralKeyboard::key_up, "KEY_UP"},       {&PeripheralKeyboard::key_down, "KEY_DOWN"},
      {&PeripheralKeyboard::key_left, "KEY_LEFT"},   {&PeripheralKeyboard::key_right, "KEY_RIGHT"},
      {&PeripheralKeyboard::key_return, "KEY_ENTER"}, {&PeripheralKeyboard::key_esc, "KEY_ESC"},
      {&PeripheralKeyboard::key_space, "KEY_SPACE"}, {&PeripheralKeyboard::key_f1, "KEY_F1"},
      {&PeripheralKeyboard::key_f2, "KEY_F2"},       {&PeripheralKeyboard::key_f3, "KEY_F3"},
      {&PeripheralKeyboard::key_f4, "KEY_F4"},       {&PeripheralKeyboard::key_f5, "KEY_F5"},
      {&PeripheralKeyboard::key_f6, "KEY_F6"},       {&PeripheralKeyboard::key_f7, "KEY_F7"},
      {&PeripheralKeyboard::key_f8, "KEY_F8"},       {&PeripheralKeyboard::key_w, "KEY_W"},
      {&PeripheralKeyboard::key_a, "KEY_A"},         {&PeripheralKeyboard::key_s, "KEY_S"},
      {&PeripheralKeyboard::key_d, "KEY_D"},         {&PeripheralKeyboard::key_q, "KEY_Q"},
      {&PeripheralKeyboard::key_e, "KEY_E"},
  }};
  return fields;
}

PeripheralKeyboard::PeripheralKeyboard(std::optional<PeripheralKeyboardType> keyboard_type,
                                       InputReaderFactory reader_factory)
    : type(keyboard_type), reader_factory_(std::move(reader_factory)) {
  if (type) start_new_reader();
}

PeripheralKeyboard::~PeripheralKeyboard() {
  if (keyboard_controller) keyboard_controller->stop();
}

void PeripheralKeyboard::start_new_reader() {
  // Replaces and destroys any earlier controller; an empty factory gives the new one a null
  // reader.
  keyboard_controller = std::make_unique<KeyboardController>(reader_factory_ ? reader_factory_() : nullptr);
  keyboard_controller->start();
}

void PeripheralKeyboard::enable() {
  if (!keyboard_controller || !keyboard_controller->is_alive()) start_new_reader();
}

void PeripheralKeyboard::disable() {
  if (keyboard_controller && keyboard_controller->is_alive()) keyboard_controller->stop();
}

// Subclasses may replace this; the window keyboard does, and leaves these key fields untouched.
FunctionResult PeripheralKeyboard::upload() {
  if (!keyboard_controller) return FunctionResult::SUCCESS;
  apply_snapshot(keyboard_controller->read());
  return FunctionResult::SUCCESS;
}

void PeripheralKeyboard::apply_snapshot(const PeripheralSnapshot& result) {
  // Each of the 21 fields gets one update per call, whether or not the snapshot changed.
  for (const KeyField& key : key_fields()) (this->*key.field).update(result.get(key.snapshot_key));
}

std::string PeripheralKeyboard::text() const {
  // Without a type the log line shows None.
  return fmt::format("PeripheralKeyboard(type={}) at {}", type ? enum_name(*type) : "None",
                     static_cast<const void*>(this));
}

}  // namespace tarvic_core
