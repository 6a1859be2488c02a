/*
 * Owns the UDP side of the actuators. A DeviceSocketSet holds general, JSON and byte sockets, and
 * MVKSocket adds a subscription socket bound to a port the OS picks, read by a ReceiveThread. That
 * thread polls in short ticks, decodes each datagram by the sender's port, and stores the measured
 * values into the actuator's record in gl_mvk_group. Each receive waits until a deadline derived
 * from its socket's timeout. The global socket and the socket group are function-local statics,
 * created after the record registry.
 */
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_bytes.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine_fast.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvk {

// Gives the OS error style, for example 11 gives "[Errno 11] " followed by strerror(11).
std::string os_error_text(int error_number) {
  return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

// No timeout means waiting without limit through time_point::max. Otherwise the seconds are
// converted to clock ticks, so 0.01 gives now plus 10 ms.
net::Clock::time_point deadline_after(std::optional<double> timeout) {
  if (!timeout) return net::Clock::time_point::max();
  return net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(std::chrono::duration<double>(*timeout));
}

// ---- receive thread ---------------------------------------------------------------------

ReceiveThread::ReceiveThread(net::UdpSocket& sock) : sock_(sock) {}

// Stop has to come before join; otherwise join would wait on a loop that never ends.
ReceiveThread::~ReceiveThread() {
  stop();
  join();
}

// start_mutex_ is also taken by join, so join never sees thread_ while it is being assigned. A
// second start fails and logs even after the first thread has ended, because a thread starts only
// once.
bool ReceiveThread::start() {
  std::lock_guard lock(start_mutex_);
  if (started_) {
    logger().print_error(std::string(NAME) + " can only be started once");
    return false;
  }
  started_ = true;
  // A stop asked for before start is forgotten; clearing it here rather than in the loop
  // keeps a stop that follows start at once from being lost.
  stop_event_.store(false);
  // alive_ is set before the thread exists, so is_alive already reports true when start returns,
  // and MVKSocket::start cannot start the thread twice.
  alive_.store(true);
  thread_ = std::jthread([this](std::stop_token token) { run(token); });
  return true;
}

// Sets both the flag and the jthread's stop token. Either one ends the loop within about one
// POLL_TICK, because each receive waits at most that long.
void ReceiveThread::stop() {
  stop_event_.store(true);
  thread_.request_stop();
}

void ReceiveThread::join() {
  std::lock_guard lock(start_mutex_);
  if (thread_.joinable()) thread_.join();
}

void ReceiveThread::run(std::stop_token token) {
  logger().print_debug(std::string(NAME) + " started.");
  // One buffer is reused for every datagram; parse sees only the received.size bytes of the
  // current one.
  std::uint8_t buffer[RECEIVE_SIZE];
  while (!stop_event_.load() && !token.stop_requested()) {
    const net::ReceiveResult received = sock_.receive_from(buffer, net::Clock::now() + POLL_TICK);
    if (received.status == net::IoStatus::TIMEOUT) continue;
    if (received.status != net::IoStatus::OK) {
      // errno is read right after the failed receive, before any logging can overwrite it.
      const int error_number = errno;
      logger().print_error("ReceiveThread error: " + os_error_text(error_number));
      // A broken socket fails at once on every pass; the pause keeps it from flooding the log.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // parse returns text only on failure; a decoded or ignored datagram gives nothing.
    if (auto failure = parse(std::span<const std::uint8_t>(buffer, received.size), received.from)) {
      device_line(LoggerLevel::ERROR, "ReceiveThread error", received.from.ip,
                  [&] { return "ReceiveThread error: " + *failure; });
    }
  }
  logger().print_info(std::string(NAME) + " stopped.");
  alive_.store(false);
}

namespace {

std::string short_datagram(std::size_t needed) {
  return "unpack requires a buffer of " + std::to_string(needed) + " bytes";
}

std::string not_registered(std::string_view ip) { return py_repr(ip); }

}  // namespace

// Dispatches on the sender's port, not on the content. On the fast port the first byte is the
// command word, and the big-endian values follow in 4-byte steps from offset 1. Each value is
// stored only when the length suffices and the address has a record. Any other command word is
// ignored without error.
std::optional<std::string> ReceiveThread::parse(std::span<const std::uint8_t> recv_data, const net::Endpoint& from) {
  switch (from.port) {
    case MVKPort::PORT_FAST: {
      if (recv_data.empty()) return std::string("index out of range");
      const auto word = static_cast<int>(recv_data[0]);
      if (word == static_cast<int>(MVKFastCommandWord::GET_PVC)) {
        // Needs 13 bytes: the word plus floats at offsets 1, 5 and 9. The text names 12, the float
        // bytes only.
        if (recv_data.size() < 13) return short_datagram(12);
        const float p = be_float(recv_data, 1), v = be_float(recv_data, 5), c = be_float(recv_data, 9);
        auto record = gl_mvk_group().find(from.ip);
        if (!record) return not_registered(from.ip);
        record->measured_position.store(p);
        record->measured_velocity.store(v);
        record->measured_current.store(c);
      } else if (word == static_cast<int>(MVKFastCommandWord::GET_PVCT)) {
        // The word plus four floats at 1, 5, 9 and 13 makes 17 bytes.
        if (recv_data.size() < 17) return short_datagram(16);
        const float p = be_float(recv_data, 1), v = be_float(recv_data, 5), c = be_float(recv_data, 9),
                    t = be_float(recv_data, 13);
        auto record = gl_mvk_group().find(from.ip);
        if (!record) return not_registered(from.ip);
        record->measured_position.store(p);
        record->measured_velocity.store(v);
        record->measured_current.store(c);
        record->measured_torque.store(t);
      } else if (word == static_cast<int>(MVKFastCommandWord::GET_ERROR)) {
        // The word plus an int32 at offset 1 makes 5 bytes.
        if (recv_data.size() < 5) return short_datagram(4);
        const std::int32_t code = be_int32(recv_data, 1);
        auto record = gl_mvk_group().find(from.ip);
        if (!record) return not_registered(from.ip);
        record->error_code.store(code);
      }
      return std::nullopt;
    }
    // Datagrams on these ports are only logged at debug level; no record changes.
    case MVKPort::PORT_CTRL:
    case MVKPort::PORT_COMM:
      logger().print_debug("recv from " + from.ip + " " + std::to_string(from.port) + " " +
                           printed_payload(recv_data));
      return std::nullopt;
    case MVKPort::PORT_SUBS: {
      // Subscription frames have one byte before each float, putting the values at 1, 6, 11 and
      // 16. The last float ends at byte 20, so 20 bytes are needed.
      if (recv_data.size() < 20) return short_datagram(20);
      const float p = be_float(recv_data, 1), v = be_float(recv_data, 6), c = be_float(recv_data, 11),
                  t = be_float(recv_data, 16);
      auto record = gl_mvk_group().find(from.ip);
      if (!record) return not_registered(from.ip);
      record->measured_position.store(p);
      record->measured_velocity.store(v);
      record->measured_current.store(c);
      record->measured_torque.store(t);
      // The arrival time is stored in nanoseconds since net::Clock's epoch, and is stamped on
      // every subscription frame.
      record->subscription_time_ns.store(
          std::chrono::duration_cast<std::chrono::nanoseconds>(net::Clock::now().time_since_epoch()).count());
      return std::nullopt;
    }
    default:
      // Any other port is logged as a warning; the text is handed to device_line as a lambda
      // rather than as a finished string.
      device_line(LoggerLevel::WARNING, "Unknown message", from.ip, [&] {
        return "Unknown message: " + from.ip + " " + std::to_string(from.port) + " " + printed_payload(recv_data);
      });
      return std::nullopt;
  }
}

// ---- socket set -------------------------------------------------------------------------

DeviceSocketSet::DeviceSocketSet(std::string server_ip, std::optional<double> timeout_time,
                                 std::string broadcast_network, bool flag_debug)
    : server_ip(std::move(server_ip)),
      timeout_time(timeout_time),
      broadcast_network(std::move(broadcast_network)),
      flag_debug(flag_debug),
      socket(net::UdpSocket::open()),
      json_socket(net::UdpSocket::open()),
      byte_socket(net::UdpSocket::open()),
      socket_timeout(socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_TIMEOUT)),
      json_socket_timeout(socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_JSON_PORT_TIMEOUT)),
      byte_socket_timeout(socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_BYTE_PORT_TIMEOUT)) {}

