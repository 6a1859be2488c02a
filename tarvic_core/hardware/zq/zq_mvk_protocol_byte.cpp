/*
 * Routes the fast byte channel through the shared transport on the line from mvk_line(). The
 * single form returns the transport result unchanged. The group form wraps the per-address entries
 * in MVKByteGroupResponse so that callers can look them up by address.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

namespace tarvic_core::zq_mvk {

// A linear scan in entry order; when an address appears more than once, the first entry wins.
const std::optional<Bytes>* MVKByteGroupResponse::find(std::string_view server_ip) const {
  for (const auto& [ip, value] : entries) {
    if (ip == server_ip) return &value;
  }
  return nullptr;
}

std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const FastSendOptions& options) {
  return byte_send_recv(mvk_line(), server_ip, port, send_messages, options);
}

std::optional<MVKByteGroupResponse> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                                  std::span<const Bytes> requests,
                                                                  const FastGroupOptions& options) {
  // A missing table from the transport is passed on as no value, so nothing is wrapped then.
  auto entries = byte_group_send_recv(mvk_line(), server_ips, port, requests, options);
  if (!entries) return std::nullopt;
  return MVKByteGroupResponse{std::move(*entries)};
}

}  // namespace tarvic_core::zq_mvk
