#pragma once
// The gamepad reader: one record per stick, button, direction-pad direction and trigger,
// kept current by a reader thread from the gamepad's input events, and read by the
// front end as a 24-key snapshot once per control cycle.
#include <atomic>
#include <string>

#include "tarvic_core/peripheral/zq_peripheral_input_controller.hpp"
#include "tarvic_core/peripheral/zq_peripheral_record_table.hpp"
#include "tarvic_core/peripheral/zq_peripheral_snapshot.hpp"

namespace tarvic_core {

// Linear rescaling from [old_min, old_max] onto [new_min, new_max], unclipped.
// Throws std::domain_error when old_min equals old_max.
double remap(double value, double old_min, double old_max, double new_min, double new_max);

struct StickRange {
  int lower = 0;
  int upper = 255;
  bool operator==(const StickRange&) const = default;
};

// An analogue stick. Sticks start on the unsigned 8-bit range; the first reading outside
// it, on either axis, moves that stick (and only it) to the signed 16-bit range for good.
class Stick {
 public:
  static constexpr StickRange DEFAULT_RANGE{0, 255};
  static constexpr StickRange WIDE_RANGE{-32768, 32767};

  explicit Stick(double x_value = 0.0, double y_value = 0.0) : x(x_value), y(y_value) {}
  void update_x(long long value) { x = map_reading(value); }
  void update_y(long long value) { y = map_reading(value); }
  void reset() {
    x = 0.0;
    y = 0.0;
  }
  StickRange value_range() const { return range_; }
  bool operator==(const Stick& other) const { return x.load() == other.x.load() && y.load() == other.y.load(); }

  std::atomic<double> x;
  std::atomic<double> y;

 private:
  double map_reading(long long value);
  StickRange range_ = DEFAULT_RANGE;  // touched by the reader thread only
};

class Button {
 public:
  // Prints "IS_PRESSED True" or "IS_PRESSED False", then returns the state.
  bool is_pressed() const;
  // 1 presses, 0 releases; anything else throws std::invalid_argument with
  // "Button value must be 0 or 1" and keeps the state.
  void update(double value);
  void reset() { pressed = false; }

  std::atomic<bool> pressed{false};
};

class Trigger {
 public:
  explicit Trigger(long long initial) : value(initial) {}
  void update(long long reading) { value = reading; }
  void reset() { value = 0; }
  bool as_button(long long threshold = 15) const { return value.load() > threshold; }
  bool operator==(const Trigger& other) const { return value.load() == other.value.load(); }

  std::atomic<long long> value;
};

// The gamepad's records: two sticks, fourteen buttons, the four directions of the
// direction pad and two triggers, each table in snapshot order.
class GamePadRecords {
 public:
  static constexpr InputDeviceKind DEVICE_KIND = InputDeviceKind::GAMEPAD;

  GamePadRecords();

  // Applies one input event as the reader thread does (unknown events change nothing).
  void apply_event(const InputEvent& event);
  // The 24 keys: the sticks' x, the sticks' y, buttons, pad buttons, triggers.
  PeripheralSnapshot snapshot() const;

  PeripheralRecordTable<Stick> sticks;
  PeripheralRecordTable<Button> buttons;
  PeripheralRecordTable<Button> pad_buttons;
  PeripheralRecordTable<Trigger> triggers;
};

class GamePadController : public PeripheralInputController<GamePadRecords> {
 public:
  using PeripheralInputController::PeripheralInputController;
};

}  // namespace tarvic_core
