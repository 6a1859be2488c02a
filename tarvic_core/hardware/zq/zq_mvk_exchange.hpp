#pragma once
// Pieces shared by the smart actuator transports: the wait for a wanted reply that drops
// everything else, the checks a reply passes before it is used, and the log forms that keep
// a password out of the log.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_mvk {

// Waits on `sock` until `deadline` for a datagram whose sender `wanted` accepts. Every other
// datagram goes to `dropped` and the wait goes on, so foreign senders can neither answer nor
// stretch the wait. Gives OK with the wanted datagram in `buffer`, or TIMEOUT, or ERROR (errno
// tells why).
template <class Wanted, class Dropped>
net::ReceiveResult receive_wanted(net::UdpSocket& sock, std::span<std::uint8_t> buffer, net::Clock::time_point deadline,
                                  Wanted&& wanted, Dropped&& dropped) {
  for (;;) {
    net::ReceiveResult received = sock.receive_from(buffer, deadline);
    if (received.status != net::IoStatus::OK) return received;
    if (wanted(received.from.ip)) return received;
    dropped(received, std::span<const std::uint8_t>(buffer.data(), received.size));
  }
}

// Reads and drops whatever a socket holds, one receive time-out at a time, until a receive
// fails (the queue is empty for a whole time-out). Without a time-out it does not wait.
void drain_until_quiet(net::UdpSocket& sock, std::optional<double> timeout, std::size_t size);

// Why `bytes` are not UTF-8, in the words of the usual decoder ("'utf-8' codec can't decode
// byte 0xff in position 0: invalid start byte"); nothing when they are.
std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes);

// A reply parsed as a JSON object keeping member order, or the reason it is not one.
struct ParsedReply {
  std::optional<Json> object{};
  std::string error;
};
ParsedReply parse_json_object(std::span<const std::uint8_t> payload, bool truncated, std::size_t size_limit);

// The value with every member named "password" (at any depth) written as "***".
Json masked_for_log(const Json& value);
bool holds_password(const Json& value);
// The printed form of a JSON datagram for the log, with a password masked.
std::string printed_payload(std::span<const std::uint8_t> payload);
// ('ip', port, b'...') of a dropped datagram; `mask` hides a password in the payload.
std::string printed_datagram(const net::ReceiveResult& received, std::span<const std::uint8_t> payload, bool mask);

}  // namespace tarvic_core::zq_mvk
