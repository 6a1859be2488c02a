/*
 * Turns DexHand's text replies into numbers, encodes its control frames and configuration
 * datagrams, and implements DexHand on the Hand interface. Configuration datagrams (address, MAC,
 * serial, name, type, reset) go to the communication port and control frames to the control port;
 * both are sent without waiting for an answer. Queries send one code byte on the communication
 * port after emptying the socket, read the reply only from the hand's address, and most parse its
 * space-separated numbers. No failure is thrown: an argument that cannot be encoded is reported
 * and answers FAIL before anything is sent.
 */
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"

#include <fmt/format.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::pnx {

namespace krt {

namespace {

// An empty view counts as not all digits, so callers refuse an empty token and a lone sign.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Only `text` is lowered, so `word` must be given in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) != word[k]) return false;
  }
  return true;
}

// A decimal integer: an optional sign, then digits, nothing else.
std::optional<std::int64_t> parse_int(std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  // Reached only with a nonempty token, since all_digits refused the empty one. from_chars takes a
  // leading minus but not a plus, so only the plus is dropped.
  std::string_view number = token.front() == '+' ? token.substr(1) : token;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digit strings beyond the 64-bit range, such as 9223372036854775808, make from_chars report out
  // of range, and the token fails.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// A decimal real (sign, digits with an optional point and fraction, optional exponent), or
// inf, infinity or nan in any letter case with an optional sign.
std::optional<double> parse_float(std::string_view token) {
  // The sign is taken off here and applied at the end, so it works the same way for the infinities
  // and for numbers.
  std::string_view body = token;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // A sign on nan is accepted and dropped: "-nan" also answers a quiet NaN.
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::string_view mantissa = body;
  std::string_view exponent;
  // The exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
  if (auto e = body.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = body.substr(0, e);
    exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    if (!all_digits(exponent)) return std::nullopt;
  }
  const auto point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  // The mantissa needs a digit on at least one side of the point: ".5" and "5." pass, while ".",
  // "" and "e5" fail. A second point lands in the fraction and fails the digit test.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if ((!whole.empty() && !all_digits(whole)) || (!fraction.empty() && !all_digits(fraction))) return std::nullopt;
  double value = 0.0;
  // After the checks above, body holds only digits, at most one point and an exponent; any tail
  // that from_chars leaves unread still answers no number.
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range: infinity or zero, as strtod rounds it.
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

template <class T, class Parse>
NumberList<T> split_numbers(const std::optional<std::string>& val, Parse parse, std::string_view what) {
  // An absent string answers a default list with no values.
  NumberList<T> list;
  if (!val) return list;
  std::string_view text = *val;
  // Only text followed by a space is parsed: "1 2 " gives 1 and 2, while "1 2" gives just 1. Two
  // spaces in a row make an empty token, which fails.
  for (auto space = text.find(' '); space != std::string_view::npos; space = text.find(' ')) {
    const std::string_view token = text.substr(0, space);
    const auto number = parse(token);
    if (!number) {
      // The first bad token ends the parse; values already read are dropped and the error names
      // the token.
      return {FunctionResult::FAIL, {}, fmt::format("{}: {}", what, py_repr(token))};
    }
    list.values.push_back(*number);
    text.remove_prefix(space + 1);
  }
  return list;
}

// These are the six characters the C locale counts as white space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Most significant byte first: 1.0F has the bits 0x3F800000 and appends 3F 80 00 00.
void append_float32(std::string& bytes, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

}  // namespace

EncodedFrame float32_be(double value) {
  EncodedFrame frame;
  // Doubles from 2^128 - 2^103 (half-way above the largest single) up round to infinity in single precision.
  static const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  constexpr double largest = std::numeric_limits<float>::max();
  float single = 0.0F;
  // Finite values at or past the half-way point, such as 3.5e38, would round to infinity, so they
  // are refused.
  if (std::isfinite(value) && std::fabs(value) >= overflow) {
    frame.error = fmt::format("float too large to pack with f format: {}", py_repr(value));
    return frame;
  }
  // Between the largest single and the half-way point, round-to-nearest gives the largest single.
  // A direct cast of a finite double beyond the float range is undefined behavior, so the value is
  // clamped. Infinities and NaN convert as they are.
  if (std::isfinite(value) && std::fabs(value) > largest) {
    single = static_cast<float>(std::copysign(largest, value));
  } else {
    single = static_cast<float>(value);
  }
  append_float32(frame.bytes, single);
  return frame;
}

EncodedFrame finger_byte(double id, bool truncate) {
  EncodedFrame frame;
  if (!std::isfinite(id)) {
    frame.error = fmt::format("finger id {} is not a number", py_repr(id));
    return frame;
  }
  // With truncate, 2.7 becomes finger 2, and -0.5 becomes -0.0, which passes the range test and
  // encodes as 0. Without truncate, both are refused as not whole.
  const double whole = std::trunc(id);
  if (!truncate && whole != id) {
    frame.error = fmt::format("finger id {} is not a whole number", py_repr(id));
    return frame;
  }
  if (whole < 0.0 || whole > 255.0) {
    frame.error = fmt::format("finger id {} is outside 0 to 255", py_repr(id));
    return frame;
  }
  frame.bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(whole)));
  return frame;
}

