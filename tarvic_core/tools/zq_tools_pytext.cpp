/*
 * Writes values as Python's repr and str show them, and as JSON text, for log and message lines.
 * It also rounds doubles to n decimal places with ties to even. Text is read as UTF-8 by
 * decode_utf8, which py_repr and json_quote share. Bytes that do not decode come out as single
 * escapes rather than being dropped. py_repr and json_dumps each recurse through arrays and
 * objects of a Json value. json_dumps writes its floats through py_repr(double), so both outputs
 * show the same digits. round_half_even tries exact integer arithmetic first and falls back to a
 * decimal round trip.
 */
#include "tarvic_core/tools/zq_tools_pytext.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

namespace tarvic_core {

namespace {

// One code point decoded from UTF-8; `length` bytes were consumed. An invalid or
// truncated sequence yields valid == false and consumes one byte.
struct CodePoint {
  char32_t value;
  std::size_t length;
  bool valid;
};

// Requires pos < text.size(); every caller loops only while that holds.
CodePoint decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte sets the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A stray
  // continuation byte (10xxxxxx) or a byte from 0xF8 up falls to the invalid branch.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  if (pos + length > text.size()) return {0xFFFD, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1, false};
    // For example, "é" is C3 A9: value starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0xFFFD, 1, false};
  return {value, length, true};
}

void append_hex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  char buffer[16];
  // Writes lowercase hex, zero-padded to `digits`; a wider value is not cut. The buffer holds the
  // 8 digits of the longest escape with room to spare.
  std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
  out += prefix;
  out += buffer;
}

// Characters that Python's str.isprintable() rejects, for the ranges a robot's texts
// meet: control characters, separators other than the space, format characters,
// surrogates and private use.
bool python_printable(char32_t c) {
  // 0x7F–0xA0 covers DEL, the C1 controls and the no-break space; 0xAD is the soft hyphen.
  if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return false;
  if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F)) return false;
  if (c == 0x1680 || c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  // From U+F0000 on are the supplementary private-use planes.
  if (c >= 0xF0000) return false;
  return true;
}

// Single quotes are used unless the text holds a single quote and no double quote. So it's becomes
// "it's", while a text with both kinds keeps single quotes and escapes them.
char choose_quote(std::string_view text) {
  bool single = text.find('\'') != std::string_view::npos;
  bool dbl = text.find('"') != std::string_view::npos;
  return (single && !dbl) ? '"' : '\'';
}

}  // namespace

std::string py_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
  char buffer[64];
  // Without a precision, scientific to_chars gives the shortest digits that round-trip. For
  // example, 1234.5 becomes "1.2345e+03" and 0.0 becomes "0e+00".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  // The digits are gathered without the point: "1.2345e+03" gives digits "12345" and exponent 3.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  int decpt = exponent + 1;  // position of the decimal point after the first digit
  const int n = static_cast<int>(digits.size());
  // Fixed notation is used for 1e-4 <= |value| < 1e16, as Python's repr does. 0.0001 (decpt -3)
  // gives "0.0001", 0.00001 (decpt -4) gives "1e-05", and 1e16 (decpt 17) gives "1e+16".
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-decpt), '0');
      out += digits;
    } else if (decpt < n) {
      out += digits.substr(0, static_cast<std::size_t>(decpt));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(decpt));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(decpt - n), '0');
      out += ".0";
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char exp_buffer[16];
  // The exponent has at least two digits with an explicit sign, as in 1.5e-07.
  std::snprintf(exp_buffer, sizeof exp_buffer, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += exp_buffer;
  return out;
}

