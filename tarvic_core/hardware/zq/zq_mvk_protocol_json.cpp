/*
 * Ties the actuators to the shared device transport. One DeviceLine, built on first use, carries
 * the texts for unregistered addresses and short group request lists, the log masking and printing
 * functions, and the lookups of the communication switch and of the sockets. Both send functions
 * pass that same line to the generic exchange.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk {

namespace {

// Each lookup resolves the address when it is called, through the global registries, so actuators
// registered after the line was built are still found. An address with no record gives no
// comm_enable value.
DeviceLine make_line() {
  DeviceLine line;
  line.tag = "zq_mvk";
  line.not_registered = [](std::string_view) { return std::string("zq_mvk actuator not registered"); };
  line.short_request_list = [](std::string_view, std::size_t requests, std::size_t devices) {
    return "zq_mvk group call has " + std::to_string(requests) + " requests for " + std::to_string(devices) +
           " actuators";
  };
  line.byte_group_no_set_word = "except:";
  line.status_warning_shows_reply = true;
  line.shown = masked_for_log;
  line.printed_json = printed_payload;
  line.printed_bytes = printed_payload;
  line.comm_enable = [](std::string_view ip) -> std::optional<bool> {
    auto record = gl_mvk_group().find(ip);
    if (!record) return std::nullopt;
    return record->comm_enable.load();
  };
  line.json_channel = [](std::string_view ip) { return channel_of(gl_mvk_socket_group().find(ip), true); };
  // Both channels look up the set registered for the address; only the flag passed to channel_of
  // differs.
  line.byte_channel = [](std::string_view ip) { return channel_of(gl_mvk_socket_group().find(ip), false); };
  return line;
}

}  // namespace

// The function-local static is built once, with initialization made thread-safe by the language,
// and the returned reference stays valid for the rest of the process.
const DeviceLine& mvk_line() {
  static const DeviceLine line = make_line();
  return line;
}

std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options) {
  return json_send_recv(mvk_line(), server_ip, port, send_data, options);
}

std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options) {
  return json_group_send_recv(mvk_line(), server_ips, port, requests, options);
}

}  // namespace tarvic_core::zq_mvk
