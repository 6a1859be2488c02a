/*
 * Holds the pieces every smart-device line shares: socket set-up and sends, draining queued
 * datagrams, checking and parsing replies, hiding pass phrases in logged text, and the broadcast
 * discovery run. Replies pass utf8_error and then the JSON checks of parse_json_object; logged
 * values go through masked_for_log, without_password or a printed_ helper; discover_servers drains
 * the socket, sends one query and collects senders until the network stays quiet.
 */
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

#include <algorithm>

#include <cstdio>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

namespace tarvic_core::zq_mvk {

std::optional<double> socket_timeout_floor(std::optional<double> timeout_time, double floor) {
  // With no time-out the socket keeps waiting without limit; a set value is raised to the floor,
  // so 0.2 with floor 0.5 gives 0.5 and 2.0 stays 2.0.
  if (!timeout_time) return std::nullopt;
  return std::max(*timeout_time, floor);
}

bool configure_device_socket(net::UdpSocket& sock, int receive_buffer) {
  // Stops at the first refused step, so a socket that is not valid gets no options set.
  return sock.valid() && sock.set_broadcast(true) && sock.set_receive_buffer(receive_buffer);
}

int send_on(net::UdpSocket& sock, std::span<const std::uint8_t> data, const net::Endpoint& address) {
  errno = 0;
  if (sock.send_to(data, address)) return 0;
  // A failed send that left errno at zero still reports failure, as EMSGSIZE, so 0 is returned
  // only when send_to succeeded.
  return errno != 0 ? errno : EMSGSIZE;
}

void drain_until_quiet(net::UdpSocket& sock, std::optional<double> timeout, std::size_t size) {
  if (!timeout) {
    sock.drain(net::Clock::time_point::max());
    return;
  }
  // Reads and discards until a wait reaches the deadline or fails, or DRAIN_MOST datagrams were
  // dropped, so a steady stream cannot hold the caller forever.
  std::vector<std::uint8_t> buffer(size);
  const net::Clock::time_point end = deadline_after(timeout);
  std::size_t dropped = 0;
  while (dropped < net::UdpSocket::DRAIN_MOST && sock.receive_from(buffer, end).status == net::IoStatus::OK) ++dropped;
}

std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes) {
  auto fail = [&](std::size_t pos, const char* reason) {
    char text[128];
    std::snprintf(text, sizeof text, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s", bytes[pos], pos,
                  reason);
    return std::optional<std::string>(text);
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::uint8_t lead = bytes[pos];
    // ASCII bytes stand alone; every other lead byte fixes the sequence length and the allowed
    // range of its second byte.
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are not accepted as leads, so overlong two-byte forms fail as "invalid start
    // byte", as does any lead above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // 0xE0 and 0xF0 raise the second byte's floor to refuse overlong forms; 0xF4 lowers its
      // ceiling to refuse code points above U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return fail(pos, "invalid start byte");
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (pos + k >= bytes.size()) return fail(pos, "unexpected end of data");
      const std::uint8_t next = bytes[pos + k];
      // Only the second byte has the narrowed range; later ones need 0x80 to 0xBF. For 41 E0 80
      // the check fails at position 1 because 0x80 is below 0xA0.
      const bool in_range = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!in_range) return fail(pos, "invalid continuation byte");
    }
    pos += length;
  }
  return std::nullopt;
}

ParsedReply parse_json_object(std::span<const std::uint8_t> payload, bool truncated, std::size_t size_limit) {
  // Checks run in order of size, encoding, JSON text and object; the first failure gives its error
  // text and no value.
  if (truncated) return {std::nullopt, "reply longer than " + std::to_string(size_limit) + " bytes"};
  if (auto error = utf8_error(payload)) return {std::nullopt, *error};
  // Parsing without exceptions yields a discarded value on bad text instead of throwing.
  Json value = Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (value.is_discarded()) return {std::nullopt, "reply is not JSON text"};
  if (!value.is_object()) return {std::nullopt, "reply is not a JSON object"};
  return {std::move(value), {}};
}

bool holds_password(const Json& value) { return holds_pass_phrase(value); }

Json masked_for_log(const Json& value) {
  // Values holding no pass phrase are returned as they are; only the others are walked.
  if (!holds_password(value)) return value;
  Json copy = value;
  std::function<void(Json&)> mask = [&](Json& node) {
    if (node.is_object()) {
      for (auto& [key, item] : node.items()) {
        // Every "password" key at any depth keeps its place with "***" as its value;
        // without_password drops the key instead.
        if (key == "password") {
          item = "***";
        } else {
          mask(item);
        }
      }
    } else if (node.is_array()) {
      for (auto& item : node) mask(item);
    }
  };
  mask(copy);
  return copy;
}

