/*
 * Talks to the hand device over UDP. Register frames built by request_frame go to the control port
 * through one exchange: it drains stale datagrams, sends the frame, then waits for the hand's
 * matching reply. Setters pack six values as little-endian int16 into a write frame. Getters send
 * a read frame and decode the reply's data bytes as six signed shorts or as single bytes, and the
 * four commands write a single 1 to a register. The address queries use a temporary socket with a
 * 0.1 s time-out on the communication port, a JSON SET for set_ip and a text request for get_ip.
 * Failures are logged and reported as FAIL.
 */
#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::pnx {

namespace inspire {

// The low byte of the unsigned sum of all bytes; for 0x10 and 0xF5 the sum is 0x105, giving 0x05.
// If the unsigned sum overflows it wraps, which leaves the low byte unchanged.
std::uint8_t checksum(std::string_view bytes) {
  unsigned sum = 0;
  for (char byte : bytes) sum += static_cast<unsigned char>(byte);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

EncodedFrame pack_six_int16(const std::vector<double>& values) {
  EncodedFrame frame;
  if (values.size() < 6) {
    frame.error = fmt::format("six values are needed, {} given", values.size());
    return frame;
  }
  for (std::size_t k = 0; k < 6; ++k) {
    const double value = values[k];
    if (!std::isfinite(value)) {
      return {{}, fmt::format("value {} is not a finite number", py_repr(value))};
    }
    const double whole = std::trunc(value);
    if (whole < -32768.0 || whole > 32767.0) {
      return {{}, fmt::format("value {} is outside -32768 to 32767", py_repr(value))};
    }
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(whole));
    frame.bytes.push_back(static_cast<char>(bits & 0xFF));
    frame.bytes.push_back(static_cast<char>(bits >> 8));
  }
  return frame;
}

// A reply of length L yields values from offsets 7 to L-2. A 20-byte reply gives six shorts from
// bytes 7 to 18 with "6short", or twelve single bytes with "6byte". A reply of eight bytes or
// fewer gives an empty list rather than no value; only an unknown type gives no value. Shorts are
// signed, and bytes run from 0 to 255.
std::optional<std::vector<int>> decode(std::string_view reply, std::string_view type) {
  std::vector<int> values;
  const auto byte = [&reply](std::size_t at) { return static_cast<unsigned char>(reply[at]); };
  // The last byte is the checksum; data runs from offset 7 up to it.
  const std::size_t end = reply.empty() ? 0 : reply.size() - 1;
  if (type == "6short") {
    for (std::size_t at = 7; at < end; at += 2) {
      // A value that starts on the last data byte takes the checksum as its high byte.
      const auto bits = static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
      values.push_back(static_cast<std::int16_t>(bits));
    }
    return values;
  }
  if (type == "6byte") {
    for (std::size_t at = 7; at < end; ++at) values.push_back(byte(at));
    return values;
  }
  return std::nullopt;
}

}  // namespace inspire

namespace {

// Gives an empty view when the start lies past the end. Otherwise substr clips the count, so a
// five-byte datagram yields one byte at offset 4.
std::string_view slice(std::string_view bytes, std::size_t from, std::size_t count) {
  return from >= bytes.size() ? std::string_view() : bytes.substr(from, count);
}

// Writes the line to standard output and flushes at once, so it shows even when output is
// buffered.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The receive buffer size for every read in this file.
constexpr std::size_t kReceiveSize = 1024;
// The receive time-out, in seconds, of the temporary sockets that set_ip and get_ip open.
constexpr double kSetupTimeout = 0.1;
// The text of the address query; get_ip also compares against it to tell its own broadcast echo
// from an answer.
constexpr std::string_view kGetIpRequest = "get ip";

}  // namespace

InspireHand::InspireHand(std::string ip, double timeout) : Hand(HandArgs{.ip = std::move(ip), .timeout = timeout}) {}

