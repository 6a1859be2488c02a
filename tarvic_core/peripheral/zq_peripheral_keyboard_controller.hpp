#pragma once
// The keyboard reader: the state of 21 watched keys, kept current by a reader thread from
// the keyboard's input events, and read by the front end as a snapshot of pressed flags.
#include <array>
#include <atomic>
#include <string_view>

#include "tarvic_core/peripheral/zq_peripheral_input_controller.hpp"
#include "tarvic_core/peripheral/zq_peripheral_record_table.hpp"
#include "tarvic_core/peripheral/zq_peripheral_snapshot.hpp"

namespace tarvic_core {

// The watched keys, by Linux code name, in snapshot order.
inline constexpr std::array<std::string_view, 21> KEYBOARD_WATCHED_KEYS{
    "KEY_UP", "KEY_DOWN", "KEY_LEFT", "KEY_RIGHT", "KEY_ENTER", "KEY_ESC", "KEY_SPACE",
    "KEY_F1", "KEY_F2",   "KEY_F3",   "KEY_F4",    "KEY_F5",    "KEY_F6",  "KEY_F7",
    "KEY_F8", "KEY_W",    "KEY_A",    "KEY_S",     "KEY_D",     "KEY_Q",   "KEY_E"};

class Key {
 public:
  // Stored as delivered: 0 released, 1 pressed, 2 auto-repeat.
  void update(long long value) { state = value; }
  void reset() { state = 0; }
  bool is_pressed() const {
    long long value = state.load();
    return value == 1 || value == 2;
  }

  std::atomic<long long> state{0};
};

// The keyboard's records: one Key per watched key, in KEYBOARD_WATCHED_KEYS order.
class KeyboardRecords {
 public:
  static constexpr InputDeviceKind DEVICE_KIND = InputDeviceKind::KEYBOARD;

  KeyboardRecords();

  // Applies one input event as the reader thread does (unwatched keys change nothing).
  void apply_event(const InputEvent& event);
  // The 21 watched keys in table order, each with its pressed flag.
  PeripheralSnapshot snapshot() const;

  PeripheralRecordTable<Key> keys;
};

class KeyboardController : public PeripheralInputController<KeyboardRecords> {
 public:
  using PeripheralInputController::PeripheralInputController;
};

}  // namespace tarvic_core
