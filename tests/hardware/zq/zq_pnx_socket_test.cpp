// The hand socket and its two helper classes, against plain loopback peers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <thread>

#include "support/captured_log.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_socket.hpp"

namespace tarvic_core::pnx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Port 0 lets the system pick a free port; ip selects the loopback address the peer listens on.
net::UdpSocket bound_peer(const std::string& ip = "127.0.0.1") {
  net::UdpSocket peer = net::UdpSocket::open();
  EXPECT_TRUE(peer.bind({ip, 0}));
  return peer;
}

// The address a PNXSocket's socket sends from, once it has sent (it is never bound).
net::Endpoint sender_of(PNXSocket& sock, net::UdpSocket& peer) {
  // The PNXSocket is never bound, so its first send gives it a port. The address the peer sees as
  // the sender is where replies to the socket must go.
  EXPECT_EQ(sock.send_to("hi", *peer.local_endpoint()).sent, 2);
  std::array<std::uint8_t, 16> buffer{};
  const net::ReceiveResult r = peer.receive_from(buffer, Clock::now() + 1s);
  EXPECT_EQ(r.status, net::IoStatus::OK);
  return r.from;
}

// Reads an integer socket-level option straight from the descriptor.
int socket_option(const net::UdpSocket& sock, int option) {
  int value = 0;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(sock.fd(), SOL_SOCKET, option, &value, &length), 0);
  return value;
}

TEST(PNXSocket, ThreeSocketsMayBroadcastAndAskForHalfAMegabyteOfQueue) {
  CapturedLog log;
  PNXSocket sock(PNXSocketArgs{.server_ip = "10.9.8.7", .timeout_time = 0.5, .flag_debug = false});
  ASSERT_TRUE(sock.valid()) << sock.open_error();
  EXPECT_EQ(sock.server_ip, "10.9.8.7");
  EXPECT_EQ(sock.timeout_time, 0.5);
  // The broadcast network is fixed and does not follow server_ip.
  EXPECT_EQ(sock.broadcast_network, "192.168.137.255");
  EXPECT_FALSE(sock.flag_debug);
  int rmem_max = 0;
  // Linux caps an SO_RCVBUF request at rmem_max and reports back double the granted size. If /proc
  // cannot be read, rmem_max stays 0 and the cap is treated as 2^30, which leaves the requested
  // size uncapped.
  std::ifstream("/proc/sys/net/core/rmem_max") >> rmem_max;
  const int granted = 2 * std::min(PNXSocket::RECEIVE_BUFFER_SIZE, rmem_max > 0 ? rmem_max : 1 << 30);
  for (const net::UdpSocket* s : {&sock.socket, &sock.json_socket, &sock.byte_socket}) {
    ASSERT_TRUE(s->valid());
    EXPECT_EQ(socket_option(*s, SO_BROADCAST), 1);
    EXPECT_GE(socket_option(*s, SO_RCVBUF), granted);
    // A local port of 0 means the socket has not yet been bound.
    EXPECT_FALSE(s->local_endpoint()->port != 0) << "never bound before its first send";
  }
  // One line per construction, whatever flag_debug holds.
  PNXSocket second(PNXSocketArgs{.flag_debug = true});
  int lines = 0;
  for (const auto& entry : log.entries()) {
    if (entry.message == "PNX start listening...") {
      ++lines;
      EXPECT_EQ(entry.severity, "DEBUG");
    }
  }
  EXPECT_EQ(lines, 2);
}

