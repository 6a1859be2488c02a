/*
 * Builds the encoder socket set and its registry, and a background reader for one socket. An
 * MVJSocket configures its sockets once in its constructor and reports the outcome through
 * valid(). init stores the single set from gl_mvj_socket under every encoder address in
 * gl_mvj_socket_group, where exchanges look it up. ReceiveThread loops on one socket until stop()
 * and only logs what arrives.
 */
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
    : DeviceSocketSet(std::move(options.server_ip), options.timeout_time, std::move(options.broadcast_network),
                      options.flag_debug) {
  // errno is cleared first so the value read after a failed configure comes from that call and not
  // from an earlier one.
  errno = 0;
  if (!configure(GENERAL_RECEIVE_BUFFER, JSON_RECEIVE_BUFFER, BYTE_RECEIVE_BUFFER)) {
    const int error_number = errno;
    logger().print_error("MVJSocket cannot open its sockets: " + zq_mvk::os_error_text(error_number));
    // Closing on failure leaves no half-opened set behind, and valid_ stays false.
    close_sockets();
    return;
  }
  valid_ = true;
  logger().print_debug("MVJSocket start listening...");
}

void MVJSocketGroup::add_socket(const std::string& server_ip, std::shared_ptr<MVJSocket> mvj_socket) {
  // Declared before the lock so it is destroyed after the lock is released; if it held the last
  // reference to the replaced set, that set's destructor runs outside mutex_.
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
  // A running loop is left alone; a finished one is joined before its thread object is replaced,
  // and the stop flag is reset so the new loop does not exit at once.
  if (_alive.load()) return;
  if (_thread.joinable()) _thread.join();
  _stop_event = false;
  _alive = true;
  _thread = std::jthread([this](std::stop_token token) { run(token); });
}

void ReceiveThread::stop() {
  // Both the flag and the stop token end the loop, and the join makes stop() return only after
  // run() has left.
  _stop_event = true;
  std::lock_guard lock(_thread_mutex);
  if (_thread.joinable()) {
    _thread.request_stop();
    _thread.join();
  }
}

std::optional<std::string> ReceiveThread::parse(std::span<const std::uint8_t> recv_data,
                                                const net::Endpoint& recv_address) {
  // Only the lines below show the datagram: a fast-port datagram is not printed at all.
  const auto shown = [&] {
    return recv_address.ip + " " + std::to_string(recv_address.port) + " " +
           zq_mvk::printed_payload_without_password(recv_data);
  };
  switch (recv_address.port) {
    case MVJPort::PORT_FAST:
      // The first byte is the command word; nothing acts on it yet.
      if (recv_data.empty()) return std::string("index out of range");
      // A non-empty fast datagram is accepted without being logged.
      return std::nullopt;
    case MVJPort::PORT_CTRL:
    case MVJPort::PORT_COMM:
      logger().print_debug("recv from " + shown());
      return std::nullopt;
    default:
      zq_mvk::device_line(LoggerLevel::WARNING, "Unknown message", recv_address.ip,
                          [&] { return "Unknown message: " + shown(); });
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
    // A time-out ends only one POLL_SLICE wait of 100 ms, after which both stop conditions are
    // checked again.
    if (received.status == net::IoStatus::TIMEOUT) continue;
    if (received.status == net::IoStatus::OK) {
      if (auto error = parse(std::span<const std::uint8_t>(buffer, received.size), received.from)) {
        zq_mvk::device_line(LoggerLevel::ERROR, "ReceiveThread error", received.from.ip,
                            [&] { return "ReceiveThread error: " + *error; });
      }
    } else {
      // errno is copied at once, before logging can change it.
      const int error_number = errno;
      logger().print_error("ReceiveThread error: " + zq_mvk::os_error_text(error_number));
      // A socket that fails at once (closed) must not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Counts every read that did not time out, failed reads included; for example 50 reads within
    // one second log "Receive frequency:50" and restart the count.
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
  // Cleared last so is_alive() stays true until the loop has ended; a later start() then joins
  // this thread and runs a new one.
  _alive = false;
}

}  // namespace tarvic_core::zq_mvj
