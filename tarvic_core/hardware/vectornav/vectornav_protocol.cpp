/*
 * Turns serial text into VectorNav records. feed cuts the bytes into lines, and each line goes
 * through parse_vnymr_line, which splits thirteen fields and converts twelve numbers with
 * plain_number. A whole line replaces the single newest record; a refused one only raises the
 * bad-line counters and keeps its reason. take_newest and take_bad_lines hand those out and reset
 * them, and vnymr_datagram_text renders a record for sending.
 */
#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::vectornav {

namespace {

// Exact divisors indexed by the count of fraction digits; a number with 23 or more fraction digits
// goes to from_chars instead.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number as the sensor writes it: a sign, digits with an optional fraction, and
// (never sent, but harmless) an exponent. No blanks, no "nan" or "inf".
bool plain_number(std::string_view text, double& value) {
  std::size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digit_count = 0;
  std::size_t significant = 0;  // digits from the first non-zero one on
  std::size_t fraction = 0;
  std::uint64_t mantissa = 0;
  auto digits = [&](bool after_point) {
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      const unsigned digit = static_cast<unsigned>(text[pos] - '0');
      if (significant > 0 || digit != 0) ++significant;
      // Nineteen digits stay below 2^64, so mantissa cannot overflow; longer numbers miss the fast
      // path anyway.
      if (significant <= 19) mantissa = mantissa * 10 + digit;
      if (after_point) ++fraction;
      ++pos;
      ++digit_count;
    }
  };
  digits(false);
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    digits(true);
  }
  // Refuses an empty field, a lone sign or a lone point; past here text is non-empty, so text[0]
  // below is valid.
  if (digit_count == 0) return false;
  bool exponent_part = false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    exponent_part = true;
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == exponent) return false;
  }
  if (pos != text.size()) return false;
  // The sensor's numbers have a few digits: an integer below 2^53 divided by an exact power
  // of ten is one correctly rounded division, the same double as the general conversion.
  if (!exponent_part && significant <= 15 && fraction < std::size(kPowersOfTen)) {
    // Worked case "-001.953": leading zeros add no significant digits, mantissa ends as 1953 with
    // fraction 3, and the result is -(1953 / 1e3) = -1.953.
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return true;
  }
  // from_chars takes a minus sign but no plus sign.
  const std::size_t start = text[0] == '+' ? 1 : 0;
  const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<imu_reader::ImuRecord> parse_vnymr_line(std::string_view line, std::string& error) {
  // Only one line end is removed; any other control byte inside fails the scan below.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // One pass: every byte must belong in a line, and the commas before the checksum cut the
  // fields.
  std::array<std::string_view, VNYMR_FIELDS> fields;
  std::size_t count = 0;
  std::size_t field_start = 0;
  std::size_t body_end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte >= 0x80 || byte == '\n' || byte == '\r' || byte == 0) {
      error = fmt::format("byte 0x{:02x} at position {} does not belong in a line", byte, i);
      return std::nullopt;
    }
    if (i >= body_end) continue;
    if (byte == ',' || byte == '*') {
      // Separators past the thirteenth are still counted, so the error reports the real field
      // count.
      if (count < fields.size()) fields[count] = line.substr(field_start, i - field_start);
      ++count;
      field_start = i + 1;
      if (byte == '*') body_end = i;
    }
  }
  // No '*' was seen: the rest is the last field, so a line without a checksum is accepted too.
  if (body_end == line.size()) {
    if (count < fields.size()) fields[count] = line.substr(field_start);
    ++count;
  }
  if (count != VNYMR_FIELDS) {
    error = fmt::format("{} fields, not {}", count, VNYMR_FIELDS);
    return std::nullopt;
  }
  if (fields[0] != VNYMR_HEADER) {
    error = fmt::format("header {} is not {}", py_repr(fields[0]), VNYMR_HEADER);
    return std::nullopt;
  }
  std::array<double, VNYMR_FIELDS> numbers{};
  for (std::size_t i = 1; i < VNYMR_FIELDS; ++i) {
    if (!plain_number(fields[i], numbers[i])) {
      error = fmt::format("field {} {} is not a number", i, py_repr(fields[i]));
      return std::nullopt;
    }
  }
  imu_reader::ImuRecord record;
  // The line gives yaw, pitch, roll; reversed, the example's +006.380,+000.023,-001.953 becomes
  // [-1.953, 0.023, 6.38]. Fields 4 to 6, the magnetic field, are dropped.
  record.angle_degree = {numbers[3], numbers[2], numbers[1]};
  record.acceleration = {numbers[7], numbers[8], numbers[9]};
  record.angular_velocity = {numbers[10], numbers[11], numbers[12]};
  return record;
}

std::string vnymr_datagram_text(const imu_reader::ImuRecord& record) {
  Json text = Json::object();
  text["quat"] = Json::array({0, 0, 0, 0});
  auto list = [](const std::array<double, 3>& values) { return Json::array({values[0], values[1], values[2]}); };
  text["angle_degree"] = list(record.angle_degree);
  text["angular_velocity"] = list(record.angular_velocity);
  text["acceleration"] = list(record.acceleration);
  return imu_reader::imu_datagram_text(text);
}

// ---- line reader -----------------------------------------------------------------------

void VectorNavLineReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t feed_end = bytes.find('\n');
    // After an overlong line everything through its line feed is dropped; with no line feed in
    // this chunk, skipping continues into the next feed.
    if (skipping_) {
      if (feed_end == std::string_view::npos) return;
      skipping_ = false;
      bytes.remove_prefix(feed_end + 1);
      continue;
    }
    const std::size_t piece = feed_end == std::string_view::npos ? bytes.size() : feed_end;
    // The line feed is not counted, so a 512-byte line passes and a 513-byte one is refused once,
    // after which the skip branch swallows its rest.
    if (partial_.size() + piece > LINE_LIMIT) {
      refuse(fmt::format("line longer than {} bytes", LINE_LIMIT));
      partial_.clear();
      skipping_ = true;
      continue;
    }
    if (feed_end == std::string_view::npos) {
      partial_.append(bytes);
      return;
    }
    // A line whole within this chunk is parsed in place, without copying into partial_.
    if (partial_.empty()) {
      line(bytes.substr(0, feed_end));
    } else {
      partial_.append(bytes.substr(0, feed_end));
      line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(feed_end + 1);
  }
}

void VectorNavLineReader::line(std::string_view text) {
  std::string error;
  if (auto record = parse_vnymr_line(text, error)) {
    // An untaken older record is overwritten; only the latest whole line survives.
    newest_ = *record;
    ++records_;
    return;
  }
  refuse(std::move(error));
}

void VectorNavLineReader::refuse(std::string reason) {
  ++bad_lines_;
  ++bad_since_take_;
  last_error_ = std::move(reason);
}

// Swapping leaves newest_ empty, so a second call before another whole line returns nothing.
std::optional<imu_reader::ImuRecord> VectorNavLineReader::take_newest() {
  std::optional<imu_reader::ImuRecord> out;
  out.swap(newest_);
  return out;
}

std::uint64_t VectorNavLineReader::take_bad_lines(std::string& last_error) {
  const std::uint64_t count = bad_since_take_;
  bad_since_take_ = 0;
  last_error = last_error_;
  return count;
}

}  // namespace tarvic_core::vectornav