TEST(PNXSocket, DestructionClosesTheThreeSockets) {
  int fds[3];
  {
    PNXSocket sock;
    fds[0] = sock.socket.fd();
    fds[1] = sock.json_socket.fd();
    fds[2] = sock.byte_socket.fd();
    // fcntl with F_GETFD returns -1 only on a descriptor that is no longer open.
    for (int fd : fds) EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(PNXSocket, WithoutTimeOutAReceiveWaitsForTheDatagram) {
  PNXSocket sock;
  // With no time-out set, a receive blocks until a datagram comes.
  EXPECT_FALSE(sock.timeout_time.has_value());
  net::UdpSocket peer = bound_peer();
  const net::Endpoint hand_side = sender_of(sock, peer);
  // The jthread joins when it goes out of scope, so the delayed send cannot outlive the peer it
  // uses.
  std::jthread later([&] {
    std::this_thread::sleep_for(150ms);
    peer.send_to("late", hand_side);
  });
  const auto start = Clock::now();
  const PNXDatagram datagram = sock.recv_from(1024);
  ASSERT_TRUE(datagram.ok()) << datagram.error;
  EXPECT_EQ(datagram.data, "late");
  EXPECT_EQ(datagram.address, *peer.local_endpoint());
  // The receive must have waited through most of the 150 ms delay.
  EXPECT_GE(Clock::now() - start, 100ms);
}

TEST(PNXSocket, TimeOutIsToldApartAndTheSocketStaysUsable) {
  PNXSocket sock(PNXSocketArgs{.timeout_time = 0.1});
  net::UdpSocket peer = bound_peer();
  const net::Endpoint hand_side = sender_of(sock, peer);

  const auto start = Clock::now();
  const PNXDatagram nothing = sock.recv_from(1024);
  const auto waited = Clock::now() - start;
  // A time-out has its own status and the message "timed out", distinct from other receive errors.
  EXPECT_EQ(nothing.status, PNXReceiveStatus::TIMEOUT);
  EXPECT_EQ(nothing.error, "timed out");
  EXPECT_GE(waited, 95ms);
  EXPECT_LT(waited, 500ms);

  // A receive that timed out leaves the socket ready for the next datagram.
  ASSERT_TRUE(peer.send_to("abc", hand_side));
  const PNXDatagram datagram = sock.recv_from(1024);
  ASSERT_TRUE(datagram.ok());
  EXPECT_EQ(datagram.data, "abc");
}

TEST(PNXSocket, TimeOutZeroDoesNotWait) {
  PNXSocket sock(PNXSocketArgs{.timeout_time = 0.0});
  const auto start = Clock::now();
  const PNXDatagram nothing = sock.recv_from(1024);
  // A zero time-out makes the receive non-blocking: it reports WOULD_BLOCK instead of TIMEOUT and
  // returns at once.
  EXPECT_EQ(nothing.status, PNXReceiveStatus::WOULD_BLOCK);
  EXPECT_EQ(nothing.error, "[Errno 11] Resource temporarily unavailable");
  EXPECT_LT(Clock::now() - start, 50ms);
}

TEST(PNXSocket, SendsOnEachSocketAndCutsLongDatagrams) {
  PNXSocket sock(PNXSocketArgs{.timeout_time = 1.0});
  net::UdpSocket peer = bound_peer();
  const net::Endpoint peer_at = *peer.local_endpoint();
  EXPECT_EQ(sock.send_to("abc", peer_at).sent, 3);
  EXPECT_TRUE(sock.json_send_to("{}", peer_at).ok());
  EXPECT_TRUE(sock.byte_send_to("\x01", peer_at).ok());
  std::array<std::uint8_t, 16> buffer{};
  std::vector<net::Endpoint> senders;
  for (int k = 0; k < 3; ++k) {
    const net::ReceiveResult r = peer.receive_from(buffer, Clock::now() + 1s);
    ASSERT_EQ(r.status, net::IoStatus::OK);
    senders.push_back(r.from);
  }
  // Each of the three sockets sends from its own port, so replies can be aimed at one socket.
  EXPECT_NE(senders[0].port, senders[1].port);
  EXPECT_NE(senders[1].port, senders[2].port);

  // A 2000-byte datagram read into a 1024-byte buffer returns the first 1024 bytes and sets
  // truncated.
  ASSERT_TRUE(peer.send_to(std::string(2000, 'x'), senders[0]));
  const PNXDatagram cut = sock.recv_from(1024);
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.data, std::string(1024, 'x'));
  EXPECT_TRUE(cut.truncated);

  // Each receive method reads only its own socket, so each datagram comes back on the socket it
  // was sent to.
  ASSERT_TRUE(peer.send_to("json", senders[1]));
  ASSERT_TRUE(peer.send_to("byte", senders[2]));
  EXPECT_EQ(sock.json_recv_from(1024).data, "json");
  EXPECT_EQ(sock.byte_recv_from(1024).data, "byte");
}

TEST(PNXSocket, BadAddressIsAnErrorNotACrash) {
  PNXSocket sock(PNXSocketArgs{.timeout_time = 0.1});
  // An address that is not IPv4 is reported as a result with sent equal to -1, not as an
  // exception.
  const PNXSendResult sent = sock.send_to("abc", {"not-an-ip", 2333});
  EXPECT_FALSE(sent.ok());
  EXPECT_EQ(sent.sent, -1);
  EXPECT_EQ(sent.error, "invalid IPv4 address: 'not-an-ip'");
}

TEST(PNXSocket, ReplyFromAnAddressDropsOtherSendersWithinTheSameTimeOut) {
  PNXSocket sock(PNXSocketArgs{.timeout_time = 0.3});
  net::UdpSocket hand = bound_peer("127.0.0.1");
  net::UdpSocket stranger = bound_peer("127.0.0.2");
  const net::Endpoint hand_side = sender_of(sock, hand);
  ASSERT_TRUE(stranger.send_to("foreign", hand_side));
  ASSERT_TRUE(hand.send_to("reply", hand_side));
  // recv_from_ip discards datagrams from other addresses and keeps waiting until one comes from
  // the given address.
  const PNXDatagram datagram = sock.recv_from_ip(1024, "127.0.0.1");
  ASSERT_TRUE(datagram.ok());
  EXPECT_EQ(datagram.data, "reply");

  ASSERT_TRUE(stranger.send_to("foreign", hand_side));
  const auto start = Clock::now();
  // With only a foreign datagram queued, the receive still times out within about 0.3 s.
  // Discarding it does not restart the time-out.
  EXPECT_EQ(sock.recv_from_ip(1024, "127.0.0.1").status, PNXReceiveStatus::TIMEOUT);
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ReceiveThread, ParseLogsByTheSendersPort) {
  net::UdpSocket sock = net::UdpSocket::open();
  ReceiveThread thread(sock);
  CapturedLog log;
  // Ports 2335 and 2333 are logged at DEBUG, port 2334 gets a WARNING, and port 4000 logs nothing,
  // so four calls yield three entries. Bytes are rendered in b'...' form, with the 0x01 byte
  // escaped.
  thread.parse("ab\x01", {"10.0.0.5", 2335});
  thread.parse("cd", {"10.0.0.5", 2333});
  thread.parse("ef", {"10.0.0.5", 2334});
  thread.parse("gh", {"10.0.0.5", 4000});
  ASSERT_EQ(log.entries().size(), 3u);
  EXPECT_EQ(log.entries()[0].severity, "DEBUG");
  EXPECT_EQ(log.entries()[0].message, "recv from 10.0.0.5 2335 b'ab\\x01'");
  EXPECT_EQ(log.entries()[1].message, "recv from 10.0.0.5 2333 b'cd'");
  EXPECT_EQ(log.entries()[2].severity, "WARNING");
  EXPECT_EQ(log.entries()[2].message, "Unknown message: 10.0.0.5 2334 b'ef'");
}

TEST(ReceiveThread, StopBeforeStartIsForgottenAndStopEndsAWaitWithoutTimeOut) {
  net::UdpSocket sock = bound_peer();
  CapturedLog log;
  {
    ReceiveThread thread(sock);
    EXPECT_EQ(thread.name(), "UDPReceiveThread");
    // A stop before start is not remembered: after start the thread runs.
    thread.stop();
    EXPECT_TRUE(thread.stopped());
    thread.start();
    EXPECT_FALSE(thread.stopped());
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(thread.running()) << "an early stop must not keep the thread from running";

    // The thread waits on a socket where nothing ever comes; a stop still reaches it.
    const auto start = Clock::now();
    // The thread is blocked on a socket that never receives anything, with no time-out, yet stop
    // and join must finish within 500 ms.
    thread.stop();
    thread.join();
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(thread.running());
  }
  // The thread logs exactly one line when it starts and one when it stops.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"UDPReceiveThread started.", "UDPReceiveThread stopped."}));
}

TEST(ReceiveThread, DestructionStopsAndJoinsARunningThread) {
  net::UdpSocket sock = bound_peer();
  const auto start = Clock::now();
  {
    ReceiveThread thread(sock);
    thread.start();
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(SendThread, SendsWhateverItsFlagHolds) {
  net::UdpSocket sock = net::UdpSocket::open();
  net::UdpSocket peer = bound_peer();
  SendThread sender(sock);
  EXPECT_FALSE(sender.is_alive());
  // send works before start and after stop; start and stop only change what is_alive reports.
  EXPECT_TRUE(sender.send("one", *peer.local_endpoint()));
  sender.start();
  EXPECT_TRUE(sender.is_alive());
  sender.stop();
  EXPECT_FALSE(sender.is_alive());
  EXPECT_TRUE(sender.send("two", *peer.local_endpoint()));
  std::array<std::uint8_t, 16> buffer{};
  // Both datagrams arrive, in order, showing that the sends did not depend on the thread's state.
  for (std::string_view expected : {"one", "two"}) {
    const net::ReceiveResult r = peer.receive_from(buffer, Clock::now() + 1s);
    ASSERT_EQ(r.status, net::IoStatus::OK);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), r.size), expected);
  }
}

}  // namespace
}  // namespace tarvic_core::pnx