// Frame layout: two head bytes, ID, length, command, register low byte then high byte, data,
// checksum. The length byte counts the command, the register and the data, so a one-byte read
// request carries 4. The checksum covers everything from the ID on, skipping the two heads. The
// length fits in one byte, so it wraps for data over 252 bytes.
std::string InspireHand::request_frame(std::uint8_t command, std::uint16_t reg, std::string_view data) const {
  std::string frame;
  frame.push_back(static_cast<char>(kSend_Frame_Head1));
  frame.push_back(static_cast<char>(kSend_Frame_Head2));
  frame.push_back(static_cast<char>(ID));
  frame.push_back(static_cast<char>(3 + data.size()));
  frame.push_back(static_cast<char>(command));
  frame.push_back(static_cast<char>(reg & 0xFF));
  frame.push_back(static_cast<char>(reg >> 8));
  frame.append(data);
  frame.push_back(static_cast<char>(inspire::checksum(std::string_view(frame).substr(2))));
  return frame;
}

// The data is the number of bytes to read: 12 for six shorts, 6 for six bytes.
std::string InspireHand::read_frame(std::uint16_t reg, std::uint8_t count) const {
  return request_frame(kCmd_Handg3_Read, reg, std::string(1, static_cast<char>(count)));
}

// Writes the single byte 1 to the register; the four commands use this form.
std::string InspireHand::command_frame(std::uint16_t reg) const {
  return request_frame(kCmd_Handg3_Write, reg, std::string(1, '\x01'));
}

// One round on the socket s: drain, send to ctrl_port, then receive until a datagram matches or
// the time-out ends the wait. A datagram matches when it comes from the hand's ip and its bytes at
// offsets 4 and 5 (the command and the register low byte in request_frame's layout) equal the
// request's. A non-matching datagram from the hand marks the round refused, so a time-out then
// reads "ReceiveData failed" instead of the socket's own error. Datagrams from other senders leave
// that mark alone.
InspireHand::Exchange InspireHand::exchange(std::string_view tx_messages) {
  Exchange outcome;
  // A reply that came after an earlier exchange timed out must not answer this one.
  s.drain();
  const PNXSendResult sent = s.send_to(tx_messages, {ip, static_cast<std::uint16_t>(ctrl_port)});
  if (!sent.ok()) {
    outcome.reason = sent.error;
    return outcome;
  }
  // Only the hand's answer to this frame (its command and register echoed) ends the wait; any
  // other datagram, a late answer to an earlier frame included, is dropped and the wait goes on.
  bool refused = false;
  const PNXDatagram reply = s.recv_from_matching(kReceiveSize, [&](const PNXDatagram& datagram) {
    if (datagram.address.ip != ip) return false;
    if (!datagram.data.empty() && slice(datagram.data, 4, 2) == slice(tx_messages, 4, 2)) return true;
    refused = true;
    return false;
  });
  if (!reply.ok()) {
    outcome.reason = refused && reply.status == PNXReceiveStatus::TIMEOUT ? "ReceiveData failed" : reply.error;
    return outcome;
  }
  outcome.ok = true;
  outcome.reply = reply.data;
  return outcome;
}

