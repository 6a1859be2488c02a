#pragma once
// Raw byte messages to smart encoders over their byte socket: one request and at most one
// reply (single form), or one request to each of several encoders with the replies filed by
// sender (group form). As with the JSON requests, queued datagrams are dropped before a request
// and a reply counts only from the asked encoder. The transport is the one of every smart
// device line (zq_mvk_transport).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_transport.hpp"

namespace tarvic_core::zq_mvj {

using Bytes = std::vector<std::uint8_t>;
using ByteSendOptions = zq_mvk::ByteSendOptions;
using ByteGroupOptions = zq_mvk::ByteGroupOptions;

// The reply payload (at most 256 bytes), comm_disable_response, or no value.
std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const ByteSendOptions& options = {});

// Address and payload, enabled addresses first then disabled ones, each address once.
using ByteGroupResult = zq_mvk::ByteGroupEntries;

// No value when reply_enable is false, or when an address is not registered or a request is
// missing (logged; nothing is sent then).
std::optional<ByteGroupResult> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                             std::span<const Bytes> requests,
                                                             const ByteGroupOptions& options = {});

}  // namespace tarvic_core::zq_mvj
