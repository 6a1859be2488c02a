/*
 * Sends the firmware-update triggers on the communication port without asking for a reply. The
 * targets differ only in their "reqTarget" path, and ota_custom adds the version text as
 * "property".
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_ota.hpp"

#include <string>

#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

namespace tarvic_core::zq_mvj {

namespace {

std::optional<FunctionResult> trigger(std::string_view server_ip, Json send_data) {
  // Any value from the transport counts as SUCCESS; when the transport gives none, no value is
  // passed on.
  if (!json_protocol_send_recv(server_ip, MVJPort::PORT_COMM, send_data, {.reply_enable = false})) return std::nullopt;
  return FunctionResult::SUCCESS;
}

Json target(const char* path) { return Json{{"method", "SET"}, {"reqTarget", path}}; }

}  // namespace

std::optional<FunctionResult> ota(std::string_view server_ip) { return trigger(server_ip, target("/ota")); }
std::optional<FunctionResult> ota_test(std::string_view server_ip) { return trigger(server_ip, target("/ota_test")); }
std::optional<FunctionResult> ota_devel(std::string_view server_ip) { return trigger(server_ip, target("/ota_devel")); }
std::optional<FunctionResult> ota_cloud(std::string_view server_ip) { return trigger(server_ip, target("/ota_cloud")); }

std::optional<FunctionResult> ota_custom(std::string_view server_ip, std::string_view version_str) {
  Json send_data = target("/ota_custom");
  // The version text is sent as given; nothing here checks its form.
  send_data["property"] = std::string(version_str);
  return trigger(server_ip, std::move(send_data));
}

}  // namespace tarvic_core::zq_mvj
