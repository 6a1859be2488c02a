#pragma once
// JSON requests to smart actuators over UDP: one request and at most one reply per actuator
// (single form), or one request to each of several actuators with the replies filed by
// sender (group form). Requests are JSON objects that gain "reply_enable"; replies count only
// from the asked actuator and only with "status" "OK". Failures are logged and give no value;
// a password shows as "***" in every line. The transport is the one of every smart device
// line (zq_mvk_transport).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_transport.hpp"

namespace tarvic_core::zq_mvk {

// The actuators' line of the shared transport: its texts, its pass-phrase mask, its registries.
const DeviceLine& mvk_line();

// The actuator's whole reply (an object with "status" "OK"), or comm_disable_response, or no
// value. `send_data` gains the member "reply_enable".
std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options = {});

// An object keyed by address: first the enabled addresses, each mapped to {"data": the raw
// reply (binary) or null, "return": FunctionResult as an integer, then the reply's members
// but "status"}, then the disabled ones, each mapped to comm_disable_response. No value when
// reply_enable is false, or when an address is not registered or a request is missing
// (logged; nothing is sent then).
std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options = {});

}  // namespace tarvic_core::zq_mvk
