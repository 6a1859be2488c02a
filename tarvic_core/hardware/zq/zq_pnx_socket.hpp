#pragma once
// The UDP endpoint every hand driver holds (PNXSocket), and two small helpers over a datagram
// socket (SendThread, ReceiveThread) for scripts that want a listener of their own.
//
// PNXSocket keeps the shape the hand scripts know: three unbound datagram sockets that may
// send to a broadcast address, each with a 512 KiB receive queue, and one receive time-out.
// Failures are values, never exceptions: a send answers the byte count or an error text, a
// receive tells a datagram, a time-out, a would-block (time-out 0) and an error apart.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "tarvic_core/hardware/zq/zq_pnx_logger.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_predefine.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::pnx {

// The error texts the drivers put into their failure lines.
inline constexpr std::string_view kTimeoutText = "timed out";
inline constexpr std::string_view kWouldBlockText = "[Errno 11] Resource temporarily unavailable";

// "[Errno <n>] <description>" for an operating-system error number.
std::string errno_text(int error_number);

// An error line of a hand's exchange ("get_message failed: timed out"): a silent or flooded
// hand writes one per call, so the lines go through the process's log rate limit per `kind`
// and hand.
void exchange_error(std::string_view kind, std::string_view hand, const std::string& text);

enum class PNXReceiveStatus { OK, TIMEOUT, WOULD_BLOCK, ERROR };

struct PNXDatagram {
  PNXReceiveStatus status = PNXReceiveStatus::ERROR;
  std::string data;         // at most the size asked for
  net::Endpoint address;    // the sender
  bool truncated = false;   // the datagram was longer than the size asked for (the rest is lost)
  std::string error;        // why nothing was received (kTimeoutText, kWouldBlockText, errno text)
  bool ok() const { return status == PNXReceiveStatus::OK; }
};

struct PNXSendResult {
  long sent = -1;     // bytes handed to the socket, -1 on failure
  std::string error;  // why the send failed
  bool ok() const { return sent >= 0; }
};

struct PNXSocketArgs {
  std::string server_ip = "0.0.0.0";                 // kept for the caller; nothing is bound to it
  std::optional<double> timeout_time;                 // seconds; empty: receives wait for ever
  std::string broadcast_network = "192.168.137.255";  // kept for the caller
  bool flag_debug = false;                            // kept for the caller
};

class PNXSocket {
 public:
  static constexpr int RECEIVE_BUFFER_SIZE = 524288;

  PNXSocket() : PNXSocket(PNXSocketArgs{}) {}
  explicit PNXSocket(PNXSocketArgs args);
  ~PNXSocket();
  PNXSocket(const PNXSocket&) = delete;
  PNXSocket& operator=(const PNXSocket&) = delete;

  // False when a socket could not be opened or set up (open_error() tells why); every
  // operation then fails with that text.
  bool valid() const { return open_error_.empty(); }
  const std::string& open_error() const { return open_error_; }

  PNXSendResult send_to(std::string_view data, const net::Endpoint& address);
  PNXDatagram recv_from(std::size_t size);
  // As recv_from, taking only datagrams that `accept` takes; the others are dropped and the
  // wait goes on within the same time-out.
  PNXDatagram recv_from_matching(std::size_t size, const std::function<bool(const PNXDatagram&)>& accept);
  // As recv_from, taking only datagrams sent from address `ip` (any source port).
  PNXDatagram recv_from_ip(std::size_t size, std::string_view ip);
  // Drops datagrams already queued on `socket` (stale replies of an earlier request): no more
  // than a drain takes and within one time-out, so a flood cannot hold the caller.
  void drain();

  PNXSendResult json_send_to(std::string_view data, const net::Endpoint& address);
  PNXDatagram json_recv_from(std::size_t size);
  PNXSendResult byte_send_to(std::string_view data, const net::Endpoint& address);
  PNXDatagram byte_recv_from(std::size_t size);

  void start() {}
  void stop() {}

  std::string server_ip;
  std::optional<double> timeout_time;
  std::string broadcast_network;
  bool flag_debug = false;
  net::UdpSocket socket;
  net::UdpSocket json_socket;
  net::UdpSocket byte_socket;

 private:
  PNXSendResult send_on(net::UdpSocket& sock, std::string_view data, const net::Endpoint& address);
  PNXDatagram receive_on(net::UdpSocket& sock, std::size_t size,
                         const std::function<bool(const PNXDatagram&)>& accept);
  // The end of a wait that starts now (the time-out; none: never; 0: now).
  net::Clock::time_point deadline() const;

  std::string open_error_;
};

// Sends datagrams on a socket it does not own, at once, on the caller's thread.
class SendThread {
 public:
  explicit SendThread(net::UdpSocket& sock) : sock_(sock) {}
  void start() { is_alive_ = true; }
  void stop() { is_alive_ = false; }
  bool is_alive() const { return is_alive_; }
  // Sends whatever is_alive() holds; false when the datagram could not be sent.
  bool send(std::string_view data, const net::Endpoint& address);

 private:
  net::UdpSocket& sock_;
  bool is_alive_ = false;
};

// Reads datagrams of at most 1024 bytes from a socket it does not own and logs them, in a
// thread of its own. The wait on the socket goes in short slices, so a stop request ends it
// even when no datagram ever comes. Destruction stops and joins the thread.
class ReceiveThread {
 public:
  static constexpr std::size_t RECEIVE_SIZE = 1024;
  static constexpr auto WAIT_SLICE = std::chrono::milliseconds(20);

  explicit ReceiveThread(net::UdpSocket& sock) : sock_(sock) {}
  ~ReceiveThread();
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  const std::string& name() const { return name_; }
  // Starts the thread once; the stop flag is cleared first, so an earlier stop() is forgotten.
  void start();
  // Asks the thread to stop and returns at once.
  void stop() { stop_event_ = true; }
  bool stopped() const { return stop_event_; }
  // Waits for the thread to end (after stop()).
  void join();
  bool running() const { return running_; }

  // Logs one received datagram by the port it came from.
  void parse(std::string_view recv_data, const net::Endpoint& recv_address);

 private:
  void run(std::stop_token token);

  net::UdpSocket& sock_;
  std::string name_ = "UDPReceiveThread";
  std::atomic<bool> stop_event_ = false;
  std::atomic<bool> running_ = false;
  std::jthread thread_;
};

}  // namespace tarvic_core::pnx
