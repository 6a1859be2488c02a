#pragma once
// The socket set of the smart encoders: three unbound UDP sockets (discovery, JSON requests,
// byte messages) shared by every encoder, the registry that names the set serving each
// address, and a background reader of one socket. Every exchange is a send and a wait on the
// caller's thread; each socket has a lock that an exchange holds from its send to the end of
// its wait, so two callers never take each other's replies.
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

#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_mvj {

// The time-out floors are those of the smart actuator sets.
using SocketTimeout = zq_mvk::SocketTimeout;
// A plain sender on a borrowed socket, as the smart actuators have it.
using SendThread = zq_mvk::SendThread;

struct MVJSocketOptions {
  std::string server_ip = "0.0.0.0";  // kept only; nothing is bound to it
  // When set, no socket of the set gets a shorter receive time-out (seconds, raised to each
  // socket's floor); unset, receives wait until a datagram comes.
  std::optional<double> timeout_time;
  std::string broadcast_network = "192.168.137.255";
  bool flag_debug = false;
};

// The sockets, time-outs and send and receive operations are those of every smart device set
// (zq_mvk::DeviceSocketSet).
class MVJSocket : public zq_mvk::DeviceSocketSet {
 public:
  static constexpr int GENERAL_RECEIVE_BUFFER = 1048576;
  static constexpr int JSON_RECEIVE_BUFFER = 1048576;
  static constexpr int BYTE_RECEIVE_BUFFER = 524288;

  explicit MVJSocket(MVJSocketOptions options = {});

  // False when the system refused a socket or an option (logged; nothing stays open then).
  bool valid() const { return valid_; }

  // No thread reads the encoder sockets: both do nothing.
  void start() {}
  void stop() {}

  // Held by one exchange (or discovery run) at a time, from its send to the end of its wait.
  std::mutex socket_mutex;
  std::mutex json_mutex;
  std::mutex byte_mutex;

 private:
  bool valid_ = false;
};

class MVJSocketGroup {
 public:
  // Stores `mvj_socket` under `server_ip`, replacing the set stored there before.
  void add_socket(const std::string& server_ip, std::shared_ptr<MVJSocket> mvj_socket);
  // The set registered under `server_ip`; nullptr when there is none.
  std::shared_ptr<MVJSocket> find(std::string_view server_ip) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MVJSocket>, std::less<>> socket_map_;
};

// The process-wide set, time-out 1.0 s (wireless encoders answer late), built on first use; its
// broadcast_network is the setting "broadcast_network" under "zq_mvj" (default
// "192.168.137.255", also in a program that has no configuration).
const std::shared_ptr<MVJSocket>& gl_mvj_socket();
MVJSocketGroup& gl_mvj_socket_group();

// Reads one socket in the background and shows what arrives. The loop waits in slices of
// POLL_SLICE, so stop() ends it promptly whatever the socket's time-out; stop() waits for it.
class ReceiveThread {
 public:
  static constexpr std::string_view NAME = "UDPReceiveThread";
  static constexpr std::chrono::milliseconds POLL_SLICE{100};
  static constexpr std::size_t RECEIVE_SIZE = 1024;

  explicit ReceiveThread(net::UdpSocket& sock) : _sock(sock) {}
  ~ReceiveThread() { stop(); }
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  std::string_view name() const { return NAME; }
  // Runs the loop in a new thread; does nothing while it runs.
  void start();
  // Asks the loop to end and waits until it has.
  void stop();
  bool stopped() const { return _stop_event.load(); }
  bool is_alive() const { return _alive.load(); }
  // Counts the handled datagrams and logs how many came each second.
  std::atomic<bool> check_frequency = false;

  // Shows one datagram by the port it came from; gives the failure's description when the
  // datagram cannot be used (an empty byte message).
  static std::optional<std::string> parse(std::span<const std::uint8_t> recv_data, const net::Endpoint& recv_address);

 private:
  void run(std::stop_token token);

  net::UdpSocket& _sock;
  std::atomic<bool> _stop_event = false;
  std::atomic<bool> _alive = false;
  std::mutex _thread_mutex;
  std::jthread _thread;
};

}  // namespace tarvic_core::zq_mvj