EncodedFrame control_frame(std::uint8_t code, std::uint8_t finger, const std::vector<double>& values,
                           std::size_t count) {
  EncodedFrame frame;
  // Only the first count values are encoded and any further ones are ignored; six values make a
  // frame of 4 + 6 * 4 = 28 bytes.
  if (values.size() < count) {
    frame.error = fmt::format("{} values are needed, {} given", count, values.size());
    return frame;
  }
  // Header: 0x01, the code, 0x00 and the finger, followed by the values as big-endian singles.
  frame.bytes = {'\x01', static_cast<char>(code), '\x00', static_cast<char>(finger)};
  for (std::size_t k = 0; k < count; ++k) {
    const EncodedFrame single = float32_be(values[k]);
    // A value that cannot be packed returns a fresh frame, so the header and the values already
    // written are not kept.
    if (!single.ok()) return {{}, single.error};
    frame.bytes += single.bytes;
  }
  return frame;
}

NumberList<std::int64_t> string2int(const std::optional<std::string>& val) {
  return split_numbers<std::int64_t>(val, parse_int, "invalid literal for int() with base 10");
}

NumberList<double> string2float(const std::optional<std::string>& val) {
  return split_numbers<double>(val, parse_float, "could not convert string to float");
}

EncodedFrame dotted_datagram(std::uint8_t code, std::string_view text) {
  EncodedFrame frame;
  std::vector<long> parts;
  for (;;) {
    // Each dot-separated part is trimmed of blanks and may carry a sign. An empty part, as in
    // "1..2.3", fails the digit test, and the error shows the raw untrimmed part.
    const auto dot = text.find('.');
    const std::string_view raw = text.substr(0, dot);
    const std::string_view part = trim_blanks(raw);
    std::string_view digits = part;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!all_digits(digits)) {
      frame.error = fmt::format("invalid literal for int() with base 10: {}", py_repr(raw));
      return frame;
    }
    // Long digit strings: anything past three digits after leading zeros is out of range.
    const auto first = digits.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    // Runs of more than four significant digits take 100000 without being summed, so the sum
    // cannot overflow and the range test below still refuses them. Leading zeros are skipped, so
    // "010" is 10 and "-0" is 0.
    long value = significant.size() > 4 ? 100000 : 0;
    if (value == 0) {
      for (char c : significant) value = value * 10 + (c - '0');
    }
    // part cannot be empty here, because digits holds at least one digit.
    parts.push_back(part.front() == '-' ? -value : value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // The count is checked only after every part has parsed, so a bad literal is reported before a
  // wrong count: "1.2.3" fails on the count, "1.x.3" on the literal.
  if (parts.size() != 4) {
    frame.error = fmt::format("four dotted parts are needed, {} given", parts.size());
    return frame;
  }
  frame.bytes.push_back(static_cast<char>(code));
  for (long value : parts) {
    if (value < 0 || value > 255) {
      frame.error = "bytes must be in range(0, 256)";
      // A fresh frame is returned, so the code byte and the parts already appended are not kept
      // with the error.
      return {{}, frame.error};
    }
    frame.bytes.push_back(static_cast<char>(value));
  }
  return frame;
}

EncodedFrame name_datagram(std::string_view name) {
  EncodedFrame frame;
  if (!is_valid_utf8(name)) {
    frame.error = "the name is not valid UTF-8";
    return frame;
  }
  frame.bytes.push_back(static_cast<char>(ConfigCode::SET_HAND));
  // The name is cut to its first 16 bytes and padded with zeros, so the datagram is always 17
  // bytes: "abc" gives the code, the three letters and 13 zero bytes.
  frame.bytes.append(name.substr(0, 16));
  frame.bytes.resize(17, '\0');
  return frame;
}

EncodedFrame type_datagram(std::string_view type) {
  EncodedFrame frame;
  // Only the exact lower-case words match; "Right" is refused.
  if (type == "right") {
    frame.bytes = {static_cast<char>(ConfigCode::SET_TYPE), '\x01'};
  } else if (type == "left") {
    frame.bytes = {static_cast<char>(ConfigCode::SET_TYPE), '\x00'};
  } else {
    frame.error = fmt::format("type must be 'right' or 'left', not {}", py_repr(type));
  }
  return frame;
}

}  // namespace krt

