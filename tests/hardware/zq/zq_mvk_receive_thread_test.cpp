/*
 * Tests the subscription receive thread of MVKSocket. The fixture registers one fake actuator with
 * a set and starts the set's thread. The fake then streams to, or sends single datagrams at, the
 * set's subscribe_port, and the tests poll the record's fields until they change. Covered cases:
 * decoding into the record, logging and surviving bad datagrams, stopping within a poll tick, and
 * destroying a set while it is receiving.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;

// Polls the predicate every 1 ms until the deadline. A final check after the loop counts a
// predicate that turns true just at the end.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 2000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return predicate();
}

class MvkReceiveThreadTest : public ::testing::Test {
 protected:
  MvkReceiveThreadTest() : set_(zq_mvk_test::make_set()) {
    record_ = zq_mvk_test::register_actuator(actuator_.host(), set_);
    // The thread is started only after registration, so the first datagrams already find their
    // record.
    set_->start();
  }
  net::Endpoint subscription() const { return {"127.0.0.1", set_->subscribe_port}; }

  ThreadLog log_;
  FakeSmartActuator actuator_;
  std::shared_ptr<MVKSocket> set_;
  std::shared_ptr<MVK> record_;
};

TEST_F(MvkReceiveThreadTest, StreamOfARegisteredActuatorFillsItsRecord) {
  actuator_.set_measured(1.0f, 2.0f, 3.0f, 4.0f);
  actuator_.start_stream(subscription());
  // The test waits on torque, then checks the other three fields from the same stream.
  ASSERT_TRUE(eventually([&] { return record_->measured_torque == 4.0; }));
  EXPECT_EQ(record_->measured_position, 1.0);
  EXPECT_EQ(record_->measured_velocity, 2.0);
  EXPECT_EQ(record_->measured_current, 3.0);
  actuator_.set_measured(-1.0f, 0.5f, 0.0f, 0.25f);
  EXPECT_TRUE(eventually([&] { return record_->measured_position == -1.0 && record_->measured_torque == 0.25; }));
  actuator_.stop_stream();

  // Fast replies that reach the subscription socket are stored too.
  actuator_.device().send(2335, subscription(), testing_support::fast_error_reply(4096));
  EXPECT_TRUE(eventually([&] { return record_->error_code == 4096; }));
  EXPECT_TRUE(log_.at("ERROR").empty());
}

TEST_F(MvkReceiveThreadTest, ShortUnknownAndUnregisteredDatagramsAreLoggedAndSurvived) {
  FakeSmartActuator stranger;  // not registered
  // Nineteen bytes is one short of the 20-byte datagram the thread unpacks.
  actuator_.device().send(2336, subscription(), std::string(19, '\0'));
  ASSERT_TRUE(log_.wait_for("ERROR", "ReceiveThread error: unpack requires a buffer of 20 bytes"));
  stranger.device().send(2336, subscription(), testing_support::subscription_datagram(7, 7, 7, 7));
  // A well-formed datagram from an unregistered host logs an error naming that host.
  ASSERT_TRUE(log_.wait_for("ERROR", "ReceiveThread error: '" + stranger.host() + "'"));
  actuator_.device().send(2333, subscription(), "{}");
  // JSON text from port 2333 is only logged at DEBUG, not treated as an error.
  ASSERT_TRUE(log_.wait_for("DEBUG", "recv from " + actuator_.host() + " 2333 b'{}'"));
  actuator_.device().send(2336, subscription(), testing_support::subscription_datagram(5, 6, 7, 8));
  EXPECT_TRUE(eventually([&] { return record_->measured_torque == 8.0; }));
  EXPECT_EQ(record_->measured_position, 5.0);
  // Only the two errors were logged, and the thread still decoded the next datagram.
  EXPECT_EQ(log_.at("ERROR").size(), 2u);
}

TEST_F(MvkReceiveThreadTest, StopsOnRequestWithinAPollTick) {
  ASSERT_TRUE(log_.wait_for("DEBUG", "UDPReceiveThread started."));
  const auto begin = std::chrono::steady_clock::now();
  // stop must end the thread within 100 ms; afterwards datagrams no longer update the record.
  set_->stop();
  ASSERT_TRUE(eventually([&] { return !set_->subscribe_recv_thread.is_alive(); }, 500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
  EXPECT_EQ(log_.at("INFO"), std::vector<std::string>{"UDPReceiveThread stopped."});
  actuator_.device().send(2336, subscription(), testing_support::subscription_datagram(5, 6, 7, 8));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(record_->measured_position, 0.0);
}

// Mend: destroying a set while its thread is busy receiving waits for the thread before the
// sockets close (run under ThreadSanitizer to see the order).
TEST_F(MvkReceiveThreadTest, SetDestroyedMidReceive) {
  for (int round = 0; round < 5; ++round) {
    auto set = zq_mvk_test::make_set();
    gl_mvk_socket_group().add_socket(actuator_.host(), set);
    set->start();
    actuator_.start_stream({"127.0.0.1", set->subscribe_port}, 1ms);
    ASSERT_TRUE(eventually([&] { return actuator_.streamed() > 3; }));
    std::this_thread::sleep_for(3ms);
    gl_mvk_socket_group().add_socket(actuator_.host(), set_);
    set.reset();  // the last holder: stops and joins the thread, then closes
    actuator_.stop_stream();
  }
  // One stop line per round shows each destroyed set stopped its thread.
  EXPECT_EQ(log_.at("INFO").size(), 5u);
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
