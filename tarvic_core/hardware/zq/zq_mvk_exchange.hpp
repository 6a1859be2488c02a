#pragma once
// Pieces shared by the smart device transports: the bounded drain and exchange around the one
// wait of the socket layer, the checks a reply passes before it is used, the log forms that
// keep a password out of the log, and the rate limit of lines that device traffic causes.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_mvk {

// The socket sets of the smart actuators and encoders: a socket's time-out is the set's, but
// never below the socket's own floor (none when the set has none); every socket sends
// broadcasts and has its receive buffer; a send answers 0 or the errno of its failure.
std::optional<double> socket_timeout_floor(std::optional<double> timeout_time, double floor);
bool configure_device_socket(net::UdpSocket& sock, int receive_buffer);
int send_on(net::UdpSocket& sock, std::span<const std::uint8_t> data, const net::Endpoint& address);

// Reads and drops whatever a socket holds, until a receive waits in vain or one `timeout` has
// passed from the start, and at most DRAIN_MOST datagrams: a flood cannot hold the caller.
// Without a time-out it does not wait.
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
// The printed form of a JSON datagram for the log: its bytes with the value of every
// "password" member written as "***" (a datagram that is no JSON shows no value at all).
std::string printed_payload(std::span<const std::uint8_t> payload);
// ('ip', port, b'...') of a dropped datagram; `mask` hides a password in the payload.
std::string printed_datagram(const net::ReceiveResult& received, std::span<const std::uint8_t> payload, bool mask);

// The value without any member named "password" (at any depth), for families whose log lines
// leave the pass phrase out altogether instead of masking it.
Json without_password(const Json& value);
// The printed bytes form of a datagram for the log, with a "password" member left out (a
// datagram that is no JSON shows no value at all).
std::string printed_payload_without_password(std::span<const std::uint8_t> payload);

// One line caused by device traffic or a device's silence (a stranger, junk, a time-out): the
// text as it stands, through the process's rate limit per `kind` and `device`, so a flood or a
// dead device cannot fill the log. `text` is built only when the line is written.
template <class Text>
void device_line(LoggerLevel level, std::string_view kind, std::string_view device, Text&& text) {
  LogRateLimiter::instance().print_with(level, kind, device, std::forward<Text>(text));
}

// Whether a datagram from `sender` may answer a request sent to `asked`: only the asked address
// answers (any source port), except a request to the limited broadcast address, which any
// sender may answer.
inline bool answers_request(std::string_view asked, std::string_view sender) {
  return asked == "255.255.255.255" || asked == sender;
}

// One request/reply exchange on a socket that several callers share (the caller holds the
// socket's lock): drops what is queued (within the deadline, see UdpSocket::drain), sends
// `request` to `to`, then waits until `deadline` for a datagram from the asked address (see
// answers_request) whose bytes `answers` takes, dropping every other one through `dropped`.
// A failed send gives ERROR with `send_failed` set and errno telling why.
struct ExchangeResult {
  net::ReceiveResult received;
  bool send_failed = false;
  int error_number = 0;
};
// A reply of any content.
inline constexpr auto any_reply = [](std::span<const std::uint8_t>) { return true; };
// `sent` runs once the request is out, before the wait (for a line that logs the request).
template <class Answers, class Dropped, class Sent>
ExchangeResult exchange_on(net::UdpSocket& sock, std::span<const std::uint8_t> request, const net::Endpoint& to,
                           std::span<std::uint8_t> buffer, net::Clock::time_point deadline, Answers&& answers,
                           Dropped&& dropped, Sent&& sent) {
  ExchangeResult result;
  sock.drain(deadline);
  errno = 0;
  if (!sock.send_to(request, to)) {
    result.send_failed = true;
    result.error_number = errno != 0 ? errno : EMSGSIZE;
    return result;
  }
  sent();
  result.received = net::receive_wanted(
      sock, buffer, deadline,
      [&](const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
        return answers_request(to.ip, received.from.ip) && answers(payload);
      },
      dropped);
  if (result.received.status == net::IoStatus::ERROR) result.error_number = errno;
  return result;
}
template <class Dropped>
ExchangeResult exchange_on(net::UdpSocket& sock, std::span<const std::uint8_t> request, const net::Endpoint& to,
                           std::span<std::uint8_t> buffer, net::Clock::time_point deadline, Dropped&& dropped) {
  return exchange_on(sock, request, to, buffer, deadline, any_reply, std::forward<Dropped>(dropped), [] {});
}

// One discovery run of a smart device line: drops what an earlier run left queued, sends the
// query to the broadcast network and gathers the address of every answer (with `filter_type`,
// only JSON objects whose "type" equals it) until one socket time-out passes without an answer
// or, with `listen_limit`, until that many seconds have passed. Prints the list and pauses
// `found_pause` through `pause` when something answered; nullopt (logged) when nothing did.
struct DiscoveryRun {
  std::string_view family;         // "MVK", "MVJ": the start of the run's log texts
  std::string_view skipped_word;   // what a dropped answer's warning calls it
  bool answers_at_info = false;    // each answer logged at INFO instead of DEBUG
  net::UdpSocket& socket;
  std::function<int(std::span<const std::uint8_t>, const net::Endpoint&)> send;  // 0 or errno
  net::Endpoint to;
  std::string_view query;
  std::optional<double> socket_timeout;  // none: each read waits without limit
  std::optional<double> listen_limit;
  std::function<void(std::chrono::milliseconds)> pause;
  std::chrono::milliseconds found_pause{0};
};
std::optional<std::vector<std::string>> discover_servers(const DiscoveryRun& run, const std::optional<Json>* filter_type);

}  // namespace tarvic_core::zq_mvk