// The && chain stops at the first socket that fails to configure, and the sockets after it are
// left unconfigured.
bool DeviceSocketSet::configure(int general_buffer, int json_buffer, int byte_buffer) {
  return configure_device_socket(socket, general_buffer) && configure_device_socket(json_socket, json_buffer) &&
         configure_device_socket(byte_socket, byte_buffer);
}

// Each socket is dropped by replacing it with a default, unopened UdpSocket.
void DeviceSocketSet::close_sockets() {
  socket = net::UdpSocket();
  json_socket = net::UdpSocket();
  byte_socket = net::UdpSocket();
}

int DeviceSocketSet::send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return send_on(socket, data, address);
}
int DeviceSocketSet::json_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return send_on(json_socket, data, address);
}
int DeviceSocketSet::byte_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return send_on(byte_socket, data, address);
}

// Each receive waits until its own socket's timeout, counted from now.
net::ReceiveResult DeviceSocketSet::recv_from(std::span<std::uint8_t> buffer) {
  return socket.receive_from(buffer, deadline_after(socket_timeout));
}
net::ReceiveResult DeviceSocketSet::json_recv_from(std::span<std::uint8_t> buffer) {
  return json_socket.receive_from(buffer, deadline_after(json_socket_timeout));
}
net::ReceiveResult DeviceSocketSet::byte_recv_from(std::span<std::uint8_t> buffer) {
  return byte_socket.receive_from(buffer, deadline_after(byte_socket_timeout));
}

