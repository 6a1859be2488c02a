#pragma once
// JSON commands of a smart actuator's communication port (2334): the measurement subscription,
// the root object, the network configuration, and reboot (single and group).
#include <span>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"

namespace tarvic_core::zq_mvk::protocol_comm {

// The network keys of set_config, in the order they are sent.
inline constexpr std::array<std::string_view, 9> NETWORK_KEYS = {
    "name", "DHCP_enable", "SSID", "password", "static_IP", "gateway", "subnet_mask", "dns_1", "dns_2"};

// SUCCESS for any reply, FAIL for none.
FunctionResult set_subscribe(std::string_view server_ip, int port, bool enable);
JsonReply get_root(std::string_view server_ip);
// The following answer SUCCESS only for a reply whose "status" is "OK", FAIL otherwise.
FunctionResult get_config(std::string_view server_ip);
// Sends every network key: its value in `dict`, or null; other keys of `dict` are ignored.
FunctionResult set_config(std::string_view server_ip, const Json& dict);
FunctionResult save_config(std::string_view server_ip);
FunctionResult erase_config(std::string_view server_ip);
FunctionResult reboot(std::string_view server_ip);
// One result per address; empty for an actuator whose communication is off.
GroupResults reboot_group(std::span<const std::string> server_ips);

}  // namespace tarvic_core::zq_mvk::protocol_comm
