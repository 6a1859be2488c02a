#pragma once
// Communication commands of the smart encoders, on their communication port: root target,
// network configuration (its pass phrase never reaches the log), saving it, reboot. Each gives
// the encoder's reply (an object with "status" "OK") or no value.
#include <optional>
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvj {

// The nine network settings that set_comm_config sends, in order.
inline constexpr std::string_view COMM_CONFIG_KEYS[] = {"name",       "DHCP_enable", "SSID",
                                                        "password",   "static_IP",   "gateway",
                                                        "subnet_mask", "dns_1",      "dns_2"};

std::optional<Json> get_comm_root(std::string_view server_ip);
// `dict` is taken for symmetry with the other writes; the request is the root target alone.
std::optional<Json> set_comm_root(std::string_view server_ip, const Json& dict);
std::optional<Json> get_comm_config(std::string_view server_ip);
// Sends every one of the nine settings, null where `dict` has none; other keys are not sent.
std::optional<Json> set_comm_config(std::string_view server_ip, const Json& dict);
std::optional<Json> save_comm_config(std::string_view server_ip);
std::optional<Json> reboot_comm(std::string_view server_ip);

}  // namespace tarvic_core::zq_mvj
