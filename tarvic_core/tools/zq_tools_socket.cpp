/*
 * IPv4 socket helpers: converting between Endpoint and sockaddr_in, waiting on a descriptor until
 * a deadline, and UDP socket, TCP stream and TCP listener wrappers. Each socket this code opens is
 * non-blocking and close-on-exec. The deadline calls all follow the same pattern. They make the
 * system call, and when it reports EAGAIN they wait through wait_readable or wait_writable, then
 * try the call again. EINTR always leads to a retry. Failures come back as false, nullopt or a
 * status, never as exceptions.
 */
#include "tarvic_core/tools/zq_tools_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace tarvic_core::net {

// Closes any descriptor already held, then takes `fd`; a negative fd_ counts as holding nothing.
void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::optional<sockaddr_in> to_sockaddr(const Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  const std::string& ip = endpoint.ip.empty() ? std::string("0.0.0.0") : endpoint.ip;
  if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return std::nullopt;
  return address;
}

// The inverse of to_sockaddr: dotted-quad text and a host-order port.
Endpoint from_sockaddr(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return Endpoint{text, ntohs(address.sin_port)};
}

namespace {

WaitStatus wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto now = Clock::now();
    // The remaining time is rounded up to whole milliseconds, so a deadline 0.3 ms away waits 1 ms
    // instead of spinning on zero-length polls. A deadline already passed polls once with 0.
    auto remaining = deadline > now ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now)
                                    : std::chrono::milliseconds(0);
    pollfd entry{fd, events, 0};
    // poll() takes int milliseconds; a far deadline waits in the longest slices it can take.
    const auto slice = std::min<long long>(remaining.count(), std::numeric_limits<int>::max());
    int n = ::poll(&entry, 1, static_cast<int>(slice));
    if (n > 0) {
      // POLLHUP counts as ready, so the following read or write sees the end or the error itself;
      // any other revents, such as POLLERR or POLLNVAL, is ERROR.
      if (entry.revents & (events | POLLHUP)) return WaitStatus::READY;
      return WaitStatus::ERROR;
    }
    if (n == 0) {
      // A zero return can come from a capped slice ending before the deadline, so the clock
      // decides between TIMEOUT and another slice.
      if (Clock::now() >= deadline) return WaitStatus::TIMEOUT;
      continue;
    }
    if (errno == EINTR) continue;
    return WaitStatus::ERROR;
  }
}

// After binding port 0, this reports the port the kernel chose.
std::optional<Endpoint> local_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  return from_sockaddr(address);
}

// With SO_REUSEADDR set, bind can take a port still held by connections in TIME_WAIT, and UDP
// sockets that all set it can share one port.
bool set_reuse_address(int fd) {
  int one = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

}  // namespace

WaitStatus wait_readable(int fd, Clock::time_point deadline) { return wait_for(fd, POLLIN, deadline); }
WaitStatus wait_writable(int fd, Clock::time_point deadline) { return wait_for(fd, POLLOUT, deadline); }

// The descriptor's flags are left unchanged.
UdpSocket UdpSocket::adopt(FileDescriptor fd) {
  UdpSocket socket;
  socket.fd_ = std::move(fd);
  return socket;
}

// When socket() fails, the object holds no descriptor and each later call returns false or an
// empty result.
UdpSocket UdpSocket::open() {
  UdpSocket socket;
  socket.fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  return socket;
}

