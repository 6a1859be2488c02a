#include "tarvic_core/hardware/zq/zq_pnx_socket.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::pnx {

std::string errno_text(int error_number) {
  return fmt::format("[Errno {}] {}", error_number, std::strerror(error_number));
}

namespace {

constexpr std::string_view kClosedText = "[Errno 9] Bad file descriptor";

// A receive without time-out waits in long slices: poll() takes its wait in int milliseconds.
constexpr auto kForeverSlice = std::chrono::hours(1);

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
  if (!valid() || !sock.valid()) {
    result.error = valid() ? std::string(kClosedText) : open_error_;
    return result;
  }
  if (!net::to_sockaddr(address)) {
    result.error = fmt::format("invalid IPv4 address: {}", py_repr(address.ip));
    return result;
  }
  errno = 0;
  if (sock.send_to(data, address)) {
    result.sent = static_cast<long>(data.size());
  } else {
    result.error = errno != 0 ? errno_text(errno) : std::string("SendData failed");
  }
  return result;
}

PNXDatagram PNXSocket::receive_on(net::UdpSocket& sock, std::size_t size,
                                  const std::function<bool(const PNXDatagram&)>& accept) {
  PNXDatagram datagram;
  if (!valid() || !sock.valid()) {
    datagram.error = valid() ? std::string(kClosedText) : open_error_;
    return datagram;
  }
  std::vector<std::uint8_t> buffer(size);
  const bool forever = !timeout_time.has_value();
  const bool non_blocking = !forever && *timeout_time <= 0.0;
  net::Clock::time_point deadline = net::Clock::time_point::min();
  if (!forever && !non_blocking) {
    deadline = net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(
                                       std::chrono::duration<double>(*timeout_time));
  }
  for (;;) {
    const auto slice_end = forever ? net::Clock::now() + kForeverSlice : deadline;
    errno = 0;
    net::ReceiveResult received = sock.receive_from(buffer, slice_end);
    if (received.status == net::IoStatus::OK) {
      datagram.status = PNXReceiveStatus::OK;
      datagram.data.assign(reinterpret_cast<const char*>(buffer.data()), received.size);
      datagram.address = received.from;
      datagram.truncated = received.truncated;
      if (!accept || accept(datagram)) return datagram;
      datagram = {};
      continue;
    }
    if (received.status == net::IoStatus::TIMEOUT) {
      if (forever) continue;
      datagram.status = non_blocking ? PNXReceiveStatus::WOULD_BLOCK : PNXReceiveStatus::TIMEOUT;
      datagram.error = non_blocking ? kWouldBlockText : kTimeoutText;
      return datagram;
    }
    datagram.status = PNXReceiveStatus::ERROR;
    datagram.error = errno != 0 ? errno_text(errno) : std::string("receive failed");
    return datagram;
  }
}

PNXSendResult PNXSocket::send_to(std::string_view data, const net::Endpoint& address) {
  return send_on(socket, data, address);
}

PNXDatagram PNXSocket::recv_from(std::size_t size) { return receive_on(socket, size, {}); }

PNXDatagram PNXSocket::recv_from_matching(std::size_t size, const std::function<bool(const PNXDatagram&)>& accept) {
  return receive_on(socket, size, accept);
}

PNXDatagram PNXSocket::recv_from_ip(std::size_t size, std::string_view ip) {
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

ReceiveThread::~ReceiveThread() {
  stop();
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void ReceiveThread::start() {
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
    pnx_logger().print_error("ReceiveThread error: " + reason);
    // A lasting error (a closed socket) must not spin a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pnx_logger().print_info(name_ + " stopped.");
  running_ = false;
}

void ReceiveThread::parse(std::string_view recv_data, const net::Endpoint& recv_address) {
  const int port = recv_address.port;
  if (port == PNXPort::PORT_FAST || port == PNXPort::PORT_CTRL) {
    pnx_logger().print_debug(fmt::format("recv from {} {} {}", recv_address.ip, port, py_bytes_repr(recv_data)));
  } else if (port == PNXPort::PORT_COMM) {
    pnx_logger().print_warning(
        fmt::format("Unknown message: {} {} {}", recv_address.ip, port, py_bytes_repr(recv_data)));
  }
}

}  // namespace tarvic_core::pnx
