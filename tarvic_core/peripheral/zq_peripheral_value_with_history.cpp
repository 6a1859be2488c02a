/*
 * Implements PeripheralValue's conversions, equality and printed form by checking which
 * alternative of the variant is held. Stick positions are handled apart from everything else, and
 * the empty value equals only the empty value. The numeric kinds meet through to_double, except
 * that two integers compare as integers. to_int and to_double give bool, long long and double a
 * numeric form and nullopt otherwise. text prints each kind, using the local real_text helper for
 * doubles and stick axes.
 */
#include "tarvic_core/peripheral/zq_peripheral_value_with_history.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tarvic_core {

namespace {

// Real numbers in the shortest form that reads back, keeping ".0" on whole numbers.
std::string real_text(double value) {
  // Non-finite values get fixed spellings before any formatting.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = fmt::format("{}", value);
  // With no point, exponent or 'n', the value is whole: fmt prints 2.0 as "2", which becomes
  // "2.0", while 1e20 keeps its exponent form untouched.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::optional<StickPosition> PeripheralValue::stick() const {
  if (const auto* position = std::get_if<StickPosition>(&value_)) return *position;
  return std::nullopt;
}

bool PeripheralValue::operator==(const PeripheralValue& other) const {
  if (const auto* mine = std::get_if<StickPosition>(&value_)) {
    const auto* theirs = std::get_if<StickPosition>(&other.value_);
    return theirs != nullptr && *mine == *theirs;
  }
  // Reached only when this value is not a stick, so empty equals only empty.
  if (is_empty() || other.is_empty()) return is_empty() && other.is_empty();
  auto a = to_double();
  auto b = other.to_double();
  // A stick on the other side has no double form, so a number never equals a stick.
  if (!a || !b) return false;
  // Integers compare exactly even beyond the 53-bit range of a double.
  auto ia = std::get_if<long long>(&value_);
  auto ib = std::get_if<long long>(&other.value_);
  if (ia && ib) return *ia == *ib;
  // Mixed kinds compare as doubles, so true equals 1 and 2 equals 2.0.
  return *a == *b;
}

PeripheralValue::operator bool() const {
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, StickPosition>) {
          return true;
        } else {
          // A bool, integer or double is true when nonzero; NaN counts as true because NaN != 0.
          return v != 0;
        }
      },
      value_);
}

std::optional<long long> PeripheralValue::to_int() const {
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<long long>(&value_)) return *i;
  if (const auto* d = std::get_if<double>(&value_)) {
    // NaN and infinity have no integer form; a finite real truncates toward zero, so -2.7 gives
    // -2.
    if (!std::isfinite(*d)) return std::nullopt;
    return static_cast<long long>(std::trunc(*d));
  }
  return std::nullopt;
}

std::optional<double> PeripheralValue::to_double() const {
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
  if (const auto* i = std::get_if<long long>(&value_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  return std::nullopt;
}

std::string PeripheralValue::text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "None";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, long long>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return real_text(v);
        } else {
          // Only StickPosition is left; each axis prints in real form, so an x of 1 shows as 1.0.
          return fmt::format("({}, {})", real_text(v.x), real_text(v.y));
        }
      },
      value_);
}

}  // namespace tarvic_core
