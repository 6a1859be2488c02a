/*
 * Both byte-message calls forward their arguments unchanged to the shared zq_mvk byte transport,
 * with mvj_line() as the first argument. The encoder driver therefore adds no sending, receiving
 * or grouping logic of its own here.
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_byte.hpp"

#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

namespace tarvic_core::zq_mvj {

std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const ByteSendOptions& options) {
  return zq_mvk::byte_send_recv(mvj_line(), server_ip, port, send_messages, options);
}

std::optional<ByteGroupResult> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                             std::span<const Bytes> requests,
                                                             const ByteGroupOptions& options) {
  return zq_mvk::byte_group_send_recv(mvj_line(), server_ips, port, requests, options);
}

}  // namespace tarvic_core::zq_mvj
