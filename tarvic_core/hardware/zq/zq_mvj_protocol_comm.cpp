/*
 * Builds the communication-port commands of the encoders as JSON objects of "method" and
 * "reqTarget" and sends each through json_protocol_send_recv with a reply asked for. Reads and
 * writes of the configuration share the "/config" target and differ only in method and "property".
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_comm.hpp"

#include <string>

#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

namespace tarvic_core::zq_mvj {

namespace {

Json request(const char* method, const char* target) { return Json{{"method", method}, {"reqTarget", target}}; }

// send_data is taken by value because the transport adds "reply_enable" to the object it is
// handed; every command here waits for the encoder's answer on PORT_COMM.
std::optional<Json> ask(std::string_view server_ip, Json send_data) {
  return json_protocol_send_recv(server_ip, MVJPort::PORT_COMM, send_data, {.reply_enable = true});
}

}  // namespace

std::optional<Json> get_comm_root(std::string_view server_ip) { return ask(server_ip, request("GET", "/")); }

std::optional<Json> set_comm_root(std::string_view server_ip, const Json& /*dict*/) {
  return ask(server_ip, request("SET", "/"));
}

std::optional<Json> get_comm_config(std::string_view server_ip) { return ask(server_ip, request("GET", "/config")); }

std::optional<Json> set_comm_config(std::string_view server_ip, const Json& dict) {
  // A non-object such as an array or null is refused before any request is built or sent.
  if (!dict.is_object()) {
    logger().print_warning(std::string(server_ip) + " zq_mvj except set_comm_config needs a mapping of settings");
    return std::nullopt;
  }
  Json send_data = request("SET", "/config");
  send_data["property"] = "";
  // Keys that dict lacks go out as null, so the request always holds all nine settings in
  // COMM_CONFIG_KEYS order; for example {"SSID": "x"} sends "SSID" "x" and eight nulls.
  for (std::string_view key : COMM_CONFIG_KEYS) {
    const auto it = dict.find(key);
    send_data[std::string(key)] = it == dict.end() ? Json(nullptr) : *it;
  }
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> save_comm_config(std::string_view server_ip) {
  Json send_data = request("SET", "/config");
  // Same method and target as set_comm_config; the "save" property is what tells the two requests
  // apart.
  send_data["property"] = "save";
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> reboot_comm(std::string_view server_ip) { return ask(server_ip, request("SET", "/reboot")); }

}  // namespace tarvic_core::zq_mvj
