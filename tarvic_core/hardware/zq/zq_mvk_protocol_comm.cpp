/*
 * Sends JSON requests to the communication port and always waits for a reply. Each command builds
 * its request with make_request, sends it through exchange and reduces the reply to a
 * FunctionResult, except get_root, which returns the reply whole. set_subscribe counts any reply
 * as success, while the config and reboot commands go through status_acknowledge and need "status"
 * to be exactly "OK". reboot_group sends one reboot request to every address in a single group
 * call and reads each actuator's "return" field.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_comm.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_command_support.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

namespace tarvic_core::zq_mvk::protocol_comm {

using detail::make_request;

namespace {

// On this port a reply is always requested, so a silent actuator means no value.
std::optional<Json> exchange(std::string_view server_ip, Json& request) {
  return json_protocol_send_recv(server_ip, MVKPort::PORT_COMM, request, {.reply_enable = true});
}

FunctionResult status_acknowledge(std::string_view server_ip, Json request) {
  auto reply = exchange(server_ip, request);
  if (!reply) return FunctionResult::FAIL;
  // A missing or non-string status gives FAIL, and so does any text other than "OK".
  const Json status = detail::value_of(*reply, "status");
  return status.is_string() && status.get_ref<const std::string&>() == "OK" ? FunctionResult::SUCCESS
                                                                            : FunctionResult::FAIL;
}

}  // namespace

FunctionResult set_subscribe(std::string_view server_ip, int port, bool enable) {
  Json request = make_request("SET", "/subscribe");
  request["port"] = port;
  request["enable"] = enable;
  // The subscription always asks for all four measurements; only the port and the on/off flag
  // vary.
  request["position"] = true;
  request["velocity"] = true;
  request["current"] = true;
  request["torque"] = true;
  return exchange(server_ip, request) ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

JsonReply get_root(std::string_view server_ip) {
  Json request = make_request("GET", "/");
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  return {FunctionResult::SUCCESS, std::move(*reply)};
}

FunctionResult get_config(std::string_view server_ip) { return status_acknowledge(server_ip, make_request("GET", "/config")); }

FunctionResult set_config(std::string_view server_ip, const Json& dict) {
  Json request = make_request("SET", "/config");
  // Every network key is sent in NETWORK_KEYS order, even when `dict` lacks it.
  for (std::string_view key : NETWORK_KEYS) request[std::string(key)] = detail::value_of(dict, key);
  return status_acknowledge(server_ip, std::move(request));
}

FunctionResult save_config(std::string_view server_ip) {
  Json request = make_request("SET", "/config");
  request["property"] = "save";
  return status_acknowledge(server_ip, std::move(request));
}

FunctionResult erase_config(std::string_view server_ip) {
  Json request = make_request("SET", "/config");
  request["property"] = "erase";
  return status_acknowledge(server_ip, std::move(request));
}

FunctionResult reboot(std::string_view server_ip) { return status_acknowledge(server_ip, make_request("SET", "/reboot")); }

GroupResults reboot_group(std::span<const std::string> server_ips) {
  // Every address gets a copy of the same request, so requests lines up index by index with
  // server_ips.
  std::vector<Json> requests(server_ips.size(), make_request("SET", "/reboot"));
  auto table = json_protocol_group_send_recv(server_ips, MVKPort::PORT_COMM, requests, {.reply_enable = true});
  GroupResults out;
  // Only tells whether the group call returned a table; the outcome for each actuator is in
  // results.
  out.result = table ? FunctionResult::SUCCESS : FunctionResult::FAIL;
  out.results.assign(server_ips.size(), std::nullopt);
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const Json* entry = detail::entry_of(table, server_ips[i]);
    // Addresses for which entry_of finds nothing keep an empty slot.
    if (entry == nullptr) continue;
    const Json code = detail::value_of(*entry, "return");
    // A non-integer "return" also leaves the slot empty; an integer is cast to FunctionResult with
    // no range check.
    if (code.is_number_integer()) out.results[i] = static_cast<FunctionResult>(code.get<int>());
  }
  return out;
}

}  // namespace tarvic_core::zq_mvk::protocol_comm
