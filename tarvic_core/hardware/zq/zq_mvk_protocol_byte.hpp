#pragma once
// Fast byte commands to smart actuators over UDP: the caller's ready-made bytes out, at most
// one reply back from the asked actuator (single form), or one datagram to each of several
// actuators with the replies filed by sender (group form). The hot path of the fast mode:
// no encoding, no retry, no log line unless something fails or the set's debug flag is on.
// The transport is the one of every smart device line (zq_mvk_transport).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_transport.hpp"

namespace tarvic_core::zq_mvk {

using FastSendOptions = ByteSendOptions;
using FastGroupOptions = ByteGroupOptions;

// The reply payload (cut to 256 bytes), or comm_disable_response, or no value.
std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const FastSendOptions& options = {});

// One value per address: first the enabled addresses (the reply, or nothing when none came),
// then the disabled ones (comm_disable_response).
struct MVKByteGroupResponse {
  ByteGroupEntries entries;
  // The entry of `server_ip`; nullptr when the call did not hold it.
  const std::optional<Bytes>* find(std::string_view server_ip) const;
};

// No value when reply_enable is false, or when an address is not registered or a request is
// missing (logged; nothing is sent then).
std::optional<MVKByteGroupResponse> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                                  std::span<const Bytes> requests,
                                                                  const FastGroupOptions& options = {});

}  // namespace tarvic_core::zq_mvk
