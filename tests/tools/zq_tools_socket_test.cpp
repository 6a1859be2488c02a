/*
 * Exercises UdpSocket, TcpListener and TcpStream over loopback, with deadlines given as absolute
 * Clock time points. Each UDP test binds distinct 127.x addresses, so a sender is told apart by
 * its IP, and binds port 0 so the system picks a free port, which local_endpoint reads back.
 * Received data lands in a caller buffer. ReceiveResult reports the status (OK, TIMEOUT, CLOSED or
 * ERROR), the byte count, the sender and a truncation flag. The UDP tests check which datagrams a
 * filtered wait takes or drops and that no wait outlasts its deadline. The TCP tests check the
 * stream round trip, accept timeouts and rebinding a port.
 */
#include "tarvic_core/tools/zq_tools_socket.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvic_core::net {
namespace {

using namespace std::chrono_literals;

// Views the first size bytes of a receive buffer as text; size comes from ReceiveResult.size, so
// stale bytes past it are ignored.
std::string_view text_of(std::span<const std::uint8_t> bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes.data()), size};
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void.
UdpSocket bound_udp(const std::string& ip) {
  UdpSocket socket = UdpSocket::open();
  EXPECT_TRUE(socket.bind({ip, 0}));
  return socket;
}

TEST(UdpSocket, ReplyIsTakenOnlyFromTheAskedPeer) {
  UdpSocket asker = bound_udp("127.0.0.1");
  UdpSocket device = bound_udp("127.0.3.1");
  UdpSocket stranger = bound_udp("127.0.3.2");
  Endpoint asker_at = *asker.local_endpoint();

  // The stranger's datagram is queued ahead of the reply, so receive_reply must pass over it to
  // return the device's.
  ASSERT_TRUE(stranger.send_to("foreign", asker_at));
  ASSERT_TRUE(device.send_to("reply", asker_at));

  std::array<std::uint8_t, 64> buffer{};
  ReceiveResult r = asker.receive_reply(buffer, *device.local_endpoint(), Clock::now() + 1s);
  ASSERT_EQ(r.status, IoStatus::OK);
  EXPECT_EQ(text_of(buffer, r.size), "reply");
  EXPECT_EQ(r.from, *device.local_endpoint());
}

