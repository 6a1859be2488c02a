/*
 * Writes IMU records as Python-style map text and reads that text back. The reader is a
 * single-pass recursive-descent Parser over a string view. parse_imu_datagram first checks the
 * bytes as UTF-8, then trims blanks and parses the number-list map. Last, it copies the four
 * required lists into an ImuRecord and rejects any other key, any wrong length or any missing
 * group.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"

#include <charconv>

#include <fmt/format.h>

namespace tarvic_core::imu_reader {

std::string imu_datagram_text(const Json& record) { return py_repr(record); }

// Keys always come out in the order quat, angle_degree, angular_velocity, acceleration, and each
// number is written by py_repr.
std::string imu_datagram_text(const ImuRecord& record) {
  std::string text = "{'quat': [";
  auto list = [&text](const auto& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text += ", ";
      text += py_repr(values[i]);
    }
  };
  list(record.quat);
  text += "], 'angle_degree': [";
  list(record.angle_degree);
  text += "], 'angular_velocity': [";
  list(record.angular_velocity);
  text += "], 'acceleration': [";
  list(record.acceleration);
  text += "]}";
  return text;
}

namespace {

// A cursor over text_ that only moves forward. Each token read skips blanks (space, tab, newline,
// carriage return) first. The first failure writes its reason and the byte offset into `error`,
// and parsing stops there.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<NumberListMap> map(std::string& error) {
    NumberListMap out;
    if (!take('{')) return fail(error, "expected '{'");
    // "{}" is accepted and gives an empty map.
    if (take('}')) return finish(out, error);
    for (;;) {
      std::string key;
      if (!quoted(key)) return fail(error, "expected a quoted key");
      if (!take(':')) return fail(error, "expected ':'");
      std::vector<double> values;
      if (!list(values, error)) return std::nullopt;
      // A repeated key keeps its first place and takes the later value.
      bool replaced = false;
      for (auto& [k, v] : out) {
        if (k == key) {
          v = values;
          replaced = true;
        }
      }
      if (!replaced) out.emplace_back(std::move(key), std::move(values));
      // A trailing comma is allowed: "{'a': [1],}" parses.
      if (take(',')) {
        if (take('}')) return finish(out, error);
        continue;
      }
      if (take('}')) return finish(out, error);
      return fail(error, "expected ',' or '}'");
    }
  }

 private:
  // Only blanks may follow the closing brace. "{} x" fails at offset 3.
  std::optional<NumberListMap> finish(NumberListMap& out, std::string& error) {
    skip();
    if (pos_ != text_.size()) return fail(error, "unexpected text after the map");
    return std::move(out);
  }
  // Returning nullopt_t lets each caller hand the failure straight back as an empty optional.
  std::nullopt_t fail(std::string& error, std::string_view what) {
    error = fmt::format("invalid syntax at {}: {}", pos_, what);
    return std::nullopt;
  }
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool take(char c) {
    skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Either quote kind may open a key, but only the same kind closes it. An empty key '' is
  // accepted.
  bool quoted(std::string& out) {
    skip();
    if (pos_ >= text_.size() || (text_[pos_] != '\'' && text_[pos_] != '"')) return false;
    const char quote = text_[pos_++];
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      // Keys are plain names: no escapes, no line breaks.
      if (text_[pos_] == '\\' || text_[pos_] == '\n' || text_[pos_] == '\r') return false;
      ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    out.assign(text_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  // The span is checked against the grammar first and then converted by from_chars. "-5", "1." and
  // "1.5e-3" pass, while ".5", "+1" and "1e" fail. A value beyond double range such as "1e999"
  // fails as out of range.
  bool number(double& value, std::string& error) {
    skip();
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digits()) {
      fail(error, "expected a number");
      return false;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) {
        fail(error, "expected exponent digits");
        return false;
      }
    }
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (ec != std::errc() || end != text_.data() + pos_) {
      fail(error, "number out of range");
      return false;
    }
    return true;
  }
  // "[]" and a trailing comma are both accepted. On failure `values` may be partly filled, and the
  // caller drops it.
  bool list(std::vector<double>& values, std::string& error) {
    if (!take('[')) {
      fail(error, "expected '['");
      return false;
    }
    if (take(']')) return true;
    for (;;) {
      double value = 0;
      if (!number(value, error)) return false;
      values.push_back(value);
      if (take(',')) {
        if (take(']')) return true;
        continue;
      }
      if (take(']')) return true;
      fail(error, "expected ',' or ']'");
      return false;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Rejects stray continuation bytes and sequences cut off by the end of the bytes. It also rejects
// overlong forms, surrogates and code points above 0x10FFFF. Example: C0 80 decodes to 0, which is
// below the two-byte minimum 0x80, so it fails.
bool valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte would be at i + extra, so it must be inside the bytes.
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::optional<NumberListMap> parse_number_list_map(std::string_view text, std::string& error) {
  return Parser(text).map(error);
}

// Steps: UTF-8 check, trim spaces and tabs, parse the map, then fill the record. Each step writes
// its own reason into `error`.
std::optional<ImuRecord> parse_imu_datagram(std::string_view bytes, std::string& error) {
  if (!valid_utf8(bytes)) {
    error = "'utf-8' codec can't decode the datagram";
    return std::nullopt;
  }
  const std::size_t first = bytes.find_first_not_of(" \t");
  // All-blank or empty input.
  if (first == std::string_view::npos) {
    error = "invalid syntax: empty datagram";
    return std::nullopt;
  }
  const std::size_t last = bytes.find_last_not_of(" \t");
  auto map = parse_number_list_map(bytes.substr(first, last - first + 1), error);
  if (!map) return std::nullopt;
  ImuRecord record;
  // The parser merges repeated keys, so each key appears at most once. seen == 4 therefore means
  // all four groups were present.
  int seen = 0;
  auto fill = [&](std::string_view key, const std::vector<double>& values, auto& target) {
    // The length must match exactly: 4 for quat and 3 for each other group.
    if (values.size() != target.size()) {
      error = fmt::format("'{}' holds {} numbers, not {}", key, values.size(), target.size());
      return false;
    }
    std::copy(values.begin(), values.end(), target.begin());
    ++seen;
    return true;
  };
  for (const auto& [key, values] : *map) {
    bool ok = false;
    if (key == "quat") ok = fill(key, values, record.quat);
    else if (key == "angle_degree") ok = fill(key, values, record.angle_degree);
    else if (key == "angular_velocity") ok = fill(key, values, record.angular_velocity);
    else if (key == "acceleration") ok = fill(key, values, record.acceleration);
    else error = fmt::format("unexpected key '{}'", key);
    if (!ok) return std::nullopt;
  }
  if (seen != 4) {
    error = "the record lacks one of 'quat', 'angle_degree', 'angular_velocity', 'acceleration'";
    return std::nullopt;
  }
  return record;
}

}  // namespace tarvic_core::imu_reader
