// The hand interface itself: what it stores, and that its own operations do nothing.
#include <gtest/gtest.h>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_base.hpp"

namespace tarvic_core::pnx {
namespace {

using namespace std::chrono_literals;

// Hand keeps its address, ports and time-out, the time-out and server_ip living in s.
TEST(Hand, KeepsAddressPortsAndTimeOutAndItsOperationsDoNothing) {
  testing_support::ScriptedUdpDevice device("", {4333, 4334});
  Hand hand(HandArgs{.ip = device.host(), .ctrl_port = 4333, .comm_port = 4334, .timeout = 0.5});
  EXPECT_EQ(hand.ip, device.host());
  EXPECT_EQ(hand.ctrl_port, 4333);
  EXPECT_EQ(hand.comm_port, 4334);
  EXPECT_EQ(hand.s.timeout_time, 0.5);
  EXPECT_EQ(hand.s.server_ip, device.host());

  // Without ports or a time-out, Hand takes the PNXPort defaults and 0.1 s.
  Hand defaults(HandArgs{.ip = device.host()});
  EXPECT_EQ(defaults.ctrl_port, PNXPort::PORT_CTRL);
  EXPECT_EQ(defaults.comm_port, PNXPort::PORT_COMM);
  EXPECT_EQ(defaults.s.timeout_time, 0.1);

  const std::vector<double> six{1, 2, 3, 4, 5, 6};
  // Every command returns an empty optional; the reads below also return no values.
  for (auto result : {hand.send_messages("x", 4333), hand.clean_error(), hand.save_config_flash(), hand.reset(),
                      hand.calibration(), hand.set_ip("1.2.3.4"), hand.set_current_limit(six),
                      hand.set_force_limit(six), hand.set_speed(six), hand.set_pos(six), hand.set_angle(six)}) {
    EXPECT_EQ(result, std::nullopt);
  }
  for (auto read : {hand.get_pos(), hand.get_angle(), hand.get_force(), hand.get_current(), hand.get_error_code(),
                    hand.get_status(), hand.get_temperature()}) {
    EXPECT_EQ(read.result, std::nullopt);
    EXPECT_TRUE(read.values.empty());
  }
  EXPECT_EQ(hand.get_messages("x").result, std::nullopt);
  EXPECT_EQ(hand.get_ip().result, std::nullopt);
  // Nothing reaches the device within 50 ms, so none of these calls sent a datagram.
  EXPECT_FALSE(device.wait_for_requests(1, 50ms));
}

}  // namespace
}  // namespace tarvic_core::pnx
