#pragma once
// A control's value with the value it held one poll before, so that callers see edges
// (a press is `current == 1 && last != 1`) rather than levels.
#include <optional>
#include <string>
#include <variant>

namespace tarvic_core {

// Position of an analogue stick, each axis mapped onto -1 .. 1.
struct StickPosition {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const StickPosition&) const = default;
};

// One input value: empty (a control that a snapshot lacked), a pressed flag, a small
// integer, a real number or a stick position. Flags compare as numbers: true equals 1,
// false equals 0; the empty value and a stick position equal no number.
class PeripheralValue {
 public:
  using Storage = std::variant<std::monostate, bool, long long, double, StickPosition>;

  PeripheralValue() = default;
  PeripheralValue(bool value) : value_(value) {}
  PeripheralValue(int value) : value_(static_cast<long long>(value)) {}
  PeripheralValue(long long value) : value_(value) {}
  PeripheralValue(double value) : value_(value) {}
  PeripheralValue(StickPosition value) : value_(value) {}

  bool is_empty() const { return std::holds_alternative<std::monostate>(value_); }
  const Storage& storage() const { return value_; }
  std::optional<StickPosition> stick() const;

  // Numeric equality across kinds; stick positions equal only stick positions.
  bool operator==(const PeripheralValue& other) const;
  bool operator==(int number) const { return *this == PeripheralValue(number); }

  // False for the empty value, a false flag and zero; true for anything else.
  explicit operator bool() const;
  // Ordinary numeric conversions; nullopt for values without a numeric form.
  std::optional<long long> to_int() const;
  std::optional<double> to_double() const;

  // The printed form: None, True/False, 1, -1.0, (0.5, -0.25).
  std::string text() const;

 private:
  Storage value_;
};

class ValueWithHistory {
 public:
  explicit ValueWithHistory(PeripheralValue init_value = PeripheralValue(0))
      : current(init_value), last(init_value) {}
  virtual ~ValueWithHistory() = default;
  ValueWithHistory(const ValueWithHistory&) = default;
  ValueWithHistory& operator=(const ValueWithHistory&) = default;

  // `last` takes `current`, then `current` takes `value`; no filtering of repeats.
  void update(PeripheralValue value) {
    last = current;
    current = std::move(value);
  }
  virtual PeripheralValue get() const { return current; }
  PeripheralValue get_last() const { return last; }
  PeripheralValue operator()() const { return get(); }

  explicit operator bool() const { return static_cast<bool>(current); }
  std::optional<long long> to_int() const { return current.to_int(); }
  std::optional<double> to_double() const { return current.to_double(); }

  // True on the one poll in which the control went to 1.
  bool pressed_edge() const { return current == 1 && !(last == 1); }

  PeripheralValue current;
  PeripheralValue last;
};

}  // namespace tarvic_core
