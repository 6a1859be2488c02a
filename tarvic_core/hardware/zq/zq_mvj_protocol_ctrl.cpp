/*
 * Sends the control-port commands of the encoders, each one JSON request on PORT_CTRL that waits
 * for a reply. The readers get_measured and get_home_offset unpack chosen members of the reply
 * into small structs that keep "no reply" apart from "reply without the value".
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_ctrl.hpp"

#include <string>

#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

namespace tarvic_core::zq_mvj {

namespace {

Json request(const char* method, const char* target) { return Json{{"method", method}, {"reqTarget", target}}; }

std::optional<Json> ask(std::string_view server_ip, Json send_data) {
  return json_protocol_send_recv(server_ip, MVJPort::PORT_CTRL, send_data, {.reply_enable = true});
}

// Gives a copy of the member, or no value when the key is absent; on a reply that is not an
// object, find gives end() and so no value as well.
std::optional<Json> member(const Json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  return *it;
}

}  // namespace

// Sends the same request as get_root; only its use as a liveness probe by check() differs.
std::optional<Json> watchdog(std::string_view server_ip) { return ask(server_ip, request("GET", "/")); }
std::optional<Json> get_root(std::string_view server_ip) { return ask(server_ip, request("GET", "/")); }
std::optional<Json> set_root(std::string_view server_ip) { return ask(server_ip, request("SET", "/")); }

std::optional<Json> get_config(std::string_view server_ip) {
  Json send_data = request("GET", "/config");
  // The empty "property" asks for the configuration itself; save_config sends "save" on the same
  // target.
  send_data["property"] = "";
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> set_config(std::string_view server_ip, const std::optional<Json>& dict) {
  Json send_data = request("SET", "/config");
  // Without dict the request is a bare SET on "/config"; with one, only its "home_offset" is
  // copied and every other member is left out.
  if (dict) {
    const auto it = dict->is_object() ? dict->find("home_offset") : dict->end();
    if (!dict->is_object() || it == dict->end()) {
      logger().print_warning(std::string(server_ip) + " zq_mvj except set_config needs 'home_offset'");
      return std::nullopt;
    }
    send_data["home_offset"] = *it;
  }
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> save_config(std::string_view server_ip) {
  Json send_data = request("SET", "/config");
  send_data["property"] = "save";
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> reboot(std::string_view server_ip) { return ask(server_ip, request("SET", "/reboot")); }

std::optional<Json> set_home_offset(std::string_view server_ip, const Json& home_offset) {
  Json send_data = request("SET", "/home_offset");
  send_data["home_offset"] = home_offset;
  return ask(server_ip, std::move(send_data));
}

std::optional<Json> set_home_position(std::string_view server_ip) {
  return ask(server_ip, request("SET", "/home_position"));
}

MeasuredAngle get_measured(std::string_view server_ip) {
  const std::optional<Json> reply = ask(server_ip, request("GET", "/measured"));
  // No reply sets timeout and leaves both values empty; a reply lacking "angle" or "radian" leaves
  // just that value empty with timeout false.
  if (!reply) return {std::nullopt, std::nullopt, true};
  return {member(*reply, "angle"), member(*reply, "radian"), false};
}

HomeOffset get_home_offset(std::string_view server_ip) {
  const std::optional<Json> reply = ask(server_ip, request("GET", "/home_offset"));
  if (!reply) return {std::nullopt, true};
  return {member(*reply, "home_offset"), false};
}

}  // namespace tarvic_core::zq_mvj
