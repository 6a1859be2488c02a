#pragma once
// JSON requests to smart actuators over UDP: one request and at most one reply per actuator
// (single form), or one request to each of several actuators with the replies filed by
// sender (group form). Requests are JSON objects that gain "reply_enable"; replies count only
// from the asked actuator and only with "status" "OK". Failures are logged and give no value.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvk {

struct JsonSendOptions {
  bool reply_enable = true;
  // Given back unchanged while communication with the actuator is off.
  std::optional<Json> comm_disable_response{};
  // Read and drop what the JSON socket holds first, until it stays quiet for a time-out.
  bool clear_recv_buffer = false;
};

// The actuator's whole reply (an object with "status" "OK"), or comm_disable_response, or no
// value. `send_data` gains the member "reply_enable".
std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options = {});

struct JsonGroupOptions {
  bool reply_enable = true;
  // The entry of every actuator whose communication is off.
  Json comm_disable_response = nullptr;
};

// An object keyed by address: first the enabled addresses, each mapped to {"data": the raw
// reply (binary) or null, "return": FunctionResult as an integer, then the reply's members
// but "status"}, then the disabled ones, each mapped to comm_disable_response. No value when
// reply_enable is false, or when an address is not registered or a request is missing
// (logged; nothing is sent then).
std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options = {});

}  // namespace tarvic_core::zq_mvk