namespace {

// The largest datagram read in one receive.
constexpr std::size_t kReceiveSize = 1024;
// Seconds the discovery socket waits for each further reply.
constexpr double kDiscoveryTimeout = 0.1;

// The line is flushed at once, so it shows even when stdout is buffered.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string one_byte(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

}  // namespace

DexHand::DexHand(std::string ip, double timeout) : Hand(HandArgs{.ip = std::move(ip), .timeout = timeout}) {}

std::optional<FunctionResult> DexHand::send_messages(std::string_view tx_messages, int port) {
  std::string reason;
  // The range is checked before the cast to 16 bits, which would otherwise turn 70000 into 4464.
  if (port < 0 || port > 65535) {
    reason = fmt::format("port must be 0-65535, not {}", port);
  } else {
    // A short send counts as a failure, and no reply is awaited.
    const PNXSendResult sent = s.send_to(tx_messages, {ip, static_cast<std::uint16_t>(port)});
    if (!sent.ok()) reason = sent.error;
    else if (sent.sent != static_cast<long>(tx_messages.size())) reason = "SendData failed";
  }
  if (!reason.empty()) {
    exchange_error("send_message failed", ip, fmt::format("send_message failed: {}", reason));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

HandMessage DexHand::get_messages(std::string_view tx_messages) {
  // A reply that came after an earlier query timed out must not answer this one.
  s.drain();
  std::string reason;
  const PNXSendResult sent = s.send_to(tx_messages, {ip, static_cast<std::uint16_t>(comm_port)});
  if (sent.ok()) {
    PNXDatagram reply = s.recv_from_ip(kReceiveSize, ip);
    // Replies are text, so values stays empty and callers parse the bytes themselves.
    if (reply.ok()) return {FunctionResult::SUCCESS, std::move(reply.data), std::nullopt};
    reason = reply.error;
  } else {
    reason = sent.error;
  }
  exchange_error("get_message failed", ip, fmt::format("get_message failed: {}", reason));
  return {FunctionResult::FAIL, std::nullopt, std::nullopt};
}

HandCounts DexHand::get_cnt() {
  const HandMessage reply = get_messages(one_byte(krt::QueryCode::CNT));
  // A failed exchange was already reported by get_messages; this answers a default HandCounts
  // rather than an explicit FAIL.
  if (reply.result != FunctionResult::SUCCESS) return {};
  krt::NumberList<std::int64_t> numbers = krt::string2int(reply.reply);
  if (numbers.result != FunctionResult::SUCCESS) {
    pnx_logger().print_error(fmt::format("get_cnt failed: {}", numbers.error));
    return {};
  }
  return {FunctionResult::SUCCESS, std::move(numbers.values)};
}

// Shared path of the float queries: one code byte goes out, and the space-separated reply is
// parsed into doubles, with the operation's name in any parse error.
HandValues DexHand::query_floats(std::string_view operation, std::uint8_t code) {
  const HandMessage reply = get_messages(one_byte(code));
  if (reply.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, {}};
  krt::NumberList<double> numbers = krt::string2float(reply.reply);
  if (numbers.result != FunctionResult::SUCCESS) {
    pnx_logger().print_error(fmt::format("{} failed: {}", operation, numbers.error));
    return {FunctionResult::FAIL, {}};
  }
  return {FunctionResult::SUCCESS, std::move(numbers.values)};
}

HandValues DexHand::get_angle() { return query_floats("get_angle", krt::QueryCode::ANGLE); }
HandValues DexHand::get_velocity() { return query_floats("get_velocity", krt::QueryCode::VELOCITY); }
HandValues DexHand::get_current() { return query_floats("get_current", krt::QueryCode::CURRENT); }
HandValues DexHand::get_status() { return query_floats("get_status", krt::QueryCode::STATUS); }
HandValues DexHand::get_pos_pid() { return query_floats("get_pos_pid", krt::QueryCode::POS_PID); }
HandValues DexHand::get_velocity_pid() { return query_floats("get_velocity_pid", krt::QueryCode::VELOCITY_PID); }
HandValues DexHand::get_current_pid() { return query_floats("get_current_pid", krt::QueryCode::CURRENT_PID); }
HandValues DexHand::get_pos_limited() { return query_floats("get_pos_limited", krt::QueryCode::POS_LIMITED); }
HandValues DexHand::get_velocity_limited() {
  return query_floats("get_velocity_limited", krt::QueryCode::VELOCITY_LIMITED);
}
HandValues DexHand::get_current_limited() {
  return query_floats("get_current_limited", krt::QueryCode::CURRENT_LIMITED);
}

HandValues DexHand::get_error_code() {
  const HandMessage reply = get_messages(one_byte(krt::QueryCode::ERROR_CODE));
  if (reply.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, {}};
  const krt::NumberList<std::int64_t> numbers = krt::string2int(reply.reply);
  if (numbers.result != FunctionResult::SUCCESS) {
    pnx_logger().print_error(fmt::format("get_error_code failed: {}", numbers.error));
    return {FunctionResult::FAIL, {}};
  }
  HandValues out{FunctionResult::SUCCESS, {}};
  // Codes are parsed as integers, so a reply such as "1.5 " fails; the integers are then widened
  // to double to fit HandValues.
  for (std::int64_t code : numbers.values) out.values.push_back(static_cast<double>(code));
  return out;
}

// Answers the exchange as it is, with the reply's bytes unparsed.
HandMessage DexHand::get_firmware_version() { return get_messages(one_byte(krt::QueryCode::FIRMWARE_VERSION)); }

HandAddress DexHand::get_ip() { return get_ip(krt::kDefaultBroadcastAddress); }

HandAddress DexHand::get_ip(std::string_view broadcast_address) {
  const auto fail = [](const std::string& reason) {
    pnx_logger().print_error(fmt::format("get_ip failed: {}", reason));
    return HandAddress{FunctionResult::FAIL, std::nullopt};
  };
  // A separate socket with its own short time-out addresses the broadcast address, so the object's
  // socket s and its pending replies are left alone.
  PNXSocket discovery(PNXSocketArgs{.server_ip = std::string(broadcast_address), .timeout_time = kDiscoveryTimeout});
  if (!discovery.valid()) return fail(discovery.open_error());
  const PNXSendResult sent =
      discovery.send_to(krt::kDiscoveryRequest, {std::string(broadcast_address), static_cast<std::uint16_t>(comm_port)});
  if (!sent.ok()) return fail(sent.error);
  // Replies are read until one names a known model; a well-formed answer with another type is
  // skipped and the wait starts again.
  for (;;) {
    const PNXDatagram reply = discovery.recv_from(kReceiveSize);
    // A time-out ends the search with FAIL, printed to stdout rather than to the logger.
    if (reply.status == PNXReceiveStatus::TIMEOUT) {
      print_line("Didn't receive anymore data! [Timeout]");
      return {FunctionResult::FAIL, std::nullopt};
    }
    // A failed receive, or text that is not valid UTF-8, becomes a discarded value. The third
    // argument of parse turns exceptions off, so malformed JSON also becomes discarded.
    const Json answer =
        reply.ok() && is_valid_utf8(reply.data) ? Json::parse(reply.data, nullptr, false) : Json(Json::value_t::discarded);
    // A datagram that is not a JSON object with a type field ends the whole search with FAIL
    // rather than being skipped.
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("type")) {
      print_line("zq_dh.get_root() except");
      return {FunctionResult::FAIL, std::nullopt};
    }
    const Json& type = answer["type"];
    if (type.is_string() && (type == krt::kModelRight || type == krt::kModelLeft)) {
      print_line(fmt::format("Found : {} {}", type.get<std::string>(), reply.address.ip));
      return {FunctionResult::SUCCESS, reply.address};
    }
  }
}

FunctionResult DexHand::send_config(const EncodedFrame& frame) {
  // This class's send_messages returns a value on every path, so value_or only unwraps it.
  return send_messages(frame.bytes, comm_port).value_or(FunctionResult::FAIL);
}

FunctionResult DexHand::set_hand(std::string_view name) {
  const EncodedFrame frame = krt::name_datagram(name);
  if (!frame.ok()) {
    pnx_logger().print_error(fmt::format("set_hand failed: {}", frame.error));
    return FunctionResult::FAIL;
  }
  return send_config(frame);
}

FunctionResult DexHand::set_type(std::string_view type) {
  const EncodedFrame frame = krt::type_datagram(type);
  if (!frame.ok()) {
    pnx_logger().print_error(fmt::format("set_type failed: {}", frame.error));
    return FunctionResult::FAIL;
  }
  return send_config(frame);
}

FunctionResult DexHand::send_dotted(std::uint8_t code, std::string_view text) {
  const EncodedFrame frame = krt::dotted_datagram(code, text);
  if (!frame.ok()) {
    // Encoding errors of dotted values go to stdout, not to the error logger.
    print_line("An error occurred: " + frame.error);
    return FunctionResult::FAIL;
  }
  return send_config(frame);
}

std::optional<FunctionResult> DexHand::set_ip(const std::string& new_ip) {
  return send_dotted(krt::ConfigCode::SET_IP, new_ip);
}
FunctionResult DexHand::set_mac(std::string_view mac) { return send_dotted(krt::ConfigCode::SET_MAC, mac); }
FunctionResult DexHand::set_SN(std::string_view sn) { return send_dotted(krt::ConfigCode::SET_SN, sn); }
// A single configuration byte, with no argument to check.
std::optional<FunctionResult> DexHand::reset() { return send_config({one_byte(krt::ConfigCode::RESET), {}}); }

FunctionResult DexHand::send_control(std::string_view operation, const EncodedFrame& frame) {
  // An unencodable frame is logged under the operation's name, and nothing is sent.
  if (!frame.ok()) {
    pnx_logger().print_error(fmt::format("{} failed: {}", operation, frame.error));
    return FunctionResult::FAIL;
  }
  return send_messages(frame.bytes, ctrl_port).value_or(FunctionResult::FAIL);
}

std::optional<FunctionResult> DexHand::calibration() {
  // Two bytes only, without the zero and finger bytes that control_frame adds.
  return send_control("calibration", {std::string{'\x01', static_cast<char>(krt::ControlCode::CALIBRATION)}, {}});
}

FunctionResult DexHand::reset_pid_default() {
  return send_control("reset_pid_default",
                      {std::string{'\x01', static_cast<char>(krt::ControlCode::RESET_PID_DEFAULT)}, {}});
}

std::optional<FunctionResult> DexHand::clean_error() {
  // With no values, the frame is just the four-byte header with finger 0.
  return send_control("clean_error", krt::control_frame(krt::ControlCode::CLEAN_ERROR, 0, {}, 0));
}

FunctionResult DexHand::one_or_all(std::string_view operation, std::uint8_t one_code, double id, double value) {
  // Finger 0 addresses all fingers, so a single value for it is refused. Other ids are truncated,
  // so 2.9 sends to finger 2.
  if (id == 0) {
    return send_control(operation, {{}, "finger id 0 addresses all six fingers and needs six values"});
  }
  const EncodedFrame finger = krt::finger_byte(id, true);
  if (!finger.ok()) return send_control(operation, finger);
  return send_control(operation, krt::control_frame(one_code, static_cast<std::uint8_t>(finger.bytes[0]), {value}, 1));
}

FunctionResult DexHand::one_or_all(std::string_view operation, std::uint8_t all_code, double id,
                                   const std::vector<double>& values) {
  // The six-value form goes only to finger 0, and exactly the first six values are encoded.
  if (id != 0) {
    return send_control(operation,
                        {{}, fmt::format("finger id {} takes one value; six values need id 0", py_repr(id))});
  }
  return send_control(operation, krt::control_frame(all_code, 0, values, 6));
}

FunctionResult DexHand::tuning(std::string_view operation, std::uint8_t code, double id,
                               const std::vector<double>& values, std::size_t count) {
  // Tuning ids are not truncated: 2.5 is refused, while 0 is accepted.
  const EncodedFrame finger = krt::finger_byte(id, false);
  if (!finger.ok()) return send_control(operation, finger);
  return send_control(operation, krt::control_frame(code, static_cast<std::uint8_t>(finger.bytes[0]), values, count));
}

FunctionResult DexHand::set_angle(double id, double angle) {
  return one_or_all("set_angle", krt::ControlCode::ANGLE, id, angle);
}
FunctionResult DexHand::set_angle(double id, const std::vector<double>& angle) {
  return one_or_all("set_angle", krt::ControlCode::ANGLE_ALL, id, angle);
}
// The interface's form sets all six fingers at once.
std::optional<FunctionResult> DexHand::set_angle(const std::vector<double>& angle) { return set_angle(0, angle); }
FunctionResult DexHand::set_velocity(double id, double velocity) {
  return one_or_all("set_velocity", krt::ControlCode::VELOCITY, id, velocity);
}
FunctionResult DexHand::set_velocity(double id, const std::vector<double>& velocity) {
  return one_or_all("set_velocity", krt::ControlCode::VELOCITY_ALL, id, velocity);
}
FunctionResult DexHand::set_current(double id, double current) {
  return one_or_all("set_current", krt::ControlCode::CURRENT, id, current);
}
FunctionResult DexHand::set_current(double id, const std::vector<double>& current) {
  return one_or_all("set_current", krt::ControlCode::CURRENT_ALL, id, current);
}
FunctionResult DexHand::set_pos_pid(double id, const std::vector<double>& pid) {
  return tuning("set_pos_pid", krt::ControlCode::POS_PID, id, pid, 3);
}
FunctionResult DexHand::set_velocity_pid(double id, const std::vector<double>& pid) {
  return tuning("set_velocity_pid", krt::ControlCode::VELOCITY_PID, id, pid, 3);
}
FunctionResult DexHand::set_current_pid(double id, const std::vector<double>& pid) {
  return tuning("set_current_pid", krt::ControlCode::CURRENT_PID, id, pid, 3);
}
FunctionResult DexHand::set_pos_limit(double id, const std::vector<double>& limit) {
  return tuning("set_pos_limit", krt::ControlCode::POS_LIMIT, id, limit, 2);
}
FunctionResult DexHand::set_velocity_limit(double id, double limit) {
  return tuning("set_velocity_limit", krt::ControlCode::VELOCITY_LIMIT, id, {limit}, 1);
}
FunctionResult DexHand::set_current_limit(double id, double limit) {
  return tuning("set_current_limit", krt::ControlCode::CURRENT_LIMIT, id, {limit}, 1);
}
std::optional<FunctionResult> DexHand::set_current_limit(const std::vector<double>& current_limit) {
  constexpr std::size_t kFingers = 6;
  // Every frame is built before the first goes out: a bad list sets no finger at all.
  std::vector<EncodedFrame> frames;
  for (std::size_t finger = 1; finger <= kFingers; ++finger) {
    EncodedFrame frame =
        finger <= current_limit.size()
            ? krt::control_frame(krt::ControlCode::CURRENT_LIMIT, static_cast<std::uint8_t>(finger),
                                 {current_limit[finger - 1]}, 1)
            : EncodedFrame{{}, fmt::format("needs {} values, got {}", kFingers, current_limit.size())};
    // With a bad frame, send_control only logs the encoding error and answers FAIL.
    if (!frame.ok()) return send_control("set_current_limit", frame);
    frames.push_back(std::move(frame));
  }
  FunctionResult result = FunctionResult::SUCCESS;
  // Sending goes on past a failed frame, so the other fingers are still set, and any failure makes
  // the result FAIL. Values past the sixth are ignored.
  for (const auto& frame : frames) {
    if (send_control("set_current_limit", frame) != FunctionResult::SUCCESS) result = FunctionResult::FAIL;
  }
  return result;
}
// This and set_force send six values to finger 0; a shorter list is refused before sending.
FunctionResult DexHand::set_pwm(const std::vector<double>& target) {
  return send_control("set_pwm", krt::control_frame(krt::ControlCode::PWM, 0, target, 6));
}
FunctionResult DexHand::set_force(const std::vector<double>& force) {
  return send_control("set_force", krt::control_frame(krt::ControlCode::FORCE, 0, force, 6));
}

FunctionResult DexHand::set_pd_control(double id, double target, double w) {
  const EncodedFrame finger = krt::finger_byte(id, true);
  if (!finger.ok()) return send_control("set_pd_control", finger);
  // A NaN or infinite w is refused here, since trunc would pass it through unchanged.
  if (!std::isfinite(w)) {
    return send_control("set_pd_control", {{}, fmt::format("w {} is not a finite number", py_repr(w))});
  }
  // The hand takes omega's integer part only.
  return send_control("set_pd_control", krt::control_frame(krt::ControlCode::PD_CONTROL,
                                                           static_cast<std::uint8_t>(finger.bytes[0]),
                                                           {target, std::trunc(w)}, 2));
}

}  // namespace tarvic_core::pnx
