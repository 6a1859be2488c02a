/*
 * Tests the binary fast protocol on port 2335 against fake actuators. A frame is a one-byte
 * command followed by four-byte big-endian values, single-precision floats for setters and a
 * signed 32-bit integer for the error code. Setters send and return without waiting. A query sends
 * its one-byte command and accepts only a reply that starts with that same byte and holds enough
 * bytes to decode; any other datagram is logged and dropped while the wait goes on. Group versions
 * send one frame per address and fill results by index, and any short list or unrepresentable
 * value fails before sending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_mvk_protocol_fast_test {
namespace {

using namespace std::chrono_literals;
using testing_support::bytes_of;
using testing_support::DeviceAction;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;
using namespace protocol_fast;

// Short aliases so the expectations read as plain results.
constexpr FunctionResult SUCCESS = FunctionResult::SUCCESS;
constexpr FunctionResult FAIL = FunctionResult::FAIL;

class MvkFastTest : public ::testing::Test {
 protected:
  // As in the command tests: the fake is built first, then the set, then the fake's host is
  // registered in it.
  MvkFastTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    record_ = zq_mvk_test::register_actuator(actuator_.host(), set_);
  }
  const std::string& ip() const { return actuator_.host(); }
  // When a frame is expected, waits up to 1 s for it; otherwise sleeps 20 ms so any stray frame
  // would have time to show.
  std::vector<std::string> frames(bool expected = true) {
    if (expected) {
      actuator_.device().wait_for_requests(1, 1000ms);
    } else {
      std::this_thread::sleep_for(20ms);
    }
    return actuator_.device().requests_on(2335);
  }
  // Scripts the next reply on port 2335 only; later frames get the fake's default behaviour.
  void reply_once(std::string bytes) { actuator_.device().script(2335, {{{.bytes = std::move(bytes)}}}); }

  FakeSmartActuator actuator_;
  std::shared_ptr<MVKSocket> set_;
  std::shared_ptr<MVK> record_;
};

TEST_F(MvkFastTest, SettersSendTheirExactFrames) {
  struct Case {
    std::function<FunctionResult()> call;
    std::string frame;
  };
  const std::string ip = this->ip();
  // Optional arguments left out are sent as zero, so a position of 1.0 alone still gives a 13-byte
  // frame. The integer 3 is converted to a float, 0.1 rounds to the nearest float, and infinity is
  // representable and therefore sent. Modes 1, 3, 6, 4 and 7 map to one-byte commands, with 7
  // sharing its byte with `fast_set_pd_mode`.
  const std::vector<Case> cases = {
      {[&] { return fast_set_enable(ip); }, bytes_of({0x01})},
      {[&] { return fast_set_disable(ip); }, bytes_of({0x02})},
      {[&] { return fast_set_clear_fault(ip); }, bytes_of({0x03})},
      {[&] { return fast_set_pd_mode(ip); }, bytes_of({0x09})},
      {[&] { return fast_set_position_control(ip, 1.0); }, bytes_of({0x0A, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {[&] { return fast_set_position_control(ip, 90.0, 0.5, -2.0); },
       bytes_of({0x0A, 0x42, 0xB4, 0, 0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0})},
      {[&] { return fast_set_velocity_control(ip, 2.0, 0.25); }, bytes_of({0x0B, 0x40, 0, 0, 0, 0x3E, 0x80, 0, 0})},
      {[&] { return fast_set_torque_control(ip, -1.5); }, bytes_of({0x0C, 0xBF, 0xC0, 0, 0})},
      {[&] { return fast_set_current_control(ip, 3); }, bytes_of({0x0D, 0x40, 0x40, 0, 0})},
      {[&] { return fast_set_current_control(ip, -2.0); }, bytes_of({0x0D, 0xC0, 0, 0, 0})},
      {[&] { return fast_set_pd_control(ip, 0.1); }, bytes_of({0x0E, 0x3D, 0xCC, 0xCC, 0xCD})},
      {[&] { return fast_set_pid_param_imm(ip, 1.5, 0.5, 0.0); },
       bytes_of({0xA0, 0x3F, 0xC0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0})},
      {[&] { return fast_set_pd_param_imm(ip, 10.0, 0.5); }, bytes_of({0xA1, 0x41, 0x20, 0, 0, 0x3F, 0, 0, 0})},
      {[&] { return fast_set_torque_control(ip, std::numeric_limits<double>::infinity()); },
       bytes_of({0x0C, 0x7F, 0x80, 0, 0})},
      {[&] { return *fast_set_mode_of_operation(ip, 1); }, bytes_of({0x04})},
      {[&] { return *fast_set_mode_of_operation(ip, 3); }, bytes_of({0x05})},
      {[&] { return *fast_set_mode_of_operation(ip, 6); }, bytes_of({0x06})},
      {[&] { return *fast_set_mode_of_operation(ip, 4); }, bytes_of({0x07})},
      {[&] { return *fast_set_mode_of_operation(ip, 7); }, bytes_of({0x09})},
  };
  // Each setter must report SUCCESS and give exactly one frame; `py_bytes_repr` prints the
  // expected frame on failure.
  for (const auto& c : cases) {
    actuator_.device().clear_requests();
    EXPECT_EQ(c.call(), SUCCESS);
    EXPECT_EQ(frames(), std::vector<std::string>{c.frame}) << py_bytes_repr(c.frame);
  }
  // Cleared once, so the single empty check below covers the three unmapped modes and the rejected
  // torque together.
  actuator_.device().clear_requests();
  // Modes 0, 2 and 5 have no command, so the call gives `nullopt`, not FAIL.
  for (int mode : {0, 2, 5}) EXPECT_EQ(fast_set_mode_of_operation(ip, mode), std::nullopt);
  ThreadLog log;
  // 1e39 overflows single precision, so the setter fails and logs instead of sending.
  EXPECT_EQ(fast_set_torque_control(ip, 1e39), FAIL);
  EXPECT_TRUE(frames(false).empty());
  EXPECT_EQ(log.at("ERROR"),
            std::vector<std::string>{"SET_TORQUE_CONTROL: 1e+39 does not fit a single-precision float; nothing was sent"});

  // A switched-off record still reports SUCCESS but sends nothing; an unregistered address is
  // FAIL.
  record_->comm_enable = false;
  EXPECT_EQ(fast_set_enable(ip), SUCCESS);
  EXPECT_TRUE(frames(false).empty());
  EXPECT_EQ(fast_set_enable("127.0.0.254"), FAIL);
}

TEST_F(MvkFastTest, QueriesDecodeTheirReply) {
  // The reply word 0x1A followed by three floats, 1.0, -2.0 and 0.5; the trailing extra byte is
  // tolerated.
  reply_once(bytes_of({0x1A, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0, 0xEE}));
  auto pvc = fast_get_pvc(ip());
  EXPECT_EQ(pvc.result, SUCCESS);
  EXPECT_EQ(pvc.position, 1.0);
  EXPECT_EQ(pvc.velocity, -2.0);
  EXPECT_EQ(pvc.current, 0.5);
  EXPECT_EQ(pvc.timeout, 0);

  // The pvct reply carries a fourth float, the torque.
  reply_once(bytes_of({0x1D, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0x40, 0, 0}));
  auto pvct = fast_get_pvct(ip());
  EXPECT_EQ(pvct.torque, 3.0);
  EXPECT_EQ(pvct.timeout, 0);

  // The code is read as signed, so all-ones gives -1 and a lone top bit gives the lowest int32.
  for (auto [reply, code] : std::vector<std::pair<std::string, std::int32_t>>{
           {bytes_of({0x1B, 0, 0, 0, 8}), 8}, {bytes_of({0x1B, 0xFF, 0xFF, 0xFF, 0xFF}), -1},
           {bytes_of({0x1B, 0x80, 0, 0, 0}), std::numeric_limits<std::int32_t>::min()}}) {
    reply_once(reply);
    EXPECT_EQ(fast_get_error(ip()).error_code, code);
  }
  // The error query itself is the single byte 0x1B.
  EXPECT_EQ(frames().back(), bytes_of({0x1B}));
}

// Mend: a reply counts only when it echoes the query's word and holds the decoded bytes: any
// other datagram of the actuator is dropped inside the wait (one line each) and the wait goes
// on to its deadline. An error query without a reply gives no code rather than the 0 of "no
// error".
TEST_F(MvkFastTest, RepliesThatDoNotAnswerTheQueryAreNoReply) {
  ThreadLog log;
  // A pvct-shaped reply to a pvc query is dropped, and the wait runs to its deadline.
  reply_once(bytes_of({0x1D, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}));
  auto pvc = fast_get_pvc(ip());
  EXPECT_EQ(pvc.result, FAIL);
  EXPECT_EQ(pvc.timeout, 1);
  EXPECT_EQ(pvc.position, std::nullopt);
  // The right word but only three bytes cannot be decoded, so it is dropped too.
  reply_once(bytes_of({0x1A, 0x3F, 0x80}));
  EXPECT_EQ(fast_get_pvc(ip()).timeout, 1);
  // Each call logs one line per dropped datagram, then one timeout line.
  EXPECT_EQ(log.warnings(), (std::vector<std::string>{
                                ip() + " zq_mvk reply b'\\x1d?\\x80\\x00\\x00\\xc0\\x00\\x00\\x00?\\x00\\x00\\x00' does not answer b'\\x1a'",
                                ip() + " zq_mvk timeout. b'\\x1a'",
                                ip() + " zq_mvk reply b'\\x1a?\\x80' does not answer b'\\x1a'",
                                ip() + " zq_mvk timeout. b'\\x1a'"}));

  // Silence must yield no code, which keeps it apart from a real code of 0.
  actuator_.device().script(2335, {{}});
  auto error = fast_get_error(ip());
  EXPECT_EQ(error.result, FAIL);
  EXPECT_EQ(error.error_code, std::nullopt);
}

// Mend: the late reply of a query that timed out arrives inside the wait of the next query of
// another kind; it is dropped there, and the actuator's real reply, which follows in time,
// answers with its values.
TEST_F(MvkFastTest, ALateReplyOfAnotherKindDoesNotEndTheNextWait) {
  // Re-registering this address in a set with a 0.15 s timeout makes its queries use the short
  // deadline.
  auto slow_set = zq_mvk_test::make_set(0.15);
  zq_mvk_test::register_actuator(ip(), slow_set);
  // The first exchange answers 190 ms late; the second answers the pvc query after 80 ms, by which
  // time the late error reply has already arrived.
  actuator_.device().script(2335, {{{.bytes = bytes_of({0x1B, 0, 0, 0, 8}), .delay = 190ms}},
                                   {{.bytes = bytes_of({0x1A, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}),
                                     .delay = 80ms}}});
  EXPECT_EQ(fast_get_error(ip()).result, FAIL);  // its reply comes 40 ms after the time-out
  const auto pvc = fast_get_pvc(ip());
  EXPECT_EQ(pvc.result, SUCCESS);
  EXPECT_EQ(pvc.position, 1.0);
  EXPECT_EQ(pvc.velocity, -2.0);
  EXPECT_EQ(pvc.current, 0.5);
  EXPECT_EQ(pvc.timeout, 0);
}

TEST_F(MvkFastTest, WatchdogProbesAndTakesAnyReplyOfTheActuator) {
  struct Case {
    std::string version;
    std::string frame;
  };
  // Only the exact string `v1` probes with 0x1A; `v2`, `v1_9` and `V1` all send 0xFF. A
  // one-character reply `?` is enough to pass.
  for (const auto& c : std::vector<Case>{{"v2", "\xff"}, {"v1", "\x1a"}, {"v1_9", "\xff"}, {"V1", "\xff"}}) {
    actuator_.device().clear_requests();
    reply_once("?");
    EXPECT_EQ(fast_watchdog(ip(), c.version), SUCCESS) << c.version;
    EXPECT_EQ(frames(), std::vector<std::string>{c.frame}) << c.version;
  }
  // Datagrams already waiting are dropped first, so a silent actuator fails the probe.
  actuator_.device().send(2335, *set_->byte_socket.local_endpoint(), "stale");
  // Gives the stale datagram time to arrive before the probe starts.
  std::this_thread::sleep_for(5ms);
  actuator_.device().script(2335, {{}});
  EXPECT_EQ(fast_watchdog(ip()), FAIL);

  // A switched-off record passes the probe without sending anything.
  record_->comm_enable = false;
  actuator_.device().clear_requests();
  EXPECT_EQ(fast_watchdog(ip()), SUCCESS);
  EXPECT_TRUE(frames(false).empty());
}

class MvkFastGroupTest : public ::testing::Test {
 protected:
  // The three fakes are registered in one set, as the group calls expect.
  MvkFastGroupTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    for (int k = 0; k < 3; ++k) {
      ips_.push_back(actuators_[k].host());
      records_.push_back(zq_mvk_test::register_actuator(ips_.back(), set_));
    }
  }
  // The frames actuator k got; waits for one, or a little while when none is expected.
  std::vector<std::string> frames(int k, bool expected = true) {
    if (expected) {
      actuators_[k].device().wait_for_requests(1, 1000ms);
    } else {
      std::this_thread::sleep_for(20ms);
    }
    return actuators_[k].device().requests_on(2335);
  }
  // Clears every fake so the next call's frames are counted on their own.
  void clear() {
    for (auto& actuator : actuators_) actuator.device().clear_requests();
  }

  FakeSmartActuator actuators_[3];
  std::shared_ptr<MVKSocket> set_;
  std::vector<std::string> ips_;
  std::vector<std::shared_ptr<MVK>> records_;
};

TEST_F(MvkFastGroupTest, SettersSendOneFramePerActuator) {
  // Three addresses meet four positions; the extra value is unused and each frame zero-fills the
  // two trailing floats.
  EXPECT_EQ(fast_set_position_control_group(ips_, {1.0, -0.5, 0.0, 9.0}), SUCCESS);
  EXPECT_EQ(frames(0), std::vector<std::string>{bytes_of({0x0A, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(frames(1), std::vector<std::string>{bytes_of({0x0A, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(frames(2), std::vector<std::string>{bytes_of({0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
  clear();
  EXPECT_EQ(fast_set_velocity_control_group(ips_, {2.0, 2.0, 2.0}, Values{0.25, 0.25, 0.25}), SUCCESS);
  EXPECT_EQ(frames(2), std::vector<std::string>{bytes_of({0x0B, 0x40, 0, 0, 0, 0x3E, 0x80, 0, 0})});
  // Waits for the other members' frames so none can arrive after the clear below and be counted in
  // the next step.
  frames(0);
  frames(1);
  clear();
  EXPECT_EQ(fast_set_pd_param_imm_group(ips_, {10.0, 10.0, 10.0}, {0.5, 0.5, 0.5}), SUCCESS);
  EXPECT_EQ(frames(0), std::vector<std::string>{bytes_of({0xA1, 0x41, 0x20, 0, 0, 0x3F, 0, 0, 0})});
  frames(1);
  frames(2);
  clear();
  // A switched-off member is skipped while the group still reports SUCCESS.
  records_[1]->comm_enable = false;
  EXPECT_EQ(fast_set_enable_group(ips_), SUCCESS);
  EXPECT_EQ(frames(0), std::vector<std::string>{bytes_of({0x01})});
  EXPECT_TRUE(frames(1, false).empty());
  frames(2);
  clear();
  records_[1]->comm_enable = true;
  // Mode 0 has no command, so that member gets no frame while the others still do.
  EXPECT_EQ(fast_set_mode_of_operation_group(ips_, {1, 0, 7}), SUCCESS);
  EXPECT_EQ(frames(0), std::vector<std::string>{bytes_of({0x04})});
  EXPECT_TRUE(frames(1, false).empty());
  EXPECT_EQ(frames(2), std::vector<std::string>{bytes_of({0x09})});
  // An empty address list succeeds with nothing sent.
  EXPECT_EQ(fast_set_enable_group({}), SUCCESS);
}

// Mend: a short list is FAIL before anything is sent, the mode group included.
TEST_F(MvkFastGroupTest, ShortListsAndBadValuesSendNothing) {
  ThreadLog log;
  EXPECT_EQ(fast_set_torque_control_group(ips_, {1.0, 2.0}), FAIL);
  EXPECT_EQ(fast_set_mode_of_operation_group(ips_, {1, 1}), FAIL);
  // An empty feed-forward list counts as short, with zero values for three actuators.
  EXPECT_EQ(fast_set_velocity_control_group(ips_, {1.0, 1.0, 1.0}, Values{}), FAIL);
  // One unrepresentable value in the list stops every member's frame.
  EXPECT_EQ(fast_set_current_control_group(ips_, {1.0, 1e39, 1.0}), FAIL);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(frames(k, false).empty());
  EXPECT_EQ(log.at("ERROR"), (std::vector<std::string>{
                                 "fast_set_torque_control_group: torques holds 2 values for 3 actuators; nothing was sent",
                                 "fast_set_mode_of_operation_group: mode_of_operations holds 2 values for 3 actuators; nothing was sent",
                                 "fast_set_velocity_control_group: current_ffs holds 0 values for 3 actuators; nothing was sent",
                                 "fast_set_current_control_group: 1e+39 does not fit a single-precision float; nothing was sent"}));
}

// Mend: in a group too, a member's late reply of another kind is dropped inside the wait and
// its real reply answers; the warning of a turn that ends without a reply names the member
// still silent, not the turn's own address.
TEST_F(MvkFastGroupTest, ALateReplyOfAnotherKindDoesNotEndAMembersWait) {
  // Both queried members are moved to the 0.15 s set, so the group wait uses the short deadline.
  auto slow_set = zq_mvk_test::make_set(0.15);
  for (const auto& ip : ips_) zq_mvk_test::register_actuator(ip, slow_set);
  const std::vector<std::string> pair = {ips_[0], ips_[1]};
  actuators_[0].device().script(2335, {{{.bytes = bytes_of({0x1B, 0, 0, 0, 8}), .delay = 190ms}},
                                       {{.bytes = bytes_of({0x1A, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}),
                                         .delay = 80ms}}});
  ThreadLog log;
  const auto errors = fast_get_error_group(pair);
  // Actuator 0's first reply comes after the deadline, while the second member's default reply
  // gives code 0.
  EXPECT_EQ(errors.errors, (std::vector<std::optional<std::int32_t>>{std::nullopt, 0}));
  // The first actuator was silent in that call; the second answered during the first turn.
  EXPECT_EQ(log.warnings(), std::vector<std::string>{ips_[0] + " zq_mvk timeout"});

  // Actuator 0's late error reply arrives inside this wait and is dropped; its scripted pvc reply
  // answers, and the second member returns its default zeros.
  const auto pvc = fast_get_pvc_group(pair);
  EXPECT_EQ(pvc.positions, (std::vector<std::optional<double>>{1.0, 0.0}));
  EXPECT_EQ(pvc.currents, (std::vector<std::optional<double>>{0.5, 0.0}));
  EXPECT_EQ(pvc.timeouts, (std::vector<int>{0, 0}));
}

TEST_F(MvkFastGroupTest, QueriesFileRepliesByActuator) {
  // Actuator 0 answers after 5 ms, actuator 1 is silent, and actuator 2 answers with an error
  // frame, which does not count as a pvc reply.
  actuators_[0].device().script(2335, {{{.bytes = bytes_of({0x1A, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}), .delay = 5ms}}});
  actuators_[1].device().script(2335, {{}});
  actuators_[2].device().script(2335, {{{.bytes = bytes_of({0x1B, 0, 0, 0, 8})}}});  // not a pvc reply
  auto pvc = fast_get_pvc_group(ips_);
  EXPECT_EQ(pvc.result, SUCCESS);
  EXPECT_EQ(pvc.positions, (std::vector<std::optional<double>>{1.0, std::nullopt, std::nullopt}));
  EXPECT_EQ(pvc.currents, (std::vector<std::optional<double>>{0.5, std::nullopt, std::nullopt}));
  EXPECT_EQ(pvc.timeouts, (std::vector<int>{0, 1, 1}));

  actuators_[0].set_error_code(8);
  actuators_[1].device().script(2335, {{}});
  // A switched-off member is not asked, so its code stays empty like the silent one's.
  records_[2]->comm_enable = false;
  auto errors = fast_get_error_group(ips_);
  EXPECT_EQ(errors.errors, (std::vector<std::optional<std::int32_t>>{8, std::nullopt, std::nullopt}));

  records_[2]->comm_enable = true;
  // Torque 10·k marks each index: 0, 10 and 20.
  for (int k = 0; k < 3; ++k) actuators_[k].set_measured(float(k), 0, 0, float(10 * k));
  auto pvct = fast_get_pvct_group(ips_);
  EXPECT_EQ(pvct.torques, (std::vector<std::optional<double>>{0.0, 10.0, 20.0}));
  EXPECT_EQ(pvct.timeouts, (std::vector<int>{0, 0, 0}));
  // An empty address list gives empty result lists.
  EXPECT_TRUE(fast_get_pvct_group({}).timeouts.empty());
}

}  // namespace
}  // namespace zq_mvk_protocol_fast_test
}  // namespace tarvic_core::zq_mvk
