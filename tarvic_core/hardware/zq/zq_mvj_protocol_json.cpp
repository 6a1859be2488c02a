/*
 * Ties the encoder driver to the shared smart-device transport. make_line fills a
 * zq_mvk::DeviceLine with the encoder texts, log filters, registry lookups and socket locks, and
 * both protocol functions hand that line with their own arguments to zq_mvk's JSON exchange.
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_mvj {

namespace {

zq_mvk::DeviceLine make_line() {
  zq_mvk::DeviceLine line;
  line.tag = "zq_mvj";
  line.not_registered = [](std::string_view word) { return "zq_mvj " + std::string(word) + " encoder not registered"; };
  line.short_request_list = [](std::string_view word, std::size_t requests, std::size_t devices) {
    return "zq_mvj " + std::string(word) + " " + std::to_string(requests) + " requests for " + std::to_string(devices) +
           " encoders";
  };
  line.byte_group_no_set_word = "exception:";
  // Status warnings leave the reply text out, and both printed forms drop any pass phrase before
  // the payload is logged.
  line.status_warning_shows_reply = false;
  line.shown = zq_mvk::without_password;
  line.printed_json = zq_mvk::printed_payload_without_password;
  line.printed_bytes = zq_mvk::printed_payload_without_password;
  line.any_listed_sender_answers = true;
  // No value means the address has no record; otherwise the record's atomic flag is read at call
  // time, so a later comm() takes effect on the next exchange.
  line.comm_enable = [](std::string_view ip) -> std::optional<bool> {
    auto record = gl_mvj_group().find(ip);
    if (!record) return std::nullopt;
    return record->comm_enable.load();
  };
  // The socket set is looked up on each call, so an address registered after the line was built
  // still resolves; JSON exchanges hold json_mutex and byte exchanges byte_mutex.
  line.json_channel = [](std::string_view ip) {
    return zq_mvk::channel_of(gl_mvj_socket_group().find(ip), true, &MVJSocket::json_mutex);
  };
  line.byte_channel = [](std::string_view ip) {
    return zq_mvk::channel_of(gl_mvj_socket_group().find(ip), false, &MVJSocket::byte_mutex);
  };
  return line;
}

}  // namespace

const zq_mvk::DeviceLine& mvj_line() {
  // Built once on first use; initialisation of a static local is thread-safe, and every later call
  // returns the same line.
  static const zq_mvk::DeviceLine line = make_line();
  return line;
}

std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options) {
  return zq_mvk::json_send_recv(mvj_line(), server_ip, port, send_data, options);
}

std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options) {
  return zq_mvk::json_group_send_recv(mvj_line(), server_ips, port, requests, options);
}

}  // namespace tarvic_core::zq_mvj