bool UdpSocket::bind(const Endpoint& local) {
  auto address = to_sockaddr(local);
  if (!valid() || !address) return false;
  // A failure to set the option is ignored; bind itself decides the result.
  set_reuse_address(fd());
  return ::bind(fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
}

// Without SO_REUSEADDR, this fails when another socket already holds the port.
bool UdpSocket::bind_exclusive(const Endpoint& local) {
  auto address = to_sockaddr(local);
  if (!valid() || !address) return false;
  return ::bind(fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
}

// Sending to a broadcast address fails unless this is enabled.
bool UdpSocket::set_broadcast(bool enable) {
  int value = enable ? 1 : 0;
  return valid() && ::setsockopt(fd(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

std::optional<Endpoint> UdpSocket::local_endpoint() const { return valid() ? local_of(fd()) : std::nullopt; }

bool UdpSocket::send_to(std::span<const std::uint8_t> data, const Endpoint& to) {
  auto address = to_sockaddr(to);
  if (!valid() || !address) return false;
  for (;;) {
    ssize_t n = ::sendto(fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&*address),
                         sizeof *address);
    // A datagram goes whole or not at all, so a short count is reported as false. EAGAIN is also
    // false, with no wait.
    if (n >= 0) return static_cast<std::size_t>(n) == data.size();
    if (errno == EINTR) continue;
    return false;
  }
}

bool UdpSocket::send_to(std::string_view text, const Endpoint& to) {
  return send_to(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), to);
}

namespace {

// One datagram into `buffer`; with `until_deadline`, nothing once the deadline has passed.
ReceiveResult receive_one(int fd, std::span<std::uint8_t> buffer, Clock::time_point deadline, bool until_deadline) {
  ReceiveResult result;
  for (;;) {
    // try_receive_from passes false with a minimum deadline. When nothing is queued, wait_readable
    // polls for 0 ms and returns TIMEOUT, so the call is one attempt.
    if (until_deadline && Clock::now() >= deadline) {
      result.status = IoStatus::TIMEOUT;
      return result;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // MSG_TRUNC makes recvfrom tell the datagram's real length, so an oversize one is seen.
    ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&address),
                           &length);
    if (n >= 0) {
      result.status = IoStatus::OK;
      // With a 512-byte buffer and a 700-byte datagram, size is 512 and truncated is true; the
      // rest of that datagram is gone.
      result.size = std::min(static_cast<std::size_t>(n), buffer.size());
      result.truncated = static_cast<std::size_t>(n) > buffer.size();
      result.from = from_sockaddr(address);
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.status = IoStatus::ERROR;
      return result;
    }
    // After READY the loop calls recvfrom again; if another reader took the datagram first, it
    // gets EAGAIN and waits again.
    WaitStatus wait = wait_readable(fd, deadline);
    if (wait == WaitStatus::TIMEOUT) {
      result.status = IoStatus::TIMEOUT;
      return result;
    }
    if (wait == WaitStatus::ERROR) {
      result.status = IoStatus::ERROR;
      return result;
    }
  }
}

}  // namespace

ReceiveResult UdpSocket::receive_from(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  if (!valid()) return {};
  return receive_one(fd(), buffer, deadline, true);
}

ReceiveResult UdpSocket::try_receive_from(std::span<std::uint8_t> buffer) {
  if (!valid()) return {};
  return receive_one(fd(), buffer, Clock::time_point::min(), false);
}

ReceiveResult UdpSocket::receive_reply(std::span<std::uint8_t> buffer, const Endpoint& peer,
                                       Clock::time_point deadline) {
  // Only a datagram whose sender matches `peer` in both address and port is wanted. The predicate
  // ignores its second argument.
  return receive_wanted(
      *this, buffer, deadline, [&](const ReceiveResult& received, auto) { return received.from == peer; },
      drop_silently);
}

ReceiveResult UdpSocket::receive_reply_from_ip(std::span<std::uint8_t> buffer, std::string_view ip,
                                               Clock::time_point deadline) {
  // Only the address is compared, so a reply from any port of that host is accepted.
  return receive_wanted(
      *this, buffer, deadline, [&](const ReceiveResult& received, auto) { return received.from.ip == ip; },
      drop_silently);
}

// The kernel may adjust the size requested.
bool UdpSocket::set_receive_buffer(int bytes) {
  return valid() && ::setsockopt(fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

// Discards queued datagrams without waiting. It stops at the first failed recv (an empty queue
// included), after `most` datagrams or at the deadline, and returns how many it dropped. A
// datagram longer than scratch is dropped whole as well.
std::size_t UdpSocket::drain(Clock::time_point deadline, std::size_t most) {
  std::uint8_t scratch[2048];
  std::size_t dropped = 0;
  while (valid() && dropped < most && Clock::now() < deadline &&
         ::recv(fd(), scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    ++dropped;
  }
  return dropped;
}

std::optional<TcpStream> TcpStream::connect(const Endpoint& to, Clock::time_point deadline) {
  auto address = to_sockaddr(to);
  if (!address) return std::nullopt;
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::nullopt;
  // A connect that succeeds at once skips the wait. Otherwise, writability only means the attempt
  // ended, and SO_ERROR tells whether it succeeded.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINPROGRESS) return std::nullopt;
    if (wait_writable(fd.get(), deadline) != WaitStatus::READY) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return std::nullopt;
  }
  int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return TcpStream(std::move(fd), to);
}

// Keeps sending until every byte is sent, waiting when the buffer is full. Example: with 10000
// bytes, a send of 6000 leaves 4000 for the next call. false can follow a partial send.
// MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE.
bool TcpStream::send_all(std::span<const std::uint8_t> data, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_writable(fd(), deadline) != WaitStatus::READY) return false;
      continue;
    }
    return false;
  }
  return true;
}

ReceiveResult TcpStream::receive_some(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  ReceiveResult result;
  // from is set first, so even a failed result names the peer.
  result.from = peer_;
  if (!valid()) return result;
  for (;;) {
    // Returns as soon as any bytes arrive, without filling the buffer; 0 from recv means the peer
    // closed its side, which gives CLOSED.
    ssize_t n = ::recv(fd(), buffer.data(), buffer.size(), 0);
    if (n > 0) {
      result.status = IoStatus::OK;
      result.size = static_cast<std::size_t>(n);
      return result;
    }
    if (n == 0) {
      result.status = IoStatus::CLOSED;
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.status = IoStatus::ERROR;
      return result;
    }
    WaitStatus wait = wait_readable(fd(), deadline);
    if (wait != WaitStatus::READY) {
      result.status = wait == WaitStatus::TIMEOUT ? IoStatus::TIMEOUT : IoStatus::ERROR;
      return result;
    }
  }
}

// After SHUT_RDWR, later receives report CLOSED and the peer sees end of stream; the descriptor
// stays open.
void TcpStream::shutdown() {
  if (valid()) ::shutdown(fd(), SHUT_RDWR);
}

// Each failure returns a listener holding no descriptor, with errno left by the failing call. Port
// 0 lets the kernel choose, and local_endpoint reports the choice.
TcpListener TcpListener::open(const Endpoint& local, int backlog) {
  TcpListener listener;
  auto address = to_sockaddr(local);
  if (!address) return listener;
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return listener;
  set_reuse_address(fd.get());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return listener;
  if (::listen(fd.get(), backlog) != 0) return listener;
  listener.fd_ = std::move(fd);
  return listener;
}

std::optional<Endpoint> TcpListener::local_endpoint() const { return valid() ? local_of(fd()) : std::nullopt; }

TcpListener::AcceptResult TcpListener::accept_until(Clock::time_point deadline) {
  AcceptResult result;
  if (!valid()) return result;
  for (;;) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The accepted socket is non-blocking and close-on-exec, like the others, and records the
    // client's address as its peer.
    int client = ::accept4(fd(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client >= 0) {
      int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      result.status = IoStatus::OK;
      result.stream.emplace(FileDescriptor(client), from_sockaddr(address));
      return result;
    }
    // ECONNABORTED is a client that went away before being accepted, so the loop waits for the
    // next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Any other error returns the result without a stream.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return result;
    const WaitStatus wait = wait_readable(fd(), deadline);
    if (wait == WaitStatus::TIMEOUT) {
      result.status = IoStatus::TIMEOUT;
      return result;
    }
    if (wait == WaitStatus::ERROR) return result;
  }
}

// Shuts both directions of the listening socket; fd_ still holds the descriptor.
void TcpListener::shutdown() {
  if (valid()) ::shutdown(fd(), SHUT_RDWR);
}

}  // namespace tarvic_core::net
