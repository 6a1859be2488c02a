// The scripted device is the peer every driver test trusts, so its script, its strangers
// and its timing are checked here once.
#include "support/scripted_udp_device.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tarvic_core::testing_support {
namespace {

using namespace std::chrono_literals;
using net::Clock;
using net::IoStatus;

// The client socket is bound to a free loopback port. next returns the payload and the sender, or
// nullopt if nothing arrives before the wait runs out.
struct Asker {
  net::UdpSocket socket = net::UdpSocket::open();
  std::array<std::uint8_t, 2048> buffer{};
  Asker() { EXPECT_TRUE(socket.bind({"127.0.0.1", 0})); }
  std::optional<std::pair<std::string, net::Endpoint>> next(std::chrono::milliseconds wait) {
    auto got = socket.receive_from(buffer, Clock::now() + wait);
    if (got.status != IoStatus::OK) return std::nullopt;
    return std::make_pair(std::string(reinterpret_cast<const char*>(buffer.data()), got.size), got.from);
  }
};

// Script entries are used in order for the first requests: a reply, then an empty action list for
// silence. After the script runs out, the responder answers. Port 2334 has neither, so it stays
// silent but still records what it receives.
TEST(ScriptedUdpDevice, ScriptThenResponderThenRecordsEveryRequest) {
  ScriptedUdpDevice device("", {2333, 2334});
  device.script(2333, {{{.bytes = "first"}}, {}});
  device.respond(2333, [](const DeviceRequest& request) {
    return std::vector<DeviceAction>{{.bytes = "echo " + request.bytes}};
  });
  Asker asker;
  asker.socket.send_to(std::string_view("a"), device.endpoint(2333));
  auto reply = asker.next(500ms);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->first, "first");
  // The reply comes from the same device port the request was sent to.
  EXPECT_EQ(reply->second, device.endpoint(2333));
  asker.socket.send_to(std::string_view("b"), device.endpoint(2333));  // scripted silence
  EXPECT_FALSE(asker.next(50ms));
  asker.socket.send_to(std::string_view("c"), device.endpoint(2333));
  reply = asker.next(500ms);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->first, "echo c");
  asker.socket.send_to(std::string_view("d"), device.endpoint(2334));  // no responder: silence
  // The test waits until all four requests are recorded before it reads the per-port lists.
  ASSERT_TRUE(device.wait_for_requests(4, 500ms));
  EXPECT_EQ(device.requests_on(2333), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(device.requests_on(2334), (std::vector<std::string>{"d"}));
  // The short wait checks that no stray datagram arrives.
  EXPECT_FALSE(asker.next(30ms));
}

// One request triggers three kinds of action: from_host sends from another free loopback address,
// from_port sends from device port 2336, and delay with repeat sends two copies after 60 ms.
TEST(ScriptedUdpDevice, DelayedRepeatedForeignAndOtherPortActions) {
  ScriptedUdpDevice device("", {2333});
  const std::string stranger = free_loopback_host();
  device.respond(2333, [&](const DeviceRequest&) {
    return std::vector<DeviceAction>{
        {.bytes = "stranger", .from_host = stranger},
        {.bytes = "stream", .from_port = std::uint16_t{2336}},
        {.bytes = "late", .delay = 60ms, .repeat = 2},
    };
  });
  Asker asker;
  auto sent_at = Clock::now();
  asker.socket.send_to(std::string_view("go"), device.endpoint(2333));
  auto first = asker.next(500ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, "stranger");
  EXPECT_EQ(first->second.ip, stranger);
  auto second = asker.next(500ms);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, "stream");
  EXPECT_EQ(second->second, device.endpoint(2336));
  for (int i = 0; i < 2; ++i) {
    auto late = asker.next(500ms);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->first, "late");
    // The bound is 55 ms, a little below the 60 ms delay, so that each late copy is checked as not
    // arriving early.
    EXPECT_GE(Clock::now() - sent_at, 55ms);
  }
  EXPECT_FALSE(asker.next(30ms));
}

TEST(ScriptedUdpDevice, TwoDevicesAtTheSamePortsGetTheirOwnAddresses) {
  ScriptedUdpDevice one("", {2333, 2334, 2335});
  ScriptedUdpDevice two("", {2333, 2334, 2335});
  // Two devices can listen on the same ports because each gets its own host address.
  EXPECT_NE(one.host(), two.host());
  // Asking for a host and port that are already taken throws.
  EXPECT_THROW(ScriptedUdpDevice(one.host(), {2333}), std::runtime_error);
}

TEST(ScriptedUdpDevice, UnaskedSendAndByteStrings) {
  ScriptedUdpDevice device("", {10000});
  Asker asker;
  // The device sends without any request first, straight to the asker's bound endpoint.
  device.send(10000, *asker.socket.local_endpoint(), bytes_of({0x0C, 0x00, 0xFF}));
  auto got = asker.next(500ms);
  ASSERT_TRUE(got);
  // The payload contains a zero byte, so the expected string is built with an explicit length of
  // 3.
  EXPECT_EQ(got->first, std::string("\x0C\x00\xFF", 3));
  EXPECT_EQ(got->second, device.endpoint(10000));
}

}  // namespace
}  // namespace tarvic_core::testing_support
