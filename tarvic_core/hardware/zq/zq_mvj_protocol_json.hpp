#pragma once
// JSON requests to smart encoders over UDP: one request and at most one reply (single form),
// or one request to each of several encoders with the replies filed by sender (group form).
// Requests are JSON objects that gain "reply_enable"; a reply counts only from the asked
// encoder (any source port) and only with "status" "OK". Datagrams queued before a request are
// dropped, so a late reply of an earlier exchange never answers a later one. Failures are
// logged with the encoder's address and give no value; no pass phrase reaches the log. The
// transport is the one of every smart device line (zq_mvk_transport).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvk_transport.hpp"

namespace tarvic_core::zq_mvj {

using JsonSendOptions = zq_mvk::JsonSendOptions;
using JsonGroupOptions = zq_mvk::JsonGroupOptions;

// The encoders' line of the shared transport: its texts, its pass-phrase rule (left out), its
// registries and the socket locks.
const zq_mvk::DeviceLine& mvj_line();

// The encoder's whole reply (an object with "status" "OK"), or comm_disable_response, or no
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

}  // namespace tarvic_core::zq_mvj