TEST(UdpSocket, TimeOutIsReportedAsSuchWithinItsLimit) {
  UdpSocket socket = bound_udp("127.0.0.1");
  std::array<std::uint8_t, 16> buffer{};
  auto start = Clock::now();
  ReceiveResult r = socket.receive_from(buffer, start + 50ms);
  EXPECT_EQ(r.status, IoStatus::TIMEOUT);
  // The wait must last until its deadline, not return early.
  EXPECT_GE(Clock::now() - start, 50ms);
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(UdpSocket, ForeignFloodCannotStretchTheWait) {
  UdpSocket asker = bound_udp("127.0.0.1");
  UdpSocket stranger = bound_udp("127.0.3.3");
  Endpoint asker_at = *asker.local_endpoint();
  std::atomic<bool> done = false;
  // The flood keeps foreign datagrams arriving for the whole wait.
  std::thread flood([&] {
    while (!done) stranger.send_to("noise", asker_at);
  });
  std::array<std::uint8_t, 16> buffer{};
  auto start = Clock::now();
  // No socket in this test is bound to this endpoint, so only noise arrives, and the wait must
  // still end near its 100 ms deadline.
  ReceiveResult r = asker.receive_reply(buffer, Endpoint{"127.0.3.4", 9}, start + 100ms);
  // Set before join so the flood loop ends and join can return.
  done = true;
  flood.join();
  EXPECT_EQ(r.status, IoStatus::TIMEOUT);
  EXPECT_LT(Clock::now() - start, 1s);
}

// Mend: a receive takes nothing once its deadline has passed, however much is queued, so a
// wait that drops what it does not want ends at its deadline under a flood; a read that must
// not wait still takes what is there.
TEST(UdpSocket, NothingIsTakenPastTheDeadlineButAReadWithoutWaitStillTakesIt) {
  UdpSocket asker = bound_udp("127.0.3.10");
  UdpSocket stranger = bound_udp("127.0.3.11");
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(stranger.send_to(std::string_view("queued"), *asker.local_endpoint()));
  // Gives the three loopback datagrams time to reach the asker's queue.
  std::this_thread::sleep_for(5ms);
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(asker.receive_from(buffer, Clock::now() - 1ms).status, IoStatus::TIMEOUT);
  // Takes one of the three queued datagrams without waiting, leaving two; that is why two are
  // expected in dropped below.
  EXPECT_EQ(asker.try_receive_from(buffer).status, IoStatus::OK);

  // The shared wait hands every refused datagram to its drop callback and ends at its deadline.
  std::vector<std::string> dropped;
  const auto start = Clock::now();
  // The want predicate refuses everything, so each remaining datagram goes to the drop callback.
  // After the two queued ones nothing arrives, and the call returns TIMEOUT at the 30 ms deadline.
  const ReceiveResult r = receive_wanted(
      asker, buffer, start + 30ms, [](const ReceiveResult&, std::span<const std::uint8_t>) { return false; },
      [&](const ReceiveResult& received, std::span<const std::uint8_t> payload) {
        dropped.emplace_back(text_of(payload, received.size));
      });
  EXPECT_EQ(r.status, IoStatus::TIMEOUT);
  EXPECT_GE(Clock::now() - start, 30ms);
  EXPECT_EQ(dropped, (std::vector<std::string>{"queued", "queued"}));
}

// Mend: a drain drops what is queued, but no more than it is allowed and nothing once its
// deadline has passed: a flood that keeps the queue full cannot hold the caller.
TEST(UdpSocket, DrainIsBoundedByItsCountAndItsDeadline) {
  UdpSocket asker = bound_udp("127.0.3.12");
  UdpSocket stranger = bound_udp("127.0.3.13");
  // Queues ten datagrams for the drain checks below.
  for (int n = 0; n < 10; ++n) ASSERT_TRUE(stranger.send_to(std::string_view("stale"), *asker.local_endpoint()));
  std::this_thread::sleep_for(5ms);
  // A deadline already past drains nothing, though ten are queued.
  EXPECT_EQ(asker.drain(Clock::now() - 1ms), 0u);
  // A limit of 4 takes exactly 4, leaving 6.
  EXPECT_EQ(asker.drain(Clock::now() + 1s, 4), 4u);
  // Without a limit, the default of DRAIN_MOST (128) exceeds the 6 left, so all 6 go.
  EXPECT_EQ(asker.drain(Clock::now() + 1s), 6u);
  EXPECT_EQ(asker.drain(Clock::now() + 1s), 0u);
  EXPECT_EQ(UdpSocket::DRAIN_MOST, 128u);
}

TEST(UdpSocket, ReplyFromTheAskedAddressIsTakenFromAnyOfItsPorts) {
  UdpSocket asker = bound_udp("127.0.3.5");
  UdpSocket device_other_port = bound_udp("127.0.3.6");
  UdpSocket stranger = bound_udp("127.0.3.7");
  Endpoint asker_at = *asker.local_endpoint();
  stranger.send_to(std::string_view("stranger"), asker_at);
  device_other_port.send_to(std::string_view("device"), asker_at);
  std::array<std::uint8_t, 64> buffer{};
  // Matches on the IP alone, since the device's port is whatever the system chose; the stranger's
  // earlier datagram is skipped.
  auto got = asker.receive_reply_from_ip(buffer, "127.0.3.6", Clock::now() + 500ms);
  ASSERT_EQ(got.status, IoStatus::OK);
  EXPECT_EQ(text_of(buffer, got.size), "device");
}

TEST(UdpSocket, ReadWithoutWaitTellsAnEmptyQueueAndAnOversizeDatagram) {
  UdpSocket asker = bound_udp("127.0.3.8");
  UdpSocket peer = bound_udp("127.0.3.9");
  std::array<std::uint8_t, 4> small{};
  auto start = Clock::now();
  // An empty queue gives TIMEOUT at once rather than waiting.
  EXPECT_EQ(asker.try_receive_from(small).status, IoStatus::TIMEOUT);
  EXPECT_LT(Clock::now() - start, 20ms);
  peer.send_to(std::string_view("too long"), *asker.local_endpoint());
  // The 8-byte "too long" arrives into a 4-byte buffer: size is capped at 4, truncated is set, and
  // the first four bytes "too " are kept.
  auto got = asker.receive_from(small, Clock::now() + 500ms);
  ASSERT_EQ(got.status, IoStatus::OK);
  EXPECT_TRUE(got.truncated);
  EXPECT_EQ(got.size, small.size());
  EXPECT_EQ(text_of(small, got.size), "too ");
  EXPECT_TRUE(asker.set_receive_buffer(512 * 1024));
}

TEST(Sockets, DescriptorsAreCloseOnExec) {
  UdpSocket udp = UdpSocket::open();
  TcpListener listener = TcpListener::open({"127.0.0.1", 0});
  ASSERT_TRUE(udp.valid());
  ASSERT_TRUE(listener.valid());
  // FD_CLOEXEC set means the descriptor is closed in any program started by exec.
  EXPECT_TRUE(fcntl(udp.fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(listener.fd(), F_GETFD) & FD_CLOEXEC);
}

TEST(Tcp, BytesRoundTripAndCloseIsSeen) {
  TcpListener listener = TcpListener::open({"127.0.0.1", 0});
  ASSERT_TRUE(listener.valid());
  Endpoint at = *listener.local_endpoint();
  // On loopback the handshake completes against the listen queue, so connect returns before accept
  // is called.
  std::optional<TcpStream> client = TcpStream::connect(at, Clock::now() + 1s);
  ASSERT_TRUE(client);
  std::optional<TcpStream> server = listener.accept(Clock::now() + 1s);
  ASSERT_TRUE(server);

  const std::array<std::uint8_t, 3> frame{0x70, 0x71, 0x7F};
  ASSERT_TRUE(client->send_all(frame, Clock::now() + 1s));
  std::array<std::uint8_t, 8> buffer{};
  ReceiveResult r = server->receive_some(buffer, Clock::now() + 1s);
  ASSERT_EQ(r.status, IoStatus::OK);
  EXPECT_EQ(r.size, 3u);

  // The server's next read must see end of stream as CLOSED, not wait out its deadline.
  client->shutdown();
  client->close();
  EXPECT_EQ(server->receive_some(buffer, Clock::now() + 1s).status, IoStatus::CLOSED);
}

TEST(Tcp, AcceptTimesOutWithoutAClient) {
  TcpListener listener = TcpListener::open({"127.0.0.1", 0});
  // accept reports a timeout as an empty optional, while accept_until also gives a status.
  EXPECT_FALSE(listener.accept(Clock::now() + 20ms).has_value());
}

TEST(Tcp, AcceptTellsATimeOutFromAListenerShutDownByAnotherThread) {
  TcpListener listener = TcpListener::open({"127.0.0.1", 0});
  EXPECT_EQ(listener.accept_until(Clock::now() + 20ms).status, IoStatus::TIMEOUT);
  // Shuts the listener from another thread while accept_until waits with a 5 s deadline.
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    listener.shutdown();
  });
  const auto result = listener.accept_until(Clock::now() + 5s);
  closer.join();
  // A shutdown gives ERROR with no stream, distinct from the TIMEOUT above.
  EXPECT_EQ(result.status, IoStatus::ERROR);
  EXPECT_FALSE(result.stream.has_value());
}

TEST(Tcp, PortCanBeBoundAgainRightAfterClose) {
  TcpListener first = TcpListener::open({"127.0.0.1", 0});
  Endpoint at = *first.local_endpoint();
  {
    auto client = TcpStream::connect(at, Clock::now() + 1s);
    auto server = first.accept(Clock::now() + 1s);
    ASSERT_TRUE(client && server);
    server->shutdown();  // server side closes first: its end enters TIME_WAIT
  }
  // Assigning a default-constructed listener closes the first one.
  first = TcpListener();
  // Reopening the same endpoint must succeed while the earlier connection's TIME_WAIT is still
  // pending.
  EXPECT_TRUE(TcpListener::open(at).valid());
}

}  // namespace
}  // namespace tarvic_core::net
