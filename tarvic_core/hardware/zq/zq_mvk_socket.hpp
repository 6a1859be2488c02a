#pragma once
// The socket set of the smart actuators: four UDP sockets (general/discovery, JSON requests,
// fast byte commands, subscription stream) and the receive thread that reads the stream into
// the actuator records. Sets are shared (one process-wide set serves every actuator of most
// firmware generations), so they are held by shared_ptr in a registry keyed by address.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_mvk {

using Bytes = std::vector<std::uint8_t>;

// The lowest receive time-out, in seconds, that each socket of a set may get.
struct SocketTimeout {
  static constexpr double DEFAULT_TIMEOUT = 0.02;
  static constexpr double DEFAULT_JSON_PORT_TIMEOUT = 0.02;
  static constexpr double DEFAULT_BYTE_PORT_TIMEOUT = 0.01;
  static constexpr double DEFAULT_SUBS_PORT_TIMEOUT = 0.01;
};

// The text of an operating-system failure, as the transports log it: "[Errno 101] Network is
// unreachable".
std::string os_error_text(int error_number);

// A wait of `timeout` seconds from now; no time-out waits for ever.
net::Clock::time_point deadline_after(std::optional<double> timeout);

// Reads the subscription socket of one set and stores what actuators stream (and any fast
// reply that reaches it) into their records. It runs once: start after it ended fails.
class ReceiveThread {
 public:
  static constexpr std::string_view NAME = "UDPReceiveThread";
  // How often a waiting thread looks at its stop request, whatever the socket's time-out.
  static constexpr std::chrono::milliseconds POLL_TICK{5};
  static constexpr std::size_t RECEIVE_SIZE = 1024;

  explicit ReceiveThread(net::UdpSocket& sock);
  ~ReceiveThread();  // asks the loop to stop and waits for it
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  const std::string_view name() const { return NAME; }
  // Starts the loop; false (with an error line) when this thread ran before.
  bool start();
  bool is_alive() const { return alive_.load(); }
  // Asks the loop to stop and returns at once.
  void stop();
  bool stopped() const { return stop_event_.load(); }
  // Waits until the loop has ended (at most one poll tick plus one datagram after stop()).
  void join();

  // Handles one datagram from `from`: fast replies and subscription datagrams go into the
  // sender's record. Gives the failure's description when the datagram cannot be used.
  static std::optional<std::string> parse(std::span<const std::uint8_t> recv_data, const net::Endpoint& from);

 private:
  void run(std::stop_token token);

  net::UdpSocket& sock_;
  std::atomic<bool> stop_event_ = false;
  std::atomic<bool> alive_ = false;
  bool started_ = false;
  std::mutex start_mutex_;
  std::jthread thread_;
};

struct MVKSocketOptions {
  std::string server_ip = "0.0.0.0";
  // When set, no socket of the set gets a shorter receive time-out (seconds); unset, receives
  // wait until a datagram comes.
  std::optional<double> timeout_time{};
  std::string broadcast_network = "192.168.137.255";
  bool flag_debug = false;
};

// The sockets every smart device set has (general and discovery, JSON requests, byte
// messages), unbound, each sending broadcasts with its own receive queue and time-out; the
// actuator and encoder sets add what is their own.
class DeviceSocketSet {
 public:
  DeviceSocketSet(const DeviceSocketSet&) = delete;
  DeviceSocketSet& operator=(const DeviceSocketSet&) = delete;

  // One datagram out; 0 when sent whole, else the errno of the failure.
  int send_to(std::span<const std::uint8_t> data, const net::Endpoint& address);
  int json_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address);
  int byte_send_to(std::span<const std::uint8_t> data, const net::Endpoint& address);
  // One datagram in, waiting up to the socket's time-out (TIMEOUT apart from ERROR).
  net::ReceiveResult recv_from(std::span<std::uint8_t> buffer);
  net::ReceiveResult json_recv_from(std::span<std::uint8_t> buffer);
  net::ReceiveResult byte_recv_from(std::span<std::uint8_t> buffer);

  const std::string server_ip;
  const std::optional<double> timeout_time;
  std::string broadcast_network;
  std::atomic<bool> flag_debug;

  net::UdpSocket socket;
  net::UdpSocket json_socket;
  net::UdpSocket byte_socket;
  // Receive time-out of each socket in seconds (unset: no time-out).
  std::optional<double> socket_timeout{};
  std::optional<double> json_socket_timeout{};
  std::optional<double> byte_socket_timeout{};

 protected:
  // Opens the three sockets; when `timeout_time` is set, no socket gets a time-out below its
  // floor (SocketTimeout).
  DeviceSocketSet(std::string server_ip, std::optional<double> timeout_time, std::string broadcast_network,
                  bool flag_debug);
  ~DeviceSocketSet() = default;
  // Broadcast on, and the receive queues of the three; false (errno tells why) when refused.
  bool configure(int general_buffer, int json_buffer, int byte_buffer);
  // Closes the three, so nothing of a set that could not be made stays open.
  void close_sockets();
};

class MVKSocket : public DeviceSocketSet {
 public:
  static constexpr int GENERAL_RECEIVE_BUFFER = 1048576;
  static constexpr int JSON_RECEIVE_BUFFER = 1048576;
  static constexpr int BYTE_RECEIVE_BUFFER = 524288;
  static constexpr int SUBS_RECEIVE_BUFFER = 524288;

  explicit MVKSocket(MVKSocketOptions options = {});
  // Stops the receive thread and waits for it before the sockets close.
  ~MVKSocket();

  // False when the system refused a socket, an option or the subscription port (logged).
  bool valid() const { return valid_; }

  void start();
  void stop();

  net::UdpSocket subscribe_socket;
  std::optional<double> subscribe_socket_timeout{};
  std::uint16_t subscribe_port = 0;
  ReceiveThread subscribe_recv_thread;

 private:
  bool valid_ = false;
};

// Sends datagrams on a borrowed socket at once; kept for programs that want a direct sender.
class SendThread {
 public:
  explicit SendThread(net::UdpSocket& sock) : _sock(sock) {}
  void start() { _is_alive = true; }
  void stop() { _is_alive = false; }
  bool is_alive() const { return _is_alive; }
  // 0 when sent whole, else the errno of the failure.
  int send(std::span<const std::uint8_t> data, const net::Endpoint& address);

 private:
  net::UdpSocket& _sock;
  bool _is_alive = false;
};

class MVKSocketGroup {
 public:
  // Stores `mvk_socket` under `server_ip`, replacing (and so maybe destroying) the set
  // stored there before.
  void add_socket(const std::string& server_ip, std::shared_ptr<MVKSocket> mvk_socket);
  // The set registered under `server_ip`; nullptr when there is none.
  std::shared_ptr<MVKSocket> find(std::string_view server_ip) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MVKSocket>, std::less<>> socket_map_;
};

// The process-wide set (time-out floor 0.01 s), built on first use with these options: its
// broadcast_network is the setting "broadcast_network" under "zq_mvk" (default
// "192.168.137.255").
MVKSocketOptions gl_mvk_socket_options();
const std::shared_ptr<MVKSocket>& gl_mvk_socket();
MVKSocketGroup& gl_mvk_socket_group();

}  // namespace tarvic_core::zq_mvk
