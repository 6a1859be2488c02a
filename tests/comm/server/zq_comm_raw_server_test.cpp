/*
 * Runs the hex TCP server on a loopback port chosen by the system and checks it from the client
 * side. The cases cover heart-beat and identity replies, reassembly of split and joined frames,
 * serving one client at a time, ending by exit request or socket shutdown, a failed bind, the
 * allow list and the communication-process copy. Each test builds its options from the fixture,
 * which points them at the fixture's own blackboard, exit request and socket handle.
 * RawServerRunner then starts the thread and waits for the bound endpoint. The connect-status flag
 * is set and cleared by the server thread, so tests poll it with eventually.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>

#include "comm/server/raw_server_fixture.hpp"
#include "tarvic_core/main/zq_main_identity.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using namespace raw_test;
using channel_test::LogCapture;

class RawServerTest : public testing::Test {
 protected:
  // Port 0 lets the system choose a free port. The pointers go to fixture members, which outlive
  // the runner each test declares in its body.
  RawServerOptions options(RawServerCopy copy = RawServerCopy::MAIN_PROGRAM) {
    RawServerOptions o;
    o.copy = copy;
    o.settings.bind_address = "127.0.0.1";
    o.settings.port = 0;
    o.exit_request = &exit_request_;
    o.corvel = &corvel_;
    o.socket_handle = &handle_;
    o.accept_timeout = std::chrono::milliseconds(200);  // quick ends; one test keeps the real 2 s
    return o;
  }
  // The flag turns SET once a client's data has been processed and back to CLEAR after that client
  // goes away.
  FlagState connect_status() const {
    return corvel_.corvel_comm.get_flag(CorvelComm::flag_ethernet_connect_status);
  }

  // log_ is declared first and destroyed last, so it still captures the stop lines the server logs
  // when a runner ends.
  LogCapture log_{LoggerLevel::DEBUG};
  CorvelInterface corvel_;
  CallbackSystemExit exit_request_;
  ListeningSocketHandle handle_;
  const ByteArray heart_beat_ = heart_beat();
};

// The blackboard is filled before the server thread starts, so the identity reads find values.
TEST_F(RawServerTest, AnswersHeartBeatAndIdentityReads) {
  corvel_init(corvel_);
  RawServerRunner runner(options());
  ASSERT_TRUE(runner.endpoint());
  // The listening socket is published through the handle, and it reports the same endpoint the
  // runner waited for.
  EXPECT_TRUE(handle_.holds_socket());
  EXPECT_EQ(handle_.local_endpoint(), runner.endpoint());
  HexClient client(runner.loopback());
  ASSERT_TRUE(client.connected());

  // A heart-beat reply carries no parameters, so it is exactly kFrameOverhead bytes.
  EXPECT_EQ(client.request(heart_beat_, kFrameOverhead).size(), kFrameOverhead);
  // Each INT parameter adds one 4-byte word. Robot type is one word (overhead + 4); the serial
  // number is two words (overhead + 8).
  EXPECT_EQ(reply_words(client.request(app_read(CommManagerV3APP::ROBOT_TYPE), kFrameOverhead + 4)),
            std::vector<std::uint32_t>{1295253504});
  EXPECT_EQ(reply_words(client.request(app_read(CommManagerV3APP::ROBOT_SERIAL_NUMBER), kFrameOverhead + 8)),
            (std::vector<std::uint32_t>{67240194, 1711407361}));
  // The flag is polled because the server thread sets it on its own schedule.
  EXPECT_TRUE(eventually([&] { return connect_status() == FlagState::SET; }));
  EXPECT_TRUE(log_.contains("INFO", "thread_communication_linux start..."));
}

TEST_F(RawServerTest, FrameSplitOverTwoChunksIsAnsweredOnceWhole) {
  RawServerRunner runner(options());
  HexClient client(runner.loopback());
  // Only the first 10 bytes of the heart-beat are sent.
  ASSERT_TRUE(client.send(ByteArray(heart_beat_.begin(), heart_beat_.begin() + 10)));
  // The first part completes nothing, yet counts as a processed chunk.
  EXPECT_TRUE(eventually([&] { return connect_status() == FlagState::SET; }));
  // No reply comes while the frame is incomplete; the poll runs into its 200 ms timeout.
  EXPECT_EQ(client.poll(200ms), net::IoStatus::TIMEOUT);
  ASSERT_TRUE(client.send(ByteArray(heart_beat_.begin() + 10, heart_beat_.end())));
  // The remaining bytes complete the frame, which is answered exactly once.
  EXPECT_EQ(client.receive(kFrameOverhead).size(), kFrameOverhead);
}

// Two frames go out in one send. The replies come back in request order, each 26 + 4 = 30 bytes,
// so the first 30 bytes are the robot-type reply.
TEST_F(RawServerTest, TwoFramesInOneChunkGetBothRepliesInOrder) {
  corvel_init(corvel_);
  RawServerRunner runner(options());
  HexClient client(runner.loopback());
  ByteArray both = app_read(CommManagerV3APP::ROBOT_TYPE);
  const ByteArray second = app_read(CommManagerV3APP::ROBOT_MECHANISM_TYPE);
  both.insert(both.end(), second.begin(), second.end());
  const ByteArray replies = client.request(both, 2 * (kFrameOverhead + 4));
  ASSERT_EQ(replies.size(), 2 * (kFrameOverhead + 4));
  EXPECT_EQ(reply_words(ByteArray(replies.begin(), replies.begin() + kFrameOverhead + 4)),
            std::vector<std::uint32_t>{1295253504});
  EXPECT_EQ(reply_words(ByteArray(replies.begin() + kFrameOverhead + 4, replies.end())),
            std::vector<std::uint32_t>{1376911});
}

TEST_F(RawServerTest, PeerCloseClearsTheStatusAndTheNextClientStartsClean) {
  RawServerRunner runner(options());
  {
    // The block scope closes the first client when it ends.
    HexClient first(runner.loopback());
    ASSERT_EQ(first.request(heart_beat_, kFrameOverhead).size(), kFrameOverhead);
    EXPECT_TRUE(eventually([&] { return connect_status() == FlagState::SET; }));
    // Half a frame left behind must not be completed by the next client's bytes.
    ASSERT_TRUE(first.send(ByteArray(heart_beat_.begin(), heart_beat_.begin() + 12)));
    EXPECT_TRUE(eventually([&] { return connect_status() == FlagState::SET; }));
  }
  // After the peer closes, the server clears the flag.
  EXPECT_TRUE(eventually([&] { return connect_status() == FlagState::CLEAR; }));
  HexClient second(runner.loopback());
  // The second client's frame must be parsed on its own, not appended to the 12 bytes the first
  // client left behind.
  const ByteArray reply = second.request(heart_beat_, kFrameOverhead);
  EXPECT_EQ(reply.size(), kFrameOverhead);
  EXPECT_EQ(second.poll(200ms), net::IoStatus::TIMEOUT);  // nothing more than its own reply
}

// The server serves one connection at a time, while a second connection waits in the listen
// backlog.
TEST_F(RawServerTest, SecondClientWaitsUntilTheFirstLeaves) {
  RawServerRunner runner(options());
  HexClient first(runner.loopback());
  ASSERT_EQ(first.request(heart_beat_, kFrameOverhead).size(), kFrameOverhead);
  HexClient second(runner.loopback());  // completes in the backlog
  ASSERT_TRUE(second.connected());
  ASSERT_TRUE(second.send(heart_beat_));
  // Nothing comes back within 300 ms while the first client is still connected.
  EXPECT_TRUE(second.receive(kFrameOverhead, 300ms).empty());
  first.close();
  // Once the first client closes, the server accepts the second and answers the heart-beat it
  // already sent.
  EXPECT_EQ(second.receive(kFrameOverhead).size(), kFrameOverhead);
}

TEST_F(RawServerTest, ExitRequestEndsAnIdleServerWithinTheAcceptWait) {
  auto o = options();
  // A default-constructed RawServerOptions supplies the 2 s accept timeout.
  o.accept_timeout = RawServerOptions{}.accept_timeout;  // the real 2 s
  RawServerRunner runner(o);
  ASSERT_TRUE(runner.endpoint());
  const auto asked = std::chrono::steady_clock::now();
  exit_request_.request();
  EXPECT_TRUE(runner.join());
  // The bound is one 2 s accept wait plus 500 ms of margin.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
  EXPECT_TRUE(log_.contains("INFO", "thread_communication_linux stop..."));
  // The handle no longer holds the listening socket after the thread ends.
  EXPECT_FALSE(handle_.holds_socket());
  // The port is closed before the stop line.
  EXPECT_FALSE(net::TcpStream::connect(runner.loopback(), net::Clock::now() + 500ms).has_value());
}

TEST_F(RawServerTest, ExitRequestIsSeenWhileAClientIsSilent) {
  RawServerRunner runner(options());
  HexClient client(runner.loopback());
  ASSERT_EQ(client.request(heart_beat_, kFrameOverhead).size(), kFrameOverhead);
  exit_request_.request();
  EXPECT_TRUE(runner.join());
  // On exit the server closes the served connection, so the silent client sees CLOSED.
  EXPECT_EQ(client.poll(1000ms), net::IoStatus::CLOSED);
}

TEST_F(RawServerTest, WatcherShutdownEndsAPendingAccept) {
  auto o = options();
  o.accept_timeout = 60s;  // only the shutdown can end this accept in time
  RawServerRunner runner(o);
  ASSERT_TRUE(runner.endpoint());
  exit_request_.request();
  // Exit is requested first. Closing the socket through the handle then ends the blocked accept,
  // and the loop sees the request.
  handle_.shutdown_and_close();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(runner.join());
  // Under 1 s against a 60 s accept timeout, so only the shutdown could have ended the accept.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_FALSE(handle_.holds_socket());
  handle_.shutdown_and_close();  // a second close does nothing
}

TEST_F(RawServerTest, BindFailureIsLoggedWithAddressAndPortAndEndsWithoutStopLine) {
  // holder keeps a port occupied, so the server's bind to that same port fails.
  auto holder = net::TcpListener::open({"127.0.0.1", 0});
  ASSERT_TRUE(holder.valid());
  auto o = options();
  o.settings.port = holder.local_endpoint()->port;
  RawServerRunner runner(o);
  // A failed bind yields no endpoint, and run returns false.
  EXPECT_FALSE(runner.endpoint());
  EXPECT_FALSE(runner.join());
  const auto errors = log_.messages("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(fmt::format("127.0.0.1:{}", o.settings.port)), std::string::npos) << errors[0];
  // No stop line is logged, and the handle never receives a socket.
  EXPECT_FALSE(log_.contains("INFO", "thread_communication_linux stop..."));
  EXPECT_FALSE(handle_.holds_socket());
}

TEST_F(RawServerTest, ClientOutsideTheAllowListIsClosedAtOnce) {
  auto o = options();
  o.settings.allowed_clients = std::vector<std::string>{"127.0.0.2"};
  RawServerRunner runner(o);
  // The send result is ignored because the server may already have closed the connection.
  HexClient client(runner.loopback());  // from 127.0.0.1
  client.send(heart_beat_);
  // Closed (or reset, as the request was never read) without a reply.
  const auto status = client.poll(2000ms);
  EXPECT_TRUE(status == net::IoStatus::CLOSED || status == net::IoStatus::ERROR) << int(status);
  EXPECT_TRUE(eventually([&] { return !log_.messages("WARNING").empty(); }));
  EXPECT_NE(log_.messages("WARNING").at(0).find("client not allowed"), std::string::npos);
  // A refused client never sets the flag.
  EXPECT_EQ(connect_status(), FlagState::CLEAR);
}

TEST_F(RawServerTest, CommunicationProcessCopyDropsASilentClient) {
  auto o = options(RawServerCopy::COMMUNICATION_PROCESS);
  // A 200 ms client timeout drops the client soon after its heart-beat.
  o.client_timeout = 200ms;
  o.accept_timeout = 200ms;
  // The drop message is printed to standard output rather than logged, so standard output is
  // captured.
  testing::internal::CaptureStdout();
  std::string printed;
  {
    RawServerRunner runner(o);
    HexClient client(runner.loopback());
    ASSERT_EQ(client.request(heart_beat_, kFrameOverhead).size(), kFrameOverhead);
    EXPECT_EQ(client.poll(2000ms), net::IoStatus::CLOSED);
    exit_request_.request();
    EXPECT_TRUE(runner.join());
    // Collected after join, while still inside the block, so the runner's output is all in.
    printed = testing::internal::GetCapturedStdout();
  }
  EXPECT_NE(printed.find("client is not recv\n"), std::string::npos);
  EXPECT_TRUE(log_.contains("INFO", "thread_communication_raw start..."));
  EXPECT_TRUE(log_.contains("DEBUG", "gl_socket_raw client is acceptable."));
  EXPECT_TRUE(log_.contains("INFO", "thread_communication_raw stop..."));
}

// The main-program copy publishes to gl_s_raw and the communication-process copy to gl_socket_raw;
// the other handle stays empty.
TEST(RawServerHandles, EachCopyPublishesToItsOwnProcessHandle) {
  CorvelInterface corvel;
  for (auto copy : {RawServerCopy::MAIN_PROGRAM, RawServerCopy::COMMUNICATION_PROCESS}) {
    CallbackSystemExit exit_request;
    RawServerOptions o{.copy = copy, .exit_request = &exit_request, .corvel = &corvel};
    o.settings.bind_address = "127.0.0.1";
    o.accept_timeout = 50ms;
    ListeningSocketHandle& own = copy == RawServerCopy::MAIN_PROGRAM ? gl_s_raw() : gl_socket_raw();
    ListeningSocketHandle& other = copy == RawServerCopy::MAIN_PROGRAM ? gl_socket_raw() : gl_s_raw();
    RawServerRunner runner(o);
    ASSERT_TRUE(runner.endpoint());
    EXPECT_TRUE(own.holds_socket());
    EXPECT_FALSE(other.holds_socket());
    exit_request.request();
    runner.join();
    // The handle is released after join, so the next copy's check of its other handle starts from
    // an empty one.
    EXPECT_FALSE(own.holds_socket());
  }
}

}  // namespace
}  // namespace tarvic_core
