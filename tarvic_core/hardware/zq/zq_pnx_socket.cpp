/*
 * Implements the hand drivers' UDP endpoint and the two listener helpers. PNXSocket opens three
 * broadcast-capable sockets in its constructor; any setup failure closes all three and keeps the
 * reason, which every later send or receive returns instead of touching a socket. The public send
 * and receive calls for each socket go through send_on and receive_on, which turn errno values and
 * time-outs into result values; receive_on takes its deadline from timeout_time and applies an
 * optional accept filter. ReceiveThread reads in a jthread in short slices and hands each datagram
 * to parse, which only logs it.
 */
#include "tarvic_core/hardware/zq/zq_pnx_socket.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::pnx {

std::string errno_text(int error_number) {
  return fmt::format("[Errno {}] {}", error_number, std::strerror(error_number));
}

// Lines are limited per kind and hand together, so a silent hand writes at most what the limiter
// allows rather than one line per call.
void exchange_error(std::string_view kind, std::string_view hand, const std::string& text) {
  LogRateLimiter::instance().print(LoggerLevel::ERROR, kind, hand, text);
}

namespace {

// Used when the endpoint itself is valid but the chosen socket is not open.
constexpr std::string_view kClosedText = "[Errno 9] Bad file descriptor";

// A datagram's bytes as a log line shows them, with no pass phrase in them.
std::string shown(std::string_view data) { return py_bytes_repr(mask_pass_phrase(data, "\"***\"")); }

// Assigning a fresh socket replaces whatever `sock` held; each failure reads errno right after the
// failing call. The empty string on success is what the constructor tests.
std::string setup_socket(net::UdpSocket& sock, std::string_view name) {
  sock = net::UdpSocket::open();
  if (!sock.valid()) return fmt::format("{} could not be opened: {}", name, errno_text(errno));
  if (!sock.set_broadcast(true)) return fmt::format("{} refused SO_BROADCAST: {}", name, errno_text(errno));
  if (!sock.set_receive_buffer(PNXSocket::RECEIVE_BUFFER_SIZE)) {
    return fmt::format("{} refused SO_RCVBUF: {}", name, errno_text(errno));
  }
  return {};
}

}  // namespace

PNXSocket::PNXSocket(PNXSocketArgs args)
    : server_ip(std::move(args.server_ip)),
      timeout_time(args.timeout_time),
      broadcast_network(std::move(args.broadcast_network)),
      flag_debug(args.flag_debug) {
  // Sockets are set up in the order socket, json_socket, byte_socket; the first failure stops the
  // loop, so open_error_ holds only that reason and valid() stays false.
  for (auto [sock, name] : {std::pair{&socket, "socket"}, std::pair{&json_socket, "json_socket"},
                            std::pair{&byte_socket, "byte_socket"}}) {
    open_error_ = setup_socket(*sock, name);
    if (!open_error_.empty()) {
      // No half-built endpoint: close what was opened and say why.
      socket = {};
      json_socket = {};
      byte_socket = {};
      pnx_logger().print_error(fmt::format("PNXSocket: {}", open_error_));
      return;
    }
  }
  pnx_logger().print_debug("PNX start listening...");
}

PNXSocket::~PNXSocket() { stop(); }

PNXSendResult PNXSocket::send_on(net::UdpSocket& sock, std::string_view data, const net::Endpoint& address) {
  PNXSendResult result;
  // An endpoint that failed to open reports its open error, so callers learn why construction
  // failed.
  if (!valid() || !sock.valid()) {
    result.error = valid() ? std::string(kClosedText) : open_error_;
    return result;
  }
  // Checking the address first gives a readable error for a malformed ip instead of an errno text.
  if (!net::to_sockaddr(address)) {
    result.error = fmt::format("invalid IPv4 address: {}", py_repr(address.ip));
    return result;
  }
  // Cleared so that a failure which sets no errno falls back to "SendData failed" rather than a
  // stale number.
  errno = 0;
  if (sock.send_to(data, address)) {
    // On success `sent` is the payload length, for example 9 for "broadcast"; otherwise it stays
    // -1.
    result.sent = static_cast<long>(data.size());
  } else {
    result.error = errno != 0 ? errno_text(errno) : std::string("SendData failed");
  }
  return result;
}

// Example: 0.1 gives now plus 100 ms; no time-out never ends; 0 or a negative value ends now, so
// the wait returns at once.
net::Clock::time_point PNXSocket::deadline() const {
  if (!timeout_time) return net::Clock::time_point::max();
  if (*timeout_time <= 0.0) return net::Clock::now();
  return net::Clock::now() +
         std::chrono::duration_cast<net::Clock::duration>(std::chrono::duration<double>(*timeout_time));
}

// Only the main socket is drained; json_socket and byte_socket keep their queues.
void PNXSocket::drain() {
  if (valid()) socket.drain(deadline());
}

