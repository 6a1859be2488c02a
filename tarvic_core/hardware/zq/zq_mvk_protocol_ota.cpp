/*
 * Sends the firmware-update commands. Each public function names one target path and hands it to a
 * single shared trigger, which checks registration, builds a SET request, adds the version text as
 * "property" when one is given, and sends it to the communication port without asking for a reply.
 * The result reflects only the registration check, never what the actuator did.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ota.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_command_support.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

namespace tarvic_core::zq_mvk::protocol_ota {

namespace {

FunctionResult trigger(std::string_view server_ip, std::string_view target,
                       std::optional<std::string_view> version_str = std::nullopt) {
  // The check comes before the request is built, so an unknown address sends nothing, and this is
  // the only path that returns FAIL.
  if (!detail::registered(server_ip)) {
    logger().print_warning(std::string(server_ip) + " zq_mvk actuator not registered");
    return FunctionResult::FAIL;
  }
  Json request = detail::make_request("SET", target);
  if (version_str) request["property"] = *version_str;
  // The returned value is dropped: with reply_enable false no reply is awaited, so SUCCESS means
  // only that the request was handed over.
  json_protocol_send_recv(server_ip, MVKPort::PORT_COMM, request, {.reply_enable = false});
  return FunctionResult::SUCCESS;
}

}  // namespace

FunctionResult ota(std::string_view server_ip) { return trigger(server_ip, "/ota"); }
FunctionResult ota_test(std::string_view server_ip) { return trigger(server_ip, "/ota_test"); }
FunctionResult ota_devel(std::string_view server_ip) { return trigger(server_ip, "/ota_devel"); }
FunctionResult ota_cloud(std::string_view server_ip) { return trigger(server_ip, "/ota_cloud"); }
// Only the two custom variants pass a version text, and it becomes the request's "property"
// member.
FunctionResult ota_custom(std::string_view server_ip, std::string_view version_str) {
  return trigger(server_ip, "/ota_custom", version_str);
}
FunctionResult ota_driver(std::string_view server_ip) { return trigger(server_ip, "/ota_driver"); }
FunctionResult ota_driver_test(std::string_view server_ip) { return trigger(server_ip, "/ota_driver_test"); }
FunctionResult ota_driver_devel(std::string_view server_ip) { return trigger(server_ip, "/ota_driver_devel"); }
FunctionResult ota_driver_cloud(std::string_view server_ip) { return trigger(server_ip, "/ota_driver_cloud"); }
FunctionResult ota_driver_custom(std::string_view server_ip, std::string_view version_str) {
  return trigger(server_ip, "/ota_driver_custom", version_str);
}

}  // namespace tarvic_core::zq_mvk::protocol_ota
