#pragma once
// The one thin RAII layer over POSIX sockets that every server, channel and device driver
// uses. Every descriptor is opened close-on-exec, so a re-executed program can bind its
// ports again. Waits use poll() against a steady-clock deadline: a time-out, a would-block
// and an error stay apart, and a flood of foreign datagrams cannot stretch a wait.
#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvic_core::net {

using Clock = std::chrono::steady_clock;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// An IPv4 address and port, as peers and log lines name them.
struct Endpoint {
  std::string ip;
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

std::optional<sockaddr_in> to_sockaddr(const Endpoint& endpoint);
Endpoint from_sockaddr(const sockaddr_in& address);

enum class WaitStatus { READY, TIMEOUT, ERROR };
WaitStatus wait_readable(int fd, Clock::time_point deadline);
WaitStatus wait_writable(int fd, Clock::time_point deadline);

enum class IoStatus { OK, TIMEOUT, CLOSED, ERROR };

struct ReceiveResult {
  IoStatus status = IoStatus::ERROR;
  std::size_t size = 0;    // bytes written into the caller's buffer
  Endpoint from;           // the sender (UDP) or the peer (TCP)
  bool truncated = false;  // UDP: the datagram was longer than the buffer (the rest is lost)
};

class UdpSocket {
 public:
  // A fresh IPv4 datagram socket; invalid when the system refuses one.
  static UdpSocket open();
  // Takes over a datagram socket opened elsewhere (one a parent handed to its child).
  static UdpSocket adopt(FileDescriptor fd);

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // Binds with SO_REUSEADDR; port 0 picks a free port.
  bool bind(const Endpoint& local);
  // Binds without SO_REUSEADDR, so the bind fails while any other socket holds the port.
  // For servers: on a datagram socket SO_REUSEADDR lets a second server bind the same port
  // and silently take part of its datagrams, and there is no TIME_WAIT for it to skip.
  bool bind_exclusive(const Endpoint& local);
  bool set_broadcast(bool enable);
  // Asks the kernel for a receive queue of `bytes` (it may grant a different size).
  bool set_receive_buffer(int bytes);
  std::optional<Endpoint> local_endpoint() const;

  // Sends one datagram; false when it could not be sent whole.
  bool send_to(std::span<const std::uint8_t> data, const Endpoint& to);
  bool send_to(std::string_view text, const Endpoint& to);

  // Receives one datagram into `buffer` (its size is the largest datagram taken), waiting
  // until `deadline`. Once the deadline has passed it takes nothing, even when datagrams are
  // queued (TIMEOUT): a loop that drops what it does not want must end at its deadline
  // however fast datagrams keep coming.
  ReceiveResult receive_from(std::span<std::uint8_t> buffer, Clock::time_point deadline);
  // Takes one datagram already queued, without waiting and whatever the clock says (TIMEOUT
  // when none is there).
  ReceiveResult try_receive_from(std::span<std::uint8_t> buffer);
  // Receives one datagram from `peer` only; datagrams from anyone else are dropped.
  ReceiveResult receive_reply(std::span<std::uint8_t> buffer, const Endpoint& peer, Clock::time_point deadline);
  // Receives one datagram sent from address `ip` (any source port); others are dropped.
  ReceiveResult receive_reply_from_ip(std::span<std::uint8_t> buffer, std::string_view ip,
                                      Clock::time_point deadline);

  // The most datagrams one drain drops: what stays queued behind them is refused by the wait
  // that follows (its sender or its content is not the one asked), so a flood costs the drain
  // no more than this many reads.
  static constexpr std::size_t DRAIN_MOST = 128;
  // Drops datagrams already queued (stale replies of an earlier request) without waiting: at
  // most `most`, and none once `deadline` has passed. Gives how many it dropped.
  std::size_t drain(Clock::time_point deadline, std::size_t most = DRAIN_MOST);

 private:
  FileDescriptor fd_;
};

// The one wait of a request/reply exchange: receives on `sock` until `deadline` and gives the
// first datagram that `wanted(received, payload)` takes (OK, its bytes at the start of
// `buffer`). Every other datagram goes to `dropped(received, payload)` and the wait goes on
// within the same deadline, so neither strangers nor replies of another kind can answer or
// stretch it. TIMEOUT at the deadline, ERROR when the socket fails (errno tells why). A family
// that needs another rule passes it in as `wanted`.
template <class Wanted, class Dropped>
ReceiveResult receive_wanted(UdpSocket& sock, std::span<std::uint8_t> buffer, Clock::time_point deadline,
                             Wanted&& wanted, Dropped&& dropped) {
  for (;;) {
    ReceiveResult received = sock.receive_from(buffer, deadline);
    if (received.status != IoStatus::OK) return received;
    const std::span<const std::uint8_t> payload(buffer.data(), received.size);
    if (wanted(static_cast<const ReceiveResult&>(received), payload)) return received;
    dropped(static_cast<const ReceiveResult&>(received), payload);
  }
}

// For a wait that drops what it does not want without a word.
inline constexpr auto drop_silently = [](const ReceiveResult&, std::span<const std::uint8_t>) {};

class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(FileDescriptor fd, Endpoint peer) : fd_(std::move(fd)), peer_(std::move(peer)) {}

  static std::optional<TcpStream> connect(const Endpoint& to, Clock::time_point deadline);

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  const Endpoint& peer() const { return peer_; }

  // Sends every byte or fails (the peer gone, or the deadline passed).
  bool send_all(std::span<const std::uint8_t> data, Clock::time_point deadline);
  // Receives what is there, up to buffer.size() bytes; CLOSED when the peer has closed.
  ReceiveResult receive_some(std::span<std::uint8_t> buffer, Clock::time_point deadline);
  // Shuts both directions down before the descriptor closes, so a blocked reader wakes.
  void shutdown();
  void close() { fd_.reset(); }

 private:
  FileDescriptor fd_;
  Endpoint peer_;
};

class TcpListener {
 public:
  // Binds with SO_REUSEADDR and listens; invalid on failure (errno tells why).
  static TcpListener open(const Endpoint& local, int backlog = 1);

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  std::optional<Endpoint> local_endpoint() const;
  struct AcceptResult {
    IoStatus status = IoStatus::ERROR;  // OK, TIMEOUT or ERROR (errno tells why)
    std::optional<TcpStream> stream;    // set when OK
  };
  // Waits for one connection until the deadline, telling a time-out from a failure (a
  // listener shut down by another thread fails).
  AcceptResult accept_until(Clock::time_point deadline);
  // The same when the caller does not care why no connection came.
  std::optional<TcpStream> accept(Clock::time_point deadline) { return accept_until(deadline).stream; }
  void shutdown();

 private:
  FileDescriptor fd_;
};

}  // namespace tarvic_core::net
