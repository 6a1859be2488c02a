#pragma once
// An input-event reader that plays a script: each read takes the next step (a batch of
// events, or a failed read). Once the script is used up a read waits until more steps
// are added or the stop is requested, as a real device waits for input.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvic_core/peripheral/zq_peripheral_input_event.hpp"

namespace tarvic_test {

class ScriptedInputReader : public tarvic_core::InputEventReader {
 public:
  struct Step {
    bool fail = false;
    bool raise = false;  // the read throws, as a library failure would
    std::vector<tarvic_core::InputEvent> events;
  };

  void add_batch(std::vector<tarvic_core::InputEvent> events);
  void add_failure(int count = 1);
  void add_exception();
  void set_devices(tarvic_core::InputDeviceKind kind, std::vector<tarvic_core::InputDevice> devices);

  // Waits until every step so far has been taken and the reader waits again, which means
  // the last batch has been handled. False after `timeout`.
  bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until at least `count` reads have been made.
  bool wait_reads(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  int reads() const;

  std::vector<tarvic_core::InputDevice> devices(tarvic_core::InputDeviceKind kind) override;
  tarvic_core::InputReadResult read(tarvic_core::InputDeviceKind kind, std::stop_token stop) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Step> steps_;
  std::vector<tarvic_core::InputDevice> gamepads_;
  std::vector<tarvic_core::InputDevice> keyboards_;
  int reads_ = 0;
  bool waiting_ = false;
};

// A reader factory that hands out `reader` to every reader thread.
inline tarvic_core::InputReaderFactory factory_of(std::shared_ptr<ScriptedInputReader> reader) {
  return [reader] { return reader; };
}

// Event shorthands.
inline tarvic_core::InputEvent key_event(std::string code, int state) { return {"Key", std::move(code), state}; }
inline tarvic_core::InputEvent abs_event(std::string code, int state) { return {"Absolute", std::move(code), state}; }
inline tarvic_core::InputEvent sync_event() { return {"Sync", "SYN_REPORT", 0}; }

}  // namespace tarvic_test
