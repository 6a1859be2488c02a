/*
 * Implements the flood helpers. StrangerFlood finds a free loopback host by binding a probe
 * socket, opens its other sockets on that same host, and starts one jthread per socket; each
 * thread sends the payload in sendmmsg bursts until it is stopped or `longest` runs out, and all
 * threads add to one shared atomic count. longest_flooded_call starts a flood, waits until enough
 * has gone out, then times each call. FrozenLogWindow pins the rate limiter's clock. bounded_lines
 * and run_flood_rows read the captured log to check that each row's calls keep their limit and
 * that its lines stay bounded.
 */
#include "support/stranger_flood.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"

namespace tarvic_core::testing_support {

namespace {

// Datagrams per sendmmsg call; every entry of the array points at the same payload and address.
constexpr unsigned kBurst = 32;

}  // namespace

StrangerFlood::StrangerFlood(net::Endpoint target, std::string payload, std::chrono::milliseconds longest,
                             int senders) {
  // Tries up to 64 random hosts. The probe's exclusive bind is what shows a host is free, and the
  // probe is kept as the first sending socket.
  for (int attempt = 0; attempt < 64 && host_.empty(); ++attempt) {
    const std::string candidate = free_loopback_host();
    net::UdpSocket probe = net::UdpSocket::open();
    if (probe.valid() && probe.bind_exclusive({candidate, 0})) {
      host_ = candidate;
      sockets_.push_back(std::move(probe));
    }
  }
  if (host_.empty()) throw std::runtime_error("StrangerFlood: no loopback address binds");
  // The other sockets bind the same host at any port, so every datagram comes from the one
  // stranger address; with `senders` below 1 only the probe sends.
  while (static_cast<int>(sockets_.size()) < senders) {
    sockets_.push_back(net::UdpSocket::open());
    if (!sockets_.back().bind_exclusive({host_, 0})) throw std::runtime_error("StrangerFlood: no sending socket");
  }
  for (const net::UdpSocket& socket : sockets_) {
    // The lambda holds a reference into sockets_, which stays valid because nothing changes
    // sockets_ once the threads start; the jthread passes its stop_token as the first argument.
    threads_.emplace_back([this, &socket, target, payload, longest](std::stop_token token) {
      run(token, socket, target, payload, longest);
    });
  }
}

StrangerFlood::~StrangerFlood() { stop(); }

// Stop is requested on every thread before any join, so they wind down together; a second stop(),
// as the destructor makes, finds none joinable.
void StrangerFlood::stop() {
  for (auto& thread : threads_) thread.request_stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// Polls the atomic count every 200 µs and gives false once the timeout passes with fewer sent.
bool StrangerFlood::wait_sent(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (sent_.load() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void StrangerFlood::run(std::stop_token token, const net::UdpSocket& socket, net::Endpoint target, std::string payload,
                        std::chrono::milliseconds longest) {
  const auto address = net::to_sockaddr(target);
  // An endpoint that cannot be converted ends this thread at once with nothing sent, so wait_sent
  // times out.
  if (!address) return;
  iovec data{payload.data(), payload.size()};
  mmsghdr messages[kBurst] = {};
  for (auto& message : messages) {
    // msg_name is a non-const pointer, hence the cast; all 32 headers share this address and one
    // iovec.
    message.msg_hdr.msg_name = const_cast<sockaddr_in*>(&*address);
    message.msg_hdr.msg_namelen = sizeof *address;
    message.msg_hdr.msg_iov = &data;
    message.msg_hdr.msg_iovlen = 1;
  }
  const auto end = std::chrono::steady_clock::now() + longest;
  while (!token.stop_requested() && std::chrono::steady_clock::now() < end) {
    // sendmmsg may send fewer than kBurst, and the count adds exactly n.
    const int n = ::sendmmsg(socket.fd(), messages, kBurst, 0);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == ENOBUFS) {
      net::wait_writable(socket.fd(), net::Clock::now() + std::chrono::milliseconds(1));
    } else if (errno != EINTR) {
      return;
    }
  }
}

// Takes the first recorded request, in arrival order, on the given port or on any port; with none,
// the test fails and a default endpoint comes back.
net::Endpoint asker_of(const ScriptedUdpDevice& device, std::optional<std::uint16_t> port) {
  for (const DeviceRequest& request : device.requests()) {
    if (!port || request.port == *port) return request.from;
  }
  ADD_FAILURE() << "the device was never asked";
  return {};
}

std::chrono::nanoseconds longest_flooded_call(const net::Endpoint& target, std::string payload, int times,
                                              const std::function<void()>& call) {
  StrangerFlood flood(target, std::move(payload));
  // Enough to fill any receive queue of the drivers before the first call.
  if (!flood.wait_sent(4000, std::chrono::milliseconds(2000))) return std::chrono::nanoseconds::max();
  // With `times` at 0 or below, no call runs and the result is zero; the flood stops when `flood`
  // goes out of scope at return.
  std::chrono::nanoseconds longest{0};
  for (int n = 0; n < times; ++n) {
    const auto begin = std::chrono::steady_clock::now();
    call();
    longest = std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - begin);
  }
  return longest;
}

FrozenLogWindow::FrozenLogWindow() {
  // The clock is taken once, and the limiter's clock keeps giving that instant; the destructor
  // restores the default options.
  const auto frozen = std::chrono::steady_clock::now();
  LogRateLimiter::instance().set_options({.clock = [frozen] { return frozen; }});
}

FrozenLogWindow::~FrozenLogWindow() { LogRateLimiter::instance().set_options({}); }

void FrozenLogWindow::tell() {
  // New options tell every group's count and forget the groups; the clock stays frozen.
  const auto frozen = std::chrono::steady_clock::now();
  LogRateLimiter::instance().set_options({.clock = [frozen] { return frozen; }});
}

// A count line has ": ", then " more line" after the last ": ", then " left out in ". For "a: 12
// more lines left out in …" the digits between colon+2 and " more line" give 12.
BoundedLines bounded_lines(const std::vector<std::string>& messages, std::string_view text, std::string_view kind) {
  BoundedLines lines;
  static constexpr std::string_view kMore = " more line";
  for (const std::string& message : messages) {
    const auto colon = message.rfind(": ");
    const auto more = message.find(kMore, colon == std::string::npos ? 0 : colon);
    const bool count_line = colon != std::string::npos && more != std::string::npos &&
                            message.find(" left out in ", more) != std::string::npos;
    if (!count_line) {
      if (message.starts_with(text)) ++lines.written;
      continue;
    }
    // Count lines of other kinds are skipped and never counted as written.
    if (!message.starts_with(kind)) continue;
    std::size_t count = 0;
    const char* first = message.data() + colon + 2;
    const auto [end, error] = std::from_chars(first, message.data() + more, count);
    // The number must fill the whole span up to " more line"; "12x" or an overflow adds nothing.
    if (error == std::errc{} && end == message.data() + more) lines.left_out += count;
  }
  return lines;
}

void run_flood_rows(const std::vector<FloodRow>& rows, const std::function<std::vector<std::string>()>& messages,
                    const std::function<void()>& clear, std::size_t most_lines) {
  for (const FloodRow& row : rows) {
    SCOPED_TRACE(row.name);
    FrozenLogWindow window;
    const net::Endpoint target = row.warm_up();
    // Clearing after the warm-up leaves only the flood period's lines in the log.
    clear();
    const auto longest = longest_flooded_call(target, row.payload, row.calls, row.call);
    EXPECT_LE(longest, row.limit);
    // Makes the held-back counts written before the log is read.
    window.tell();
    const std::vector<std::string> written = messages();
    for (const FloodLines& lines : row.lines) {
      const BoundedLines counted = bounded_lines(written, lines.text, lines.kind);
      EXPECT_GE(counted.written, 1u) << lines.text;
      EXPECT_LE(counted.written, 5u) << lines.text;
      if (lines.flood_writes_more) EXPECT_GT(counted.left_out, 0u) << lines.text;
    }
    // Nothing else grows with the flood: the lines above, their counts and the calls' own.
    EXPECT_LE(written.size(), most_lines);
  }
}

}  // namespace tarvic_core::testing_support
