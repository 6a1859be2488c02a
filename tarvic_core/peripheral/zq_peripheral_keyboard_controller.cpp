/*
 * Keeps one atomic Key per watched key name, updated in place from Key events and read back as a
 * snapshot of pressed flags.
 */
#include "tarvic_core/peripheral/zq_peripheral_keyboard_controller.hpp"

#include <string>

namespace tarvic_core {

KeyboardRecords::KeyboardRecords() {
  for (std::string_view name : KEYBOARD_WATCHED_KEYS) keys.add(std::string(name));
}

void KeyboardRecords::apply_event(const InputEvent& event) {
  if (event.ev_type != InputEventType::KEY) return;
  if (Key* key = keys.find(event.code)) key->update(event.state);
}

PeripheralSnapshot KeyboardRecords::snapshot() const {
  PeripheralSnapshot snapshot;
  // An auto-repeat value of 2 also counts as pressed.
  for (const auto& entry : keys) snapshot.set(entry.name, entry.record.is_pressed());
  return snapshot;
}

}  // namespace tarvic_core