std::string printed_payload(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  return py_bytes_repr(mask_pass_phrase(text, "\"***\""));
}

std::string printed_datagram(const net::ReceiveResult& received, std::span<const std::uint8_t> payload, bool mask) {
  return py_tuple({py_repr(received.from.ip), std::to_string(received.from.port),
                   mask ? printed_payload(payload) : py_bytes_repr(payload)});
}

Json without_password(const Json& value) {
  if (!holds_password(value)) return value;
  std::function<Json(const Json&)> strip = [&](const Json& node) -> Json {
    if (node.is_object()) {
      Json out = Json::object();
      for (const auto& [key, item] : node.items()) {
        if (key != "password") out[key] = strip(item);
      }
      return out;
    }
    if (node.is_array()) {
      Json out = Json::array();
      for (const auto& item : node) out.push_back(strip(item));
      return out;
    }
    return node;
  };
  return strip(value);
}

std::string printed_payload_without_password(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const Json value = Json::parse(text, nullptr, false);
  // Text that is not JSON is masked as text; JSON holding a pass phrase is re-serialised without
  // it; any other payload is printed byte for byte.
  if (value.is_discarded()) return py_bytes_repr(mask_pass_phrase(text, "..."));
  return holds_password(value) ? py_bytes_repr(json_dumps(without_password(value))) : py_bytes_repr(payload);
}

namespace {
void write_stdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

std::optional<std::vector<std::string>> discover_servers(const DiscoveryRun& run, const std::optional<Json>* filter_type) {
  const std::string family(run.family);
  logger().print_debug(family + " start listening for broadcast...");
  bool found_server = false;
  std::vector<std::string> address_list;

  // Answers to an earlier run belong to that run.
  run.socket.drain(deadline_after(run.socket_timeout));
  const std::span<const std::uint8_t> query(reinterpret_cast<const std::uint8_t*>(run.query.data()), run.query.size());
  // A failed send ends the run with no value, and nothing is read.
  if (const int error_number = run.send(query, run.to)) {
    logger().print_error(family + " broadcast query to " + py_address(run.to.ip, run.to.port) +
                         " failed: " + os_error_text(error_number));
    return std::nullopt;
  }
  write_stdout("\n\n");

  // Without listen_limit the run ends only when a read times out or fails.
  const net::Clock::time_point end = run.listen_limit ? deadline_after(*run.listen_limit) : net::Clock::time_point::max();
  const std::string skipped = " " + std::string(run.skipped_word) + ": ";
  std::uint8_t buffer[1024];
  // The limit is checked before every read as well: reading a queued datagram does not wait,
  // so a flood would otherwise never reach the deadline inside the read.
  while (net::Clock::now() < end) {
    // Each read waits at most one socket time-out and never past the run's end, so a quiet spell
    // of one time-out ends the run.
    const net::ReceiveResult received = run.socket.receive_from(buffer, std::min(deadline_after(run.socket_timeout), end));
    if (received.status == net::IoStatus::TIMEOUT) break;
    if (received.status != net::IoStatus::OK) {
      const int error_number = errno;
      logger().print_error(family + " broadcast receive failed: " + os_error_text(error_number));
      break;
    }
    const std::span<const std::uint8_t> payload(buffer, received.size);
    const std::string sender = py_address(received.from.ip, received.from.port);
    // Answers that are not UTF-8 are skipped with a warning and add no address.
    if (auto error = utf8_error(payload)) {
      logger().print_warning(family + " broadcast answer from " + sender + skipped + *error);
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    const std::string line = "Received from " + sender + ":" + std::string(text);
    if (run.answers_at_info) {
      logger().print_info(line);
    } else {
      logger().print_debug(line);
    }
    // Without a filter every readable answer appends its sender's address in arrival order; with
    // one, only a JSON object whose "type" equals the filter does.
    if (filter_type == nullptr || !filter_type->has_value()) {
      address_list.push_back(received.from.ip);
      found_server = true;
      continue;
    }
    const Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
      logger().print_warning(family + " broadcast answer from " + sender + skipped + "not a JSON object");
      continue;
    }
    const auto type = answer.find("type");
    if (type != answer.end() && *type == **filter_type) {
      address_list.push_back(received.from.ip);
      found_server = true;
    }
  }

  // An empty result is logged as an error and gives no value, never an empty list.
  if (!found_server) {
    logger().print_error("Do not have any server! [Timeout] \n");
    return std::nullopt;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < address_list.size(); ++i) {
    if (i > 0) list += ", ";
    list += py_repr(address_list[i]);
  }
  list += "]";
  write_stdout("\n\nfound servers\n" + list + "\nlookup Finished! \n\n");
  // The pause runs only after a run that found servers; failures return at once.
  run.pause(run.found_pause);
  return address_list;
}

}  // namespace tarvic_core::zq_mvk
