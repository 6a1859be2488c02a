#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_mvj {

MVJSocket::MVJSocket(MVJSocketOptions options)
    : server_ip(std::move(options.server_ip)),
      timeout_time(options.timeout_time),
      broadcast_network(std::move(options.broadcast_network)),
      flag_debug(options.flag_debug),
      socket(net::UdpSocket::open()),
      json_socket(net::UdpSocket::open()),
      byte_socket(net::UdpSocket::open()),
      socket_timeout(zq_mvk::socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_TIMEOUT)),
      json_socket_timeout(zq_mvk::socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_JSON_PORT_TIMEOUT)),
      byte_socket_timeout(zq_mvk::socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_BYTE_PORT_TIMEOUT)) {
  errno = 0;
  const bool ok = zq_mvk::configure_device_socket(socket, GENERAL_RECEIVE_BUFFER) &&
                  zq_mvk::configure_device_socket(json_socket, JSON_RECEIVE_BUFFER) &&
                  zq_mvk::configure_device_socket(byte_socket, BYTE_RECEIVE_BUFFER);
  if (!ok) {
    const int error_number = errno;
    logger().print_error("MVJSocket cannot open its sockets: " + zq_mvk::os_error_text(error_number));
    socket = net::UdpSocket();
    json_socket = net::UdpSocket();
    byte_socket = net::UdpSocket();
    return;
  }
  valid_ = true;
  logger().print_debug("MVJSocket start listening...");
}

int MVJSocket::send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return zq_mvk::send_on(socket, data, address);
}
int MVJSocket::json_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return zq_mvk::send_on(json_socket, data, address);
}
int MVJSocket::byte_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return zq_mvk::send_on(byte_socket, data, address);
}

net::ReceiveResult MVJSocket::recv_from(std::span<std::uint8_t> buffer) {
  return socket.receive_from(buffer, zq_mvk::deadline_after(socket_timeout));
}
net::ReceiveResult MVJSocket::json_recv_from(std::span<std::uint8_t> buffer) {
  return json_socket.receive_from(buffer, zq_mvk::deadline_after(json_socket_timeout));
}
net::ReceiveResult MVJSocket::byte_recv_from(std::span<std::uint8_t> buffer) {
  return byte_socket.receive_from(buffer, zq_mvk::deadline_after(byte_socket_timeout));
}

void MVJSocketGroup::add_socket(const std::string& server_ip, std::shared_ptr<MVJSocket> mvj_socket) {
  std::shared_ptr<MVJSocket> previous;
  std::lock_guard lock(mutex_);
  previous = std::exchange(socket_map_[server_ip], std::move(mvj_socket));
}

std::shared_ptr<MVJSocket> MVJSocketGroup::find(std::string_view server_ip) const {
  std::lock_guard lock(mutex_);
  auto it = socket_map_.find(server_ip);
  return it == socket_map_.end() ? nullptr : it->second;
}

const std::shared_ptr<MVJSocket>& gl_mvj_socket() {
  // The driver also runs in programs without a configuration: the default network then.
  static const std::shared_ptr<MVJSocket> instance = std::make_shared<MVJSocket>(MVJSocketOptions{
      .timeout_time = 1.0,
      .broadcast_network =
          json_string_or(config_section_if_present("zq_mvj"), "broadcast_network", "192.168.137.255"),
  });
  return instance;
}

MVJSocketGroup& gl_mvj_socket_group() {
  static MVJSocketGroup group;
  return group;
}

// ---- receive thread ----------------------------------------------------------------------

void ReceiveThread::start() {
  std::lock_guard lock(_thread_mutex);
  if (_alive.load()) return;
  if (_thread.joinable()) _thread.join();
  _stop_event = false;
  _alive = true;
  _thread = std::jthread([this](std::stop_token token) { run(token); });
}

void ReceiveThread::stop() {
  _stop_event = true;
  std::lock_guard lock(_thread_mutex);
  if (_thread.joinable()) {
    _thread.request_stop();
    _thread.join();
  }
}

std::optional<std::string> ReceiveThread::parse(std::span<const std::uint8_t> recv_data,
                                                const net::Endpoint& recv_address) {
  const std::string shown =
      recv_address.ip + " " + std::to_string(recv_address.port) + " " + zq_mvk::printed_payload_without_password(recv_data);
  switch (recv_address.port) {
    case MVJPort::PORT_FAST:
      // The first byte is the command word; nothing acts on it yet.
      if (recv_data.empty()) return std::string("index out of range");
      return std::nullopt;
    case MVJPort::PORT_CTRL:
    case MVJPort::PORT_COMM:
      logger().print_debug("recv from " + shown);
      return std::nullopt;
    default:
      logger().print_warning("Unknown message: " + shown);
      return std::nullopt;
  }
}

void ReceiveThread::run(std::stop_token token) {
  logger().print_debug(std::string(NAME) + " started.");
  auto reference = std::chrono::steady_clock::now();
  long count = 0;
  std::uint8_t buffer[RECEIVE_SIZE];
  while (!_stop_event.load() && !token.stop_requested()) {
    const net::ReceiveResult received = _sock.receive_from(buffer, net::Clock::now() + POLL_SLICE);
    if (received.status == net::IoStatus::TIMEOUT) continue;
    if (received.status == net::IoStatus::OK) {
      if (auto error = parse(std::span<const std::uint8_t>(buffer, received.size), received.from)) {
        logger().print_error("ReceiveThread error: " + *error);
      }
    } else {
      const int error_number = errno;
      logger().print_error("ReceiveThread error: " + zq_mvk::os_error_text(error_number));
      // A socket that fails at once (closed) must not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (check_frequency.load()) {
      ++count;
      const auto now = std::chrono::steady_clock::now();
      if (now - reference >= std::chrono::seconds(1)) {
        logger().print_debug("Receive frequency:" + std::to_string(count));
        reference = now;
        count = 0;
      }
    }
  }
  logger().print_info(std::string(NAME) + " stopped.");
  _alive = false;
}

}  // namespace tarvic_core::zq_mvj
