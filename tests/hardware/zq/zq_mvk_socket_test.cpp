/*
 * Tests MVKSocket on its own. It checks how timeout_time sets the four socket time-outs, the
 * socket options, per-set subscription ports and the wait of a receive that gets nothing. It also
 * covers the single-start ReceiveThread, the order of stopping when a set is destroyed,
 * replacement in MVKSocketGroup, and the process-wide set built from the configuration.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using zq_mvk_test::ThreadLog;

// Reads an int socket option at SOL_SOCKET level. The result stays -1 if getsockopt fails, since
// the value is left unchanged then.
int option_of(const net::UdpSocket& sock, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  ::getsockopt(sock.fd(), SOL_SOCKET, name, &value, &length);
  return value;
}

TEST(MvkSocketTest, TimeOutsNeverGoBelowTheirFloors) {
  struct Case {
    std::optional<double> timeout_time;
    std::optional<double> general, json, byte, subscribe;
  };
  // With 0.01 or 0.0 the general and JSON time-outs rise to 0.02 and the byte and subscription
  // ones to 0.01. A value of 0.5 is above every floor and kept. nullopt stays nullopt.
  const std::vector<Case> cases = {
      {0.01, 0.02, 0.02, 0.01, 0.01},
      {0.0, 0.02, 0.02, 0.01, 0.01},
      {0.5, 0.5, 0.5, 0.5, 0.5},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    MVKSocket set(MVKSocketOptions{.timeout_time = c.timeout_time});
    ASSERT_TRUE(set.valid());
    EXPECT_EQ(set.socket_timeout, c.general);
    EXPECT_EQ(set.json_socket_timeout, c.json);
    EXPECT_EQ(set.byte_socket_timeout, c.byte);
    EXPECT_EQ(set.subscribe_socket_timeout, c.subscribe);
  }
}

TEST(MvkSocketTest, EverySocketMayBroadcastAndEachSetGetsItsOwnSubscriptionPort) {
  MVKSocket first(MVKSocketOptions{.timeout_time = 0.01});
  MVKSocket second(MVKSocketOptions{.timeout_time = 0.01});
  // Each set binds its subscription socket to a nonzero port of its own.
  EXPECT_NE(first.subscribe_port, 0);
  EXPECT_NE(second.subscribe_port, 0);
  EXPECT_NE(first.subscribe_port, second.subscribe_port);
  for (const net::UdpSocket* sock : {&first.socket, &first.json_socket, &first.byte_socket, &first.subscribe_socket}) {
    EXPECT_EQ(option_of(*sock, SO_BROADCAST), 1);
    EXPECT_GT(option_of(*sock, SO_RCVBUF), 0);
  }
  // The kernel doubles what it grants; the larger request shows on the general and JSON sockets
  // unless the system's cap is below both.
  EXPECT_GE(option_of(first.json_socket, SO_RCVBUF), option_of(first.byte_socket, SO_RCVBUF));
  // These are the defaults when the options set only timeout_time.
  EXPECT_EQ(first.broadcast_network, "192.168.137.255");
  EXPECT_EQ(first.server_ip, "0.0.0.0");
  EXPECT_FALSE(first.flag_debug);
}

TEST(MvkSocketTest, ReceiveWithoutAnyDatagramTellsATimeOut) {
  MVKSocket set(MVKSocketOptions{.timeout_time = 0.01});
  std::uint8_t buffer[64];
  const auto begin = std::chrono::steady_clock::now();
  // Each receive waits its full time-out, 0.01 s for bytes plus 0.02 s for JSON, hence at least 30
  // ms.
  EXPECT_EQ(set.byte_recv_from(buffer).status, net::IoStatus::TIMEOUT);
  EXPECT_EQ(set.json_recv_from(buffer).status, net::IoStatus::TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, 30ms);
  EXPECT_LT(took, 500ms);
}

TEST(MvkSocketTest, SharedSetStartsOneThreadAndStopWithoutStartDoesNothing) {
  ThreadLog log;
  {
    MVKSocket set(MVKSocketOptions{.timeout_time = 0.01});
    // A stop before any start leaves the thread not running.
    set.stop();
    EXPECT_FALSE(set.subscribe_recv_thread.is_alive());
    // Three starts, as by three actuators sharing one set, run one thread and log "started" once.
    for (int actuator = 0; actuator < 3; ++actuator) set.start();
    EXPECT_TRUE(set.subscribe_recv_thread.is_alive());
    EXPECT_TRUE(log.wait_for("DEBUG", "UDPReceiveThread started."));
  }
  // After the set is destroyed at the end of the block, the log shows one start and one stop.
  EXPECT_EQ(log.at("DEBUG"), (std::vector<std::string>{"MVKSocket start listening...", "UDPReceiveThread started."}));
  EXPECT_EQ(log.at("INFO"), std::vector<std::string>{"UDPReceiveThread stopped."});
}

TEST(MvkSocketTest, ThreadRunsOnceAndAStopBeforeStartIsForgotten) {
  ThreadLog log;
  net::UdpSocket sock = net::UdpSocket::open();
  ReceiveThread thread(sock);
  // This early stop is forgotten: after start the thread keeps running.
  thread.stop();
  ASSERT_TRUE(thread.start());
  EXPECT_TRUE(thread.is_alive());
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(thread.is_alive());
  thread.stop();
  EXPECT_TRUE(thread.stopped());
  thread.join();
  EXPECT_FALSE(thread.is_alive());
  // A second start, even after join, returns false and logs an error.
  EXPECT_FALSE(thread.start());
  EXPECT_EQ(log.at("ERROR"), std::vector<std::string>{"UDPReceiveThread can only be started once"});
}

// Destroying a set stops its thread and waits for it before the sockets close, also when the
// set has no time-out (its receives would otherwise wait for ever).
TEST(MvkSocketTest, DestructionStopsTheThreadWithinAPollTick) {
  // The first round has a 0.5 s time-out and the second none; destruction must finish within 200
  // ms in both.
  for (std::optional<double> timeout : {std::optional<double>(0.5), std::optional<double>()}) {
    ThreadLog log;
    auto set = std::make_shared<MVKSocket>(MVKSocketOptions{.timeout_time = timeout});
    set->start();
    ASSERT_TRUE(log.wait_for("DEBUG", "UDPReceiveThread started."));
    const auto begin = std::chrono::steady_clock::now();
    set.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 200ms);
    EXPECT_EQ(log.at("INFO"), std::vector<std::string>{"UDPReceiveThread stopped."});
  }
}

TEST(MvkSocketTest, RegisteringAnotherSetDropsTheFormerOne) {
  ThreadLog log;
  MVKSocketGroup group;
  auto first = zq_mvk_test::make_set();
  first->start();
  std::weak_ptr<MVKSocket> watch = first;
  // Adding under an existing address replaces the former set. Its last owner is dropped, so it is
  // destroyed and its thread logs the stop.
  group.add_socket("10.3.0.1", std::move(first));
  group.add_socket("10.3.0.1", zq_mvk_test::make_set());
  EXPECT_TRUE(watch.expired());
  EXPECT_NE(group.find("10.3.0.1"), nullptr);
  EXPECT_EQ(group.find("10.3.0.2"), nullptr);
  EXPECT_EQ(log.at("INFO"), std::vector<std::string>{"UDPReceiveThread stopped."});
}

// The process-wide set is built on its first use, after the configuration is read (this test
// is that first use in its process).
TEST(MvkSocketTest, ProcessWideSetHasTheSystemTimeOutsAndTheConfiguredNetwork) {
  // The configuration is read when gl_mvk_socket is first called. Replacing it afterwards leaves
  // the built set as it was, and later calls return the same pointer.
  gl_config_replace(TarvicConfig::from_document(Json{{"zq_mvk", {{"broadcast_network", "10.255.255.255"}}}}));
  const auto& set = gl_mvk_socket();
  gl_config_replace(TarvicConfig::from_document(Json::object()));
  ASSERT_TRUE(set);
  EXPECT_EQ(set.get(), gl_mvk_socket().get());
  // The system time-out is 0.01, so the JSON socket takes its 0.02 floor.
  EXPECT_EQ(set->timeout_time, 0.01);
  EXPECT_EQ(set->json_socket_timeout, 0.02);
  EXPECT_EQ(set->byte_socket_timeout, 0.01);
  EXPECT_EQ(set->broadcast_network, "10.255.255.255");
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
