/*
 * Checks that two scripted UDP devices on the same port both answer a broadcast sent to the
 * loopback broadcast address, each from its own host address. A broadcast request is recorded with
 * its broadcast flag set and does not appear in requests_on for that port.
 */
#include "support/scripted_udp_device.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace tarvic_core::testing_support {
namespace {

using namespace std::chrono_literals;

TEST(BroadcastScriptedUdpDevice, EveryFakeHearsALoopbackBroadcastAndAnswersFromItsOwnAddress) {
  ScriptedUdpDevice one("", {2334});
  ScriptedUdpDevice two("", {2334});
  auto answer = [](const DeviceRequest& request) {
    return std::vector<DeviceAction>{{.bytes = "here:" + request.bytes}};
  };
  one.answer_broadcasts(2334, answer);
  two.answer_broadcasts(2334, answer);
  net::UdpSocket asker = net::UdpSocket::open();
  ASSERT_TRUE(asker.bind({"127.0.0.1", 0}));
  ASSERT_TRUE(asker.set_broadcast(true));
  ASSERT_TRUE(asker.send_to(std::string_view("who"), {"127.255.255.255", 2334}));
  std::set<std::string> from;
  std::array<std::uint8_t, 256> buffer{};
  // The loop ends once two distinct source addresses have answered. Each receive waits at most one
  // second, and a timeout fails the test.
  while (from.size() < 2) {
    auto got = asker.receive_from(buffer, net::Clock::now() + 1s);
    ASSERT_EQ(got.status, net::IoStatus::OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), got.size), "here:who");
    EXPECT_EQ(got.from.port, 2334);
    from.insert(got.from.ip);
  }
  // Each reply's source matches one device's own host, so the two answers did not come from the
  // same address.
  EXPECT_EQ(from, (std::set<std::string>{one.host(), two.host()}));
  EXPECT_TRUE(one.requests().at(0).broadcast);
  EXPECT_TRUE(one.requests_on(2334).empty());
}

}  // namespace
}  // namespace tarvic_core::testing_support