MVKSocket::MVKSocket(MVKSocketOptions options)
    : DeviceSocketSet(std::move(options.server_ip), options.timeout_time, std::move(options.broadcast_network),
                      options.flag_debug),
      subscribe_socket(net::UdpSocket::open()),
      subscribe_socket_timeout(socket_timeout_floor(timeout_time, SocketTimeout::DEFAULT_SUBS_PORT_TIMEOUT)),
      subscribe_recv_thread(subscribe_socket) {
  // errno is cleared so that a failure which sets no errno logs "[Errno 0]" rather than a stale
  // code.
  errno = 0;
  bool ok = configure(GENERAL_RECEIVE_BUFFER, JSON_RECEIVE_BUFFER, BYTE_RECEIVE_BUFFER) &&
            configure_device_socket(subscribe_socket, SUBS_RECEIVE_BUFFER) &&
            subscribe_socket.bind_exclusive(net::Endpoint{"0.0.0.0", 0});
  if (ok) {
    auto local = subscribe_socket.local_endpoint();
    // Binding to port 0 lets the OS choose a port; the chosen port is read back, and 0 or no
    // answer counts as failure.
    ok = local.has_value() && local->port != 0;
    if (ok) subscribe_port = local->port;
  }
  if (!ok) {
    const int error_number = errno;
    logger().print_error("MVKSocket cannot open its sockets: " + os_error_text(error_number));
    // Nothing of a partial set stays open.
    close_sockets();
    // subscribe_socket is not among the three that close_sockets resets, so it is dropped here.
    // valid_ stays false, so start does nothing afterwards.
    subscribe_socket = net::UdpSocket();
    return;
  }
  valid_ = true;
  logger().print_debug("MVKSocket start listening...");
}

// Stop comes before join, as in ReceiveThread. Join is harmless when start was never called,
// because thread_ is then not joinable.
MVKSocket::~MVKSocket() {
  stop();
  subscribe_recv_thread.join();
}

void MVKSocket::start() {
  // Skips a set that is not valid and a thread that is running. Once the thread has ended, the
  // call reaches ReceiveThread::start, which refuses and logs, since a thread starts only once.
  if (!valid_ || subscribe_recv_thread.is_alive()) return;
  subscribe_recv_thread.start();
}

void MVKSocket::stop() {
  if (subscribe_recv_thread.is_alive()) subscribe_recv_thread.stop();
}

// Uses the same send path as the socket set, on _sock.
int SendThread::send(std::span<const std::uint8_t> data, const net::Endpoint& address) {
  return send_on(_sock, data, address);
}

// ---- registry ---------------------------------------------------------------------------

void MVKSocketGroup::add_socket(const std::string& server_ip, std::shared_ptr<MVKSocket> mvk_socket) {
  std::shared_ptr<MVKSocket> previous;
  {
    std::lock_guard lock(mutex_);
    // std::exchange inserts when the address is new, leaving previous null, or replaces the old
    // set and hands it back.
    previous = std::exchange(socket_map_[server_ip], std::move(mvk_socket));
  }
  // A replaced set that nothing else holds is destroyed here, outside the lock, since its
  // destruction waits for its receive thread.
}

// Returns a shared copy, so the caller keeps the set alive even if add_socket replaces it
// meanwhile; an unknown address gives nullptr.
std::shared_ptr<MVKSocket> MVKSocketGroup::find(std::string_view server_ip) const {
  std::lock_guard lock(mutex_);
  auto it = socket_map_.find(server_ip);
  return it == socket_map_.end() ? nullptr : it->second;
}

// A 0.01 s timeout. The broadcast network comes from the "broadcast_network" key of the zq_mvk
// config section, with the address shown as the default.
MVKSocketOptions gl_mvk_socket_options() {
  return MVKSocketOptions{
      .timeout_time = 0.01,
      .broadcast_network = json_string_or(config_section("zq_mvk"), "broadcast_network", "192.168.137.255"),
  };
}

// The receive threads store into the record registry until their set is destroyed, so the
// registry is built first and thus outlives every set at the end of the process.
const std::shared_ptr<MVKSocket>& gl_mvk_socket() {
  // Statics are destroyed in reverse order of construction, so calling gl_mvk_group first makes
  // the record registry outlive this set.
  gl_mvk_group();
  static const std::shared_ptr<MVKSocket> instance = std::make_shared<MVKSocket>(gl_mvk_socket_options());
  return instance;
}

MVKSocketGroup& gl_mvk_socket_group() {
  // The same ordering applies here: the sets in this group have threads that write into the record
  // registry.
  gl_mvk_group();
  static MVKSocketGroup group;
  return group;
}

}  // namespace tarvic_core::zq_mvk
