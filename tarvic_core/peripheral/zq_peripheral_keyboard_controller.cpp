#include "tarvic_core/peripheral/zq_peripheral_keyboard_controller.hpp"

namespace tarvic_core {

KeyboardController::KeyboardController(std::shared_ptr<InputEventReader> reader)
    : thread_(InputDeviceKind::KEYBOARD, reader ? std::move(reader) : default_input_reader_factory()(),
              [this](const InputEvent& event) { apply_event(event); }) {
  for (std::string_view name : KEYBOARD_WATCHED_KEYS) keys.add(std::string(name));
}

void KeyboardController::apply_event(const InputEvent& event) {
  if (event.ev_type != InputEventType::KEY) return;
  if (Key* key = keys.find(event.code)) key->update(event.state);
}

PeripheralSnapshot KeyboardController::read() {
  std::lock_guard guard(thread_.lock());
  PeripheralSnapshot snapshot;
  for (const auto& entry : keys) snapshot.set(entry.name, entry.record.is_pressed());
  return snapshot;
}

}  // namespace tarvic_core
