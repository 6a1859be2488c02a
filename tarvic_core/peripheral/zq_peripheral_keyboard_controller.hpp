#pragma once
// The keyboard reader: the state of 21 watched keys, kept current by a reader thread from
// the keyboard's input events, and read by the front end as a snapshot of pressed flags.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>

#include "tarvic_core/peripheral/zq_peripheral_input_thread.hpp"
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

class KeyboardController {
 public:
  // `reader` nullptr: the Linux input-event reader.
  explicit KeyboardController(std::shared_ptr<InputEventReader> reader = nullptr);
  KeyboardController(const KeyboardController&) = delete;
  KeyboardController& operator=(const KeyboardController&) = delete;

  void start() { thread_.start(); }
  void stop() { thread_.stop(); }
  bool is_alive() const { return thread_.is_alive(); }
  bool running() const { return thread_.running(); }
  bool shutdown_flag() const { return thread_.shutdown_flag(); }
  // The 21 watched keys in table order, each with its pressed flag.
  PeripheralSnapshot read();

  // Applies one input event as the reader thread does (unwatched keys change nothing).
  void apply_event(const InputEvent& event);
  // The pause before another attempt at a missing or unreadable device.
  void set_retry_pause(std::chrono::milliseconds pause) { thread_.set_retry_pause(pause); }
  std::chrono::milliseconds retry_pause() const { return thread_.retry_pause(); }

  PeripheralRecordTable<Key> keys;

 private:
  PeripheralInputThread thread_;  // last: joined before the records go
};

}  // namespace tarvic_core
