/*
 * Checks the encoder's socket set, its registries and its receive thread without any scripted
 * device. MVJSocket raises a given timeout to a floor per socket and leaves it unset when none is
 * given; the socket and record registries map an address to a shared object, with a later add
 * replacing an earlier one; ReceiveThread::parse sorts a datagram by its source port, and the
 * thread's loop must stop promptly on a socket with no timeout. The global set is checked for its
 * defaults and for a JSON socket that is not yet bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "zq_mvj_test_support.hpp"

namespace tarvic_core::zq_mvj {
namespace {

using namespace std::chrono_literals;
using zq_mvj_test::ThreadLog;

TEST(MvjSocketTest, TimeoutsAreRaisedToEachSocketsFloor) {
  struct Case {
    std::optional<double> timeout_time;
    std::optional<double> general, json, byte;
  };
  // For example, 0.005 rises to 0.02 for the general and JSON sockets and to 0.01 for the byte
  // socket; 0.015 stays 0.015 on the byte socket but rises to 0.02 on the others; 1.0 is above
  // every floor and is kept.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {0.0, 0.02, 0.02, 0.01},
      {0.005, 0.02, 0.02, 0.01},
      {0.015, 0.02, 0.02, 0.015},
      {1.0, 1.0, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    MVJSocket set({.timeout_time = c.timeout_time});
    ASSERT_TRUE(set.valid());
    EXPECT_EQ(set.socket_timeout, c.general);
    EXPECT_EQ(set.json_socket_timeout, c.json);
    EXPECT_EQ(set.byte_socket_timeout, c.byte);
  }
  EXPECT_EQ(gl_mvj_socket()->json_socket_timeout, 1.0);
  EXPECT_EQ(gl_mvj_socket()->server_ip, "0.0.0.0");
  // Nothing is bound before the first send.
  EXPECT_EQ(gl_mvj_socket()->json_socket.local_endpoint()->port, 0);
}

TEST(MvjSocketTest, RegistryReplacesAndSharesSets) {
  auto first = std::make_shared<MVJSocket>();
  auto second = std::make_shared<MVJSocket>();
  gl_mvj_socket_group().add_socket("127.0.0.240", first);
  gl_mvj_socket_group().add_socket("127.0.0.241", first);
  EXPECT_EQ(gl_mvj_socket_group().find("127.0.0.241"), first);
  gl_mvj_socket_group().add_socket("127.0.0.241", second);
  EXPECT_EQ(gl_mvj_socket_group().find("127.0.0.241"), second);
  EXPECT_TRUE(first->json_socket.valid());  // the replaced set stays open for its holders
  EXPECT_EQ(gl_mvj_socket_group().find("127.0.0.242"), nullptr);

  gl_mvj_group().add_mvj("127.0.0.240", std::make_shared<MVJ>("127.0.0.240"));
  gl_mvj_group().find("127.0.0.240")->comm_enable = true;
  // Adding again under the same address replaces the record, so comm_enable is back to the new
  // record's default.
  gl_mvj_group().add_mvj("127.0.0.240", std::make_shared<MVJ>("127.0.0.240"));
  EXPECT_FALSE(gl_mvj_group().find("127.0.0.240")->comm_enable);
  const MVJ plain;
  EXPECT_EQ(plain.server_ip, "192.168.137.100");
}

TEST(MvjReceiveThreadTest, ParseShowsDatagramsByPortWithoutPassPhrase) {
  ThreadLog log;
  const std::string data = R"({"SSID": "lab", "password": "s3cret"})";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  // Port 2333 gives no value but a debug line; 2336 gives an Unknown message warning; 2335 with
  // text gives neither a value nor a log line.
  EXPECT_EQ(ReceiveThread::parse(bytes, {"127.0.0.9", 2333}), std::nullopt);
  EXPECT_EQ(ReceiveThread::parse(bytes, {"127.0.0.9", 2336}), std::nullopt);
  EXPECT_EQ(ReceiveThread::parse(bytes, {"127.0.0.9", 2335}), std::nullopt);
  // An empty payload from port 2335 is the only call here that returns a value.
  EXPECT_TRUE(ReceiveThread::parse({}, {"127.0.0.9", 2335}).has_value());
  // The logged bytes omit the password member and keep SSID.
  EXPECT_EQ(log.at("DEBUG"), std::vector<std::string>{"recv from 127.0.0.9 2333 b'{\"SSID\": \"lab\"}'"});
  EXPECT_EQ(log.warnings(), std::vector<std::string>{"Unknown message: 127.0.0.9 2336 b'{\"SSID\": \"lab\"}'"});
}

// Mend: the loop waits in short slices, so stop() on a socket without time-out ends it, and
// stop() returns only once the thread has ended.
TEST(MvjReceiveThreadTest, StopJoinsPromptlyOnASocketWithoutTimeout) {
  ThreadLog log;
  MVJSocket set;  // no time-out
  // Port 0 lets the system choose the port, read back through local_endpoint.
  ASSERT_TRUE(set.socket.bind({"127.0.0.1", 0}));
  ReceiveThread thread(set.socket);
  thread.start();
  ASSERT_TRUE(log.wait_for("DEBUG", "UDPReceiveThread started."));
  // An empty byte message (from the encoder's byte port) cannot be decoded.
  net::UdpSocket sender = net::UdpSocket::open();
  // Bound at port 2335, so the thread treats the datagram as coming from the byte port.
  ASSERT_TRUE(sender.bind_exclusive({testing_support::free_loopback_host(), 2335}));
  ASSERT_TRUE(sender.send_to(std::string_view(""), *set.socket.local_endpoint()));
  ASSERT_TRUE(log.wait_for("ERROR", "ReceiveThread error: "));
  const auto begin = std::chrono::steady_clock::now();
  thread.stop();
  // Half a second is far above one wait slice; a loop blocked on a socket with no timeout would
  // not return at all.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
  EXPECT_FALSE(thread.is_alive());
  EXPECT_TRUE(thread.stopped());
  EXPECT_EQ(log.at("INFO").back(), "UDPReceiveThread stopped.");
}

}  // namespace
}  // namespace tarvic_core::zq_mvj
