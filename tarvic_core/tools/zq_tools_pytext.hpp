#pragma once
// Text in the forms that peers, log readers and stored files of this system expect:
// the printed form of values as a Python program prints them, JSON text as Python's
// json.dumps writes it with its default settings, and decimal rounding with ties to even.
// Every area that must match such text byte for byte uses these helpers, so the forms
// cannot drift apart between drivers, channels and logs.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace tarvic_core {

using Json = nlohmann::ordered_json;

// ---- printed form of values (repr) -------------------------------------------------

// The shortest text that reads back as the same double, always with a "." or an
// exponent: 1.0, 0.0001, 1e-05, 1e+16, 1.5e+16, -0.0, inf, -inf, nan.
std::string py_repr(double value);
inline std::string py_repr(bool value) { return value ? "True" : "False"; }
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
std::string py_repr(I value) {
  return std::to_string(value);
}
// A quoted text: 'text', or "it's" when only a double quote avoids escaping;
// control characters are escaped (\n, \t, \x1b ...).
std::string py_repr(std::string_view text);
inline std::string py_repr(const char* text) { return py_repr(std::string_view(text)); }
inline std::string py_repr(const std::string& text) { return py_repr(std::string_view(text)); }
// The Python forms of a JSON value: None, True, 1, 1.0, 'text', [1, 2], {'id': '7'}.
std::string py_repr(const Json& value);
inline std::string py_none() { return "None"; }

// A byte string: b'\x0c', b'ab\n', b"it's".
std::string py_bytes_repr(std::span<const std::uint8_t> bytes);
std::string py_bytes_repr(std::string_view bytes);

// A tuple of already printed items: (a, b); one item gives (a,), none gives ().
std::string py_tuple(std::initializer_list<std::string_view> items);
// A list of already printed items: [a, b].
std::string py_list(std::initializer_list<std::string_view> items);
// The printed form of an address pair: ('10.0.0.1', 2334).
std::string py_address(std::string_view ip, int port);

// ---- text form of values (str) -----------------------------------------------------
// As py_repr, except that a text stands for itself, unquoted.
inline std::string py_str(std::string_view text) { return std::string(text); }
inline std::string py_str(const char* text) { return std::string(text); }
inline std::string py_str(const std::string& text) { return text; }
std::string py_str(const Json& value);
inline std::string py_str(std::nullptr_t) { return "None"; }
template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, char>)
std::string py_str(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return py_repr(static_cast<double>(value));
  } else {
    return py_repr(value);
  }
}

// ---- JSON text ---------------------------------------------------------------------
// JSON text as json.dumps(value) writes it: separators ", " and ": ", keys in the
// object's order, every non-ASCII character as \uXXXX (lower-case hex, surrogate pairs
// above U+FFFF), reals in the shortest form that reads back (1.0, 1e-05, 1e+16), and
// NaN, Infinity and -Infinity for the values that strict JSON lacks. Bytes of a text
// that are not valid UTF-8 are written as \ufffd.
std::string json_dumps(const Json& value);
// The quoted JSON form of one text, as above.
std::string json_quote(std::string_view text);

// ---- decimal rounding --------------------------------------------------------------
// The double nearest to `value` rounded to `ndigits` decimal places (ndigits >= 0),
// by the exact binary value of `value`: only an exact tie goes to the even digit, so
// 0.03125 gives 0.0312 while 0.00005 (stored a little above the tie) gives 0.0001.
// Infinities and NaN come back unchanged; the sign of a zero result is kept.
double round_half_even(double value, int ndigits);

}  // namespace tarvic_core