std::string py_repr(std::string_view text) {
  const char quote = choose_quote(text);
  std::string out(1, quote);
  for (std::size_t pos = 0; pos < text.size();) {
    CodePoint cp = decode_utf8(text, pos);
    // A bad byte is escaped alone, and pos moves by one. The bytes after it are decoded afresh, so
    // one stray byte cannot swallow valid characters.
    if (!cp.valid) {
      append_hex(out, "\\x", static_cast<unsigned char>(text[pos]), 2);
    } else if (cp.value == '\\' || cp.value == static_cast<char32_t>(quote)) {
      out += '\\';
      out += static_cast<char>(cp.value);
    } else if (cp.value == '\n') {
      out += "\\n";
    } else if (cp.value == '\r') {
      out += "\\r";
    } else if (cp.value == '\t') {
      out += "\\t";
    } else if (python_printable(cp.value)) {
      // A printable character keeps its original UTF-8 bytes instead of being escaped.
      out.append(text.substr(pos, cp.length));
    } else if (cp.value < 0x100) {
      append_hex(out, "\\x", cp.value, 2);
    } else if (cp.value < 0x10000) {
      append_hex(out, "\\u", cp.value, 4);
    } else {
      append_hex(out, "\\U", cp.value, 8);
    }
    pos += cp.length;
  }
  out += quote;
  return out;
}

// Bytes are not decoded as UTF-8: only 0x20–0x7E pass through, so byte 0xFF becomes \xff.
std::string py_bytes_repr(std::string_view bytes) {
  const char quote = choose_quote(bytes);
  std::string out = "b";
  out += quote;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      append_hex(out, "\\x", c, 2);
    }
  }
  out += quote;
  return out;
}

std::string py_bytes_repr(std::span<const std::uint8_t> bytes) {
  return py_bytes_repr(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

std::string join_items(std::initializer_list<std::string_view> items) {
  std::string out;
  bool first = true;
  for (std::string_view item : items) {
    if (!first) out += ", ";
    out += item;
    first = false;
  }
  return out;
}

}  // namespace

std::string py_tuple(std::initializer_list<std::string_view> items) {
  // A one-item tuple needs the trailing comma, as in Python. One item gives "('a',)", and no items
  // give "()".
  return "(" + join_items(items) + (items.size() == 1 ? ",)" : ")");
}

std::string py_list(std::initializer_list<std::string_view> items) { return "[" + join_items(items) + "]"; }

std::string py_address(std::string_view ip, int port) {
  std::string ip_text = py_repr(ip);
  std::string port_text = py_repr(port);
  // Shown as Python shows a socket address pair: the quoted host, then the port number.
  return py_tuple({ip_text, port_text});
}

std::string py_repr(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::boolean: return py_repr(value.get<bool>());
    case Json::value_t::number_integer: return py_repr(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return py_repr(value.get<std::uint64_t>());
    case Json::value_t::number_float: return py_repr(value.get<double>());
    case Json::value_t::string: return py_repr(std::string_view(value.get_ref<const std::string&>()));
    case Json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i) out += ", ";
        out += py_repr(value[i]);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        out += py_repr(std::string_view(key));
        out += ": ";
        out += py_repr(item);
        first = false;
      }
      return out + "}";
    }
    case Json::value_t::binary: {
      const auto& bytes = value.get_binary();
      return py_bytes_repr(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    }
    // Any other value type is shown as None, the same as null.
    default: return "None";
  }
}

std::string py_str(const Json& value) {
  // A string shows bare, as Python's str() does; every other value shows as its repr.
  if (value.is_string()) return value.get<std::string>();
  return py_repr(value);
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    CodePoint cp = decode_utf8(text, pos);
    // pos is advanced before the switch, so the continue statements lose no bytes.
    pos += cp.length;
    switch (cp.value) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (cp.value >= 0x20 && cp.value < 0x7F) {
      out += static_cast<char>(cp.value);
    } else if (cp.value < 0x10000) {
      append_hex(out, "\\u", cp.value, 4);
    } else {
      char32_t v = cp.value - 0x10000;
      append_hex(out, "\\u", 0xD800 + (v >> 10), 4);
      append_hex(out, "\\u", 0xDC00 + (v & 0x3FF), 4);
    }
  }
  return out + "\"";
}