// The reply's content is dropped: a matching answer alone means SUCCESS. A failed round is logged
// through exchange_error with its reason.
FunctionResult InspireHand::send_messages(std::string_view tx_messages) {
  const Exchange outcome = exchange(tx_messages);
  if (!outcome.ok) {
    exchange_error("send_message failed", ip, fmt::format("send_message failed: {}", outcome.reason));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

// Only frames for ctrl_port are accepted; any other port logs an error and gives FAIL without
// sending.
std::optional<FunctionResult> InspireHand::send_messages(std::string_view tx_messages, int port) {
  if (port != ctrl_port) {
    pnx_logger().print_error(
        fmt::format("send_message failed: register frames go to port {}, not {}", ctrl_port, port));
    return FunctionResult::FAIL;
  }
  return send_messages(tx_messages);
}

// The values are none when the round failed or when the type is neither "6short" nor "6byte";
// either way the failure is logged with its reason and no reply is returned. On success the raw
// reply comes back beside its decoded values.
HandMessage InspireHand::get_messages(std::string_view tx_messages, std::string_view type) {
  const Exchange outcome = exchange(tx_messages);
  std::optional<std::vector<int>> values;
  std::string reason = outcome.reason;
  if (outcome.ok) {
    values = inspire::decode(outcome.reply, type);
    if (!values) reason = fmt::format("Unsupported type: {}", type);
  }
  if (!values) {
    exchange_error("get_message failed", ip, fmt::format("get_message failed: {}", reason));
    return {FunctionResult::FAIL, std::nullopt, std::nullopt};
  }
  return {FunctionResult::SUCCESS, outcome.reply, std::move(values)};
}

// Without a type, the reply is read as six signed shorts.
HandMessage InspireHand::get_messages(std::string_view tx_messages) { return get_messages(tx_messages, "6short"); }

// A JSON SET of /config carrying the new static_IP goes to comm_port on a temporary socket, and
// only a datagram from the hand's current ip is read as the answer. A send failure is logged and
// gives FAIL. No answer, or a reply that is not UTF-8 or is not a JSON object with "status", gives
// FAIL without a log line. Status "OK" gives SUCCESS, and any other status gives no value.
std::optional<FunctionResult> InspireHand::set_ip(const std::string& new_ip) {
  Json request = Json::object();
  request["method"] = "SET";
  request["reqTarget"] = "/config";
  request["property"] = "";
  request["static_IP"] = new_ip;
  const std::string text = json_dumps(request);

  PNXSocket temporary(PNXSocketArgs{.timeout_time = kSetupTimeout});
  const PNXSendResult sent = temporary.send_to(text, {ip, static_cast<std::uint16_t>(comm_port)});
  if (!sent.ok()) {
    pnx_logger().print_error(fmt::format("set_ip failed: {}", sent.error));
    return FunctionResult::FAIL;
  }
  const PNXDatagram reply = temporary.recv_from_ip(kReceiveSize, ip);
  if (!reply.ok() || !is_valid_utf8(reply.data)) return FunctionResult::FAIL;
  const Json answer = Json::parse(reply.data, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("status")) return FunctionResult::FAIL;
  if (answer["status"] == "OK") return FunctionResult::SUCCESS;
  return std::nullopt;
}

HandAddress InspireHand::get_ip() { return get_ip(std::string_view("0.0.0.0")); }

// errno is cleared before the bind, so a non-zero value after a failed bind belongs to that
// failure; a failure that leaves it zero is taken as an unreadable bind address. A datagram from
// any sender answers, except an exact copy of the request. The answering address, ip and port, is
// printed with the payload and returned.
HandAddress InspireHand::get_ip(std::string_view bind_address) {
  const auto fail = [](const std::string& reason) {
    pnx_logger().print_error(fmt::format("get_ip failed: {}", reason));
    return HandAddress{FunctionResult::FAIL, std::nullopt};
  };
  PNXSocket temporary(PNXSocketArgs{.timeout_time = kSetupTimeout});
  if (!temporary.valid()) return fail(temporary.open_error());
  // No address reuse: while another socket holds the port, the query fails instead of
  // sharing the answers with it.
  errno = 0;
  if (!temporary.socket.bind_exclusive({std::string(bind_address), static_cast<std::uint16_t>(comm_port)})) {
    return fail(errno != 0 ? errno_text(errno) : fmt::format("invalid IPv4 address: {}", py_repr(bind_address)));
  }
  const PNXSendResult sent = temporary.send_to(kGetIpRequest, {ip, static_cast<std::uint16_t>(comm_port)});
  if (!sent.ok()) return fail(sent.error);
  // Sent to a broadcast address, the request comes back to this very socket: it is no answer.
  const PNXDatagram answer = temporary.recv_from_matching(
      kReceiveSize, [](const PNXDatagram& datagram) { return datagram.data != kGetIpRequest; });
  if (!answer.ok()) return fail(answer.error);
  // The answer is printed on standard output, not through the logger.
  print_line(fmt::format("Received message from {}: {}", py_address(answer.address.ip, answer.address.port),
                         py_bytes_repr(answer.data)));
  return {FunctionResult::SUCCESS, answer.address};
}

FunctionResult InspireHand::write_command(std::uint16_t reg) { return send_messages(command_frame(reg)); }

// A packing error is logged under the operation's name and nothing is sent. Otherwise the twelve
// packed bytes go to the register in one write frame.
FunctionResult InspireHand::write_six(std::string_view operation, std::uint16_t reg,
                                      const std::vector<double>& values) {
  const EncodedFrame data = inspire::pack_six_int16(values);
  if (!data.ok()) {
    pnx_logger().print_error(fmt::format("{} failed: {}", operation, data.error));
    return FunctionResult::FAIL;
  }
  return send_messages(request_frame(kCmd_Handg3_Write, reg, data.bytes));
}

// On failure the values list stays empty and the result is FAIL. On success the decoded ints are
// copied into the result's own element type.
HandValues InspireHand::read_six(std::uint16_t reg, std::uint8_t count, std::string_view type) {
  HandMessage reading = get_messages(read_frame(reg, count), type);
  HandValues out{reading.result, {}};
  if (reading.values) out.values.assign(reading.values->begin(), reading.values->end());
  return out;
}

// Each of the four commands writes the single byte 1 to its register through write_command.
std::optional<FunctionResult> InspireHand::clean_error() { return write_command(inspire::Register::CLEAN_ERROR); }
std::optional<FunctionResult> InspireHand::save_config_flash() {
  return write_command(inspire::Register::SAVE_CONFIG_FLASH);
}
std::optional<FunctionResult> InspireHand::reset() { return write_command(inspire::Register::RESET); }
std::optional<FunctionResult> InspireHand::calibration() { return write_command(inspire::Register::CALIBRATION); }

// The setters differ only in their register and in the name their errors are logged under; each
// sends six int16 values.
std::optional<FunctionResult> InspireHand::set_current_limit(const std::vector<double>& current_limit) {
  return write_six("set_current_limit", inspire::Register::CURRENT_LIMIT, current_limit);
}
FunctionResult InspireHand::set_default_speed(const std::vector<double>& default_speed) {
  return write_six("set_default_speed", inspire::Register::DEFAULT_SPEED, default_speed);
}
FunctionResult InspireHand::set_default_force(const std::vector<double>& default_force) {
  return write_six("set_default_force", inspire::Register::DEFAULT_FORCE, default_force);
}
std::optional<FunctionResult> InspireHand::set_pos(const std::vector<double>& pos) {
  return write_six("set_pos", inspire::Register::POS_SET, pos);
}
std::optional<FunctionResult> InspireHand::set_angle(const std::vector<double>& angle) {
  return write_six("set_angle", inspire::Register::ANGLE_SET, angle);
}
std::optional<FunctionResult> InspireHand::set_force_limit(const std::vector<double>& force) {
  return write_six("set_force_limit", inspire::Register::FORCE_SET, force);
}
std::optional<FunctionResult> InspireHand::set_speed(const std::vector<double>& speed) {
  return write_six("set_speed", inspire::Register::SPEED_SET, speed);
}

// The six-short readings ask for 12 bytes; the byte readings below ask for 6.
HandValues InspireHand::get_pos() { return read_six(inspire::Register::POS_ACT, 12, "6short"); }
HandValues InspireHand::get_angle() { return read_six(inspire::Register::ANGLE_ACT, 12, "6short"); }
HandValues InspireHand::get_force() { return read_six(inspire::Register::FORCE_ACT, 12, "6short"); }
HandValues InspireHand::get_current() { return read_six(inspire::Register::CURRENT, 12, "6short"); }
HandValues InspireHand::get_error_code() { return read_six(inspire::Register::ERROR_CODE, 6, "6byte"); }
HandValues InspireHand::get_status() { return read_six(inspire::Register::STATUS, 6, "6byte"); }
HandValues InspireHand::get_temperature() { return read_six(inspire::Register::TEMP, 6, "6byte"); }

}  // namespace tarvic_core::pnx
