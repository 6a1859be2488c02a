#pragma once
// The datagram channel threads that the main programs and the communication process start:
// the UDP JSON channel (port 4197), the simulator channel (port 12345) and the DDS
// placeholder. Each body takes one argument that it ignores (starters pass 1) and runs until
// the process's exit request:
//
//   std::thread(thread_communication_json_linux, 1).detach();
//
// | body                              | port setting (comm)    | lines logged (INFO)                     |
// | thread_communication_json_linux   | json_port, 4197        | start, "data = b'...'" per datagram, stop |
// | thread_communication_json         | json_port, 4197        | start, stop                              |
// | thread_communication_sim          | sim_port, 12345        | start, stop                              |
// | thread_communication_dds_linux    | none                   | start, stop, then it ends                |
// | thread_communication_dds          | none                   | start, stop, then it ends                |
//
// Each "<name> start..." and "<name> stop...". A server binds `comm.bind_address` (default
// "0.0.0.0") exclusively: on a datagram socket SO_REUSEADDR would let a second server (another
// instance of the program) bind the same port without an error and take part of the traffic.
// A failed bind is logged at ERROR with the address and port, and the thread ends then without
// its stop line. It waits for datagrams in slices of
// EXIT_POLL_INTERVAL, so it sees the exit request within one slice also when no client
// sends anything; on the request it closes its socket itself, logs its stop line and ends.
// With `comm.allowed_clients`, datagrams from other addresses are dropped and logged.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/zq_comm_server_settings.hpp"
#include "tarvic_core/comm/server/zq_comm_server_bind_state.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {

// One datagram server loop, shared by the JSON and simulator threads: receive at most
// `receive_limit` bytes (a longer datagram is cut), hand them to the handler, and send the
// handler's reply, if any, in one datagram to the sender's address and port.
class DatagramChannelServer {
 public:
  static constexpr std::chrono::milliseconds EXIT_POLL_INTERVAL{100};

  // The reply to one datagram, or nothing to send.
  using Handler = std::function<std::optional<std::string>(std::span<const std::uint8_t> data)>;

  struct Options {
    std::string name;  // the thread name of the start and stop lines
    CommServerSettings settings;
    std::size_t receive_limit = 1024;
    Handler handler;
    bool log_datagrams = false;  // one INFO line "data = " and the bytes per datagram
    CallbackSystemExit* exit_request = nullptr;  // nullptr: the process's one
    std::chrono::milliseconds exit_poll_interval = EXIT_POLL_INTERVAL;
  };

  explicit DatagramChannelServer(Options options);
  DatagramChannelServer(const DatagramChannelServer&) = delete;
  DatagramChannelServer& operator=(const DatagramChannelServer&) = delete;

  // Serves in the calling thread until the exit request is set or `stop` is requested.
  // false when the socket could not be opened or bound.
  bool run(std::stop_token stop = {});

  // The bound address once run() has bound its socket (nullopt when the bind failed or
  // `timeout` passed first). Lets a caller that asked for port 0 learn the port.
  std::optional<net::Endpoint> wait_bound(std::chrono::milliseconds timeout);

 private:
  void serve_one(net::UdpSocket& socket, std::span<const std::uint8_t> data, const net::Endpoint& from);

  Options options_;
  CallbackSystemExit& exit_request_;
  ServerBindState bind_state_;
};

// The servers' handlers: the JSON channel's and the simulator channel's process objects.
std::optional<std::string> json_channel_reply(std::span<const std::uint8_t> data);
std::optional<std::string> sim_channel_reply(std::span<const std::uint8_t> data);

// Thread bodies of the thread and timer main programs.
void thread_communication_json_linux(int args);
void thread_communication_dds_linux(int args);
// Thread bodies of the communication process.
void thread_communication_json(int args);
void thread_communication_sim(int args);
void thread_communication_dds(int args);

}  // namespace tarvic_core