std::string json_dumps(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
      double v = value.get<double>();
      // These are not valid JSON, but they are the spellings Python's json.dumps writes by
      // default.
      if (std::isnan(v)) return "NaN";
      if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
      // The shortest repr digits are used, so a float always shows as a float: 1.0 becomes "1.0",
      // never "1".
      return py_repr(v);
    }
    case Json::value_t::string: return json_quote(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        // The ", " and ": " separators follow Python's json.dumps defaults.
        if (i) out += ", ";
        out += json_dumps(value[i]);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        out += json_quote(key);
        out += ": ";
        out += json_dumps(item);
        first = false;
      }
      return out + "}";
    }
    case Json::value_t::binary: {
      // A byte string has no JSON form; write its bytes as a list of numbers.
      std::string out = "[";
      const auto& bytes = value.get_binary();
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
      }
      return out + "]";
    }
    default: return "null";
  }
}

namespace {

// Rounds with integers when the scaled value fits: value = M * 2^e exactly (M < 2^53), so
// value * 10^n = M * 5^n * 2^(e + n) is exact in 128 bits; the rounded integer q divided by
// the exact 10^n is then the correctly rounded double of the decimal. nullopt when q would
// not be exact in a double or 10^n is not exact.
std::optional<double> round_half_even_exact(double value, int ndigits) {
  static constexpr int kMaxDigits = 22;  // 10^22 is the largest power of ten a double holds exactly
  if (ndigits > kMaxDigits) return std::nullopt;
  int exponent = 0;
  // frexp gives a fraction in [0.5, 1), so mantissa = fraction·2^53 is an integer and value =
  // mantissa·2^(exponent−53) exactly.
  const double fraction = std::frexp(value, &exponent);
  const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  // value·10^n = magnitude·5^n / 2^shift, so `shift` counts the binary fraction bits that remain
  // after scaling.
  const int shift = -(exponent - 53 + ndigits);
  // For example, 1e20 with n = 4 has exponent 67, so shift = -18 and the value is kept.
  if (shift <= 0) return value;  // already a multiple of 10^-n
  // Because scaled < 2^53·5^22 < 2^106, any shift of 106 or more rounds to zero anyway. This cut
  // also keeps every shift below 128 bits.
  if (shift >= 120) return std::copysign(0.0, value);
  static const auto powers = [] {
    std::array<unsigned __int128, kMaxDigits + 1> five{};
    five[0] = 1;
    for (int i = 1; i <= kMaxDigits; ++i) five[i] = five[i - 1] * 5;
    return five;
  }();
  const std::uint64_t magnitude = static_cast<std::uint64_t>(mantissa < 0 ? -mantissa : mantissa);
  const unsigned __int128 scaled = static_cast<unsigned __int128>(magnitude) * powers[ndigits];
  unsigned __int128 quotient = scaled >> shift;
  const unsigned __int128 remainder = scaled - (quotient << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  // Ties go to even. For 2.5 with n = 0, shift is 51, the quotient is 2 and the remainder equals
  // half, so the result stays 2. For 3.5 the quotient is 3, which is odd, so it becomes 4.
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  // A quotient of 2^53 or more might not convert to a double exactly, so the slower path handles
  // it.
  if (quotient >= (static_cast<unsigned __int128>(1) << 53)) return std::nullopt;
  static constexpr double kTens[kMaxDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Both operands are exact doubles, so the single correctly rounded division gives the double
  // nearest the decimal q/10^n.
  return std::copysign(static_cast<double>(static_cast<std::uint64_t>(quotient)) / kTens[ndigits], value);
}

}  // namespace

double round_half_even(double value, int ndigits) {
  // Non-finite values and a negative ndigits come back unchanged. A zero comes back with its sign
  // kept.
  if (!std::isfinite(value) || ndigits < 0) return value;
  if (value == 0) return value;
  if (const auto exact = round_half_even_exact(value, ndigits)) return *exact;
  // to_chars with a precision writes the exact binary value correctly rounded, ties to
  // even; reading that decimal back gives the nearest double.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, ndigits);
  // A result longer than 512 characters (a huge value with many digits) makes to_chars fail, and
  // the value is then returned unrounded.
  if (ec != std::errc()) return value;
  double rounded = value;
  // A failed from_chars leaves `rounded` untouched, so the original value is returned.
  std::from_chars(buffer, end, rounded);
  return rounded;
}

}  // namespace tarvic_core