PNXDatagram PNXSocket::receive_on(net::UdpSocket& sock, std::size_t size,
                                  const std::function<bool(const PNXDatagram&)>& accept) {
  PNXDatagram datagram;
  if (!valid() || !sock.valid()) {
    datagram.error = valid() ? std::string(kClosedText) : open_error_;
    return datagram;
  }
  std::vector<std::uint8_t> buffer(size);
  // `wanted` fills `datagram` before `accept` sees it, so the filter can check the sender; a
  // refused datagram still leaves it filled, which is why it is reset below on failure.
  const auto wanted = [&](const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
    datagram.status = PNXReceiveStatus::OK;
    datagram.data.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
    datagram.address = received.from;
    datagram.truncated = received.truncated;
    return !accept || accept(datagram);
  };
  const bool non_blocking = timeout_time && *timeout_time <= 0.0;
  errno = 0;
  net::ReceiveResult received;
  if (non_blocking) {
    // Only what is queued already, and no more of it than a drain takes: a flood cannot turn a
    // read that must not wait into one that never ends.
    for (std::size_t taken = 0; taken < net::UdpSocket::DRAIN_MOST; ++taken) {
      received = sock.try_receive_from(buffer);
      if (received.status != net::IoStatus::OK ||
          wanted(received, std::span<const std::uint8_t>(buffer.data(), received.size))) {
        break;
      }
      // Marks the pass as refused, so that when DRAIN_MOST datagrams were all refused the result
      // reads as a would-block and not as OK.
      received.status = net::IoStatus::TIMEOUT;
    }
  } else {
    // The one wait of every exchange: the deadline holds for each datagram taken, so datagrams
    // that `accept` refuses can neither answer nor stretch the wait.
    received = net::receive_wanted(sock, buffer, deadline(), wanted, net::drop_silently);
  }
  if (received.status == net::IoStatus::OK) return datagram;
  // Captured before the reset and the text formatting can change errno.
  const int error_number = errno;
  datagram = {};
  if (received.status == net::IoStatus::TIMEOUT) {
    // With a zero time-out nothing queued is reported as WOULD_BLOCK with kWouldBlockText, not as
    // a time-out.
    datagram.status = non_blocking ? PNXReceiveStatus::WOULD_BLOCK : PNXReceiveStatus::TIMEOUT;
    datagram.error = non_blocking ? kWouldBlockText : kTimeoutText;
    return datagram;
  }
  datagram.status = PNXReceiveStatus::ERROR;
  datagram.error = error_number != 0 ? errno_text(error_number) : std::string("receive failed");
  return datagram;
}

PNXSendResult PNXSocket::send_to(std::string_view data, const net::Endpoint& address) {
  return send_on(socket, data, address);
}

PNXDatagram PNXSocket::recv_from(std::size_t size) { return receive_on(socket, size, {}); }

PNXDatagram PNXSocket::recv_from_matching(std::size_t size, const std::function<bool(const PNXDatagram&)>& accept) {
  return receive_on(socket, size, accept);
}

PNXDatagram PNXSocket::recv_from_ip(std::size_t size, std::string_view ip) {
  // Only the sender's address is compared, so a reply from any source port of the hand is taken.
  return receive_on(socket, size, [ip](const PNXDatagram& datagram) { return datagram.address.ip == ip; });
}

PNXSendResult PNXSocket::json_send_to(std::string_view data, const net::Endpoint& address) {
  return send_on(json_socket, data, address);
}

PNXDatagram PNXSocket::json_recv_from(std::size_t size) { return receive_on(json_socket, size, {}); }

PNXSendResult PNXSocket::byte_send_to(std::string_view data, const net::Endpoint& address) {
  return send_on(byte_socket, data, address);
}

PNXDatagram PNXSocket::byte_recv_from(std::size_t size) { return receive_on(byte_socket, size, {}); }

bool SendThread::send(std::string_view data, const net::Endpoint& address) { return sock_.send_to(data, address); }

// The stop flag and the stop request both end run's loop, so the join waits at most about one
// WAIT_SLICE plus a parse.
ReceiveThread::~ReceiveThread() {
  stop();
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void ReceiveThread::start() {
  // A thread that has ended but was never joined is still joinable, so start() does nothing until
  // join() has been called.
  if (thread_.joinable()) return;
  stop_event_ = false;
  running_ = true;
  thread_ = std::jthread([this](std::stop_token token) { run(token); });
}

void ReceiveThread::join() {
  if (thread_.joinable()) thread_.join();
}

void ReceiveThread::run(std::stop_token token) {
  pnx_logger().print_debug(name_ + " started.");
  std::vector<std::uint8_t> buffer(RECEIVE_SIZE);
  // Each pass waits at most WAIT_SLICE (20 ms), so with no traffic a stop is seen within about 20
  // ms.
  while (!stopped() && !token.stop_requested()) {
    errno = 0;
    net::ReceiveResult received = sock_.receive_from(buffer, net::Clock::now() + WAIT_SLICE);
    if (received.status == net::IoStatus::OK) {
      parse(std::string_view(reinterpret_cast<const char*>(buffer.data()), received.size), received.from);
      continue;
    }
    if (received.status == net::IoStatus::TIMEOUT) continue;
    const std::string reason = !sock_.valid() ? std::string(kClosedText)
                               : errno != 0   ? errno_text(errno)
                                              : std::string("receive failed");
    // A failing socket logs one line per pass, at most about one per millisecond because of the
    // sleep.
    pnx_logger().print_error("ReceiveThread error: " + reason);
    // A lasting error (a closed socket) must not spin a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pnx_logger().print_info(name_ + " stopped.");
  running_ = false;
}

// The match is on the sender's source port; datagrams from any port other than the three hand
// ports are not logged at all.
void ReceiveThread::parse(std::string_view recv_data, const net::Endpoint& recv_address) {
  const int port = recv_address.port;
  if (port == PNXPort::PORT_FAST || port == PNXPort::PORT_CTRL) {
    pnx_logger().print_debug(fmt::format("recv from {} {} {}", recv_address.ip, port, shown(recv_data)));
  } else if (port == PNXPort::PORT_COMM) {
    // Anyone can send to the socket: its lines are limited per sender.
    LogRateLimiter::instance().print_with(LoggerLevel::WARNING, "Unknown message", recv_address.ip, [&] {
      return fmt::format("Unknown message: {} {} {}", recv_address.ip, port, shown(recv_data));
    });
  }
}

}  // namespace tarvic_core::pnx
