/*
 * Tests the request-reply exchange on the fast port, for one actuator and for a group, against
 * fake actuators on loopback. Each fixture builds a socket set with the shared test time-out and
 * registers each fake's address through register_actuator. The fakes answer with scripted replies
 * or with replies built from their measured values. fast_protocol_send_recv returns the reply
 * bytes or nullopt, and fast_protocol_group_send_recv returns entries pairing an address with an
 * optional reply. The tests check results, what each fake received and the exact warnings.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::bytes_of;
using testing_support::DeviceAction;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;

// The fast port, PORT_FAST in the predefine table.
constexpr int kFast = 2335;

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Single-byte requests; 0x1A is GET_PVC.
const Bytes kGetPvct{0x1D};
const Bytes kGetPvc{0x1A};

class MvkByteTest : public ::testing::Test {
 protected:
  // Each test gets its own socket set, and the fake's measured values set what its default replies
  // encode.
  MvkByteTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    record_ = zq_mvk_test::register_actuator(actuator_.host(), set_);
    actuator_.set_measured(1.5f, -2.0f, 0.25f, 3.0f);
  }
  const std::string& ip() const { return actuator_.host(); }
  // Local address of the set's byte socket, where the fake sends unsolicited datagrams.
  net::Endpoint byte_socket() const { return *set_->byte_socket.local_endpoint(); }

  FakeSmartActuator actuator_;
  std::shared_ptr<MVKSocket> set_;
  std::shared_ptr<MVK> record_;
  ThreadLog log_;
};

TEST_F(MvkByteTest, ReplyIsReturnedAsItCameAndTheRequestGoesOutUnchanged) {
  // The reply is compared byte for byte with what the fake builds from its measured values.
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvct), to_bytes(testing_support::fast_pvct_reply(1.5f, -2.0f, 0.25f, 3.0f)));
  const Bytes position{0x0A, 0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // With reply_enable false, the call returns nullopt after sending, so the test waits for the
  // fake to see both requests.
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, position, {.reply_enable = false}), std::nullopt);
  ASSERT_TRUE(actuator_.device().wait_for_requests(2, 500ms));
  // Both requests arrive in order and exactly as given.
  EXPECT_EQ(actuator_.device().requests_on(kFast), (std::vector<std::string>{"\x1d", std::string(position.begin(), position.end())}));
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(MvkByteTest, RepliesOfAnySizeUpTo256Bytes) {
  struct Case {
    std::string reply;
    Bytes expected;
  };
  // An empty datagram counts as a reply, and longer ones are cut to 256 bytes: 300 sent, 256
  // returned.
  const std::vector<Case> cases = {
      {"", {}},
      {std::string(13, '\x1a'), Bytes(13, 0x1A)},
      {std::string(300, '\x1d'), Bytes(256, 0x1D)},
  };
  for (const auto& c : cases) {
    actuator_.device().script(kFast, {{{.bytes = c.reply}}});
    EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), c.expected) << c.reply.size();
  }
}

TEST_F(MvkByteTest, FailuresGiveNoValueAndOneExactWarning) {
  const std::string stranger = testing_support::free_loopback_host();
  // The first script entry sends nothing, so that call times out. The second reply comes from
  // another loopback host, is refused, and that call times out as well.
  actuator_.device().script(kFast, {{}, {{.bytes = "\x1a" "A", .from_host = stranger}}});
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), std::nullopt);
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), std::nullopt);
  EXPECT_EQ(fast_protocol_send_recv("127.0.0.250", kFast, kGetPvc), std::nullopt);
  // Registered straight into the group rather than through register_actuator, this address ends in
  // an exception warning that quotes it.
  gl_mvk_group().add_mvk("127.0.0.251", std::make_shared<MVK>("127.0.0.251"));
  gl_mvk_group().find("127.0.0.251")->comm_enable = true;
  EXPECT_EQ(fast_protocol_send_recv("127.0.0.251", kFast, kGetPvc), std::nullopt);
  // Each failure logs exactly one warning in call order, and a refused sender adds its own warning
  // before that call's time-out.
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{
                                 ip() + " zq_mvk timeout. b'\\x1a'",
                                 "zq_mvk receive wrong IP address ('" + stranger + "', 2335, b'\\x1aA')",
                                 ip() + " zq_mvk timeout. b'\\x1a'",
                                 "127.0.0.250 zq_mvk actuator not registered",
                                 "127.0.0.251 zq_mvk exception: '127.0.0.251'",
                             }));
}

// Mend: a foreign datagram is dropped and the wait goes on to the actuator's own reply.
TEST_F(MvkByteTest, ForeignSenderDoesNotAnswerForTheActuator) {
  const std::string stranger = testing_support::free_loopback_host();
  // The stranger's datagram comes first and the real reply 2 ms later, inside the time-out.
  actuator_.device().script(kFast, {{{.bytes = "\x1a" "A", .from_host = stranger},
                                     {.bytes = testing_support::fast_pvc_reply(1, 2, 3), .delay = 2ms}}});
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), to_bytes(testing_support::fast_pvc_reply(1, 2, 3)));
  // Only the stranger draws a warning.
  EXPECT_EQ(log_.warnings().size(), 1u);
}

// Mend: a reply later than its request's time-out answers no later request.
TEST_F(MvkByteTest, LateReplyNeverAnswersALaterRequest) {
  // The scripted reply comes 300 ms after the request, after the first call has given up.
  actuator_.device().script(kFast, {{{.bytes = testing_support::fast_pvc_reply(9, 9, 9), .delay = 300ms}}});
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), std::nullopt);  // time-out 0.2 s
  // The late reply lands at about 300 ms while nothing waits, so it is queued when the second call
  // starts at about 350 ms; that call must skip it and return the reply built from the measured
  // values.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, kGetPvc), to_bytes(testing_support::fast_pvc_reply(1.5f, -2.0f, 0.25f)));
}

TEST_F(MvkByteTest, CommunicationOffGivesTheCallersValueAfterAnAskedDrain) {
  record_->comm_enable = false;
  const Bytes watchdog{0xFF};
  // A stale datagram is queued on the byte socket before the call.
  actuator_.device().send(kFast, byte_socket(), "stale");
  std::this_thread::sleep_for(5ms);
  // With comm_enable off, the call sends nothing and returns comm_disable_response, but
  // clear_recv_buffer still empties the queue, as the timed-out receive shows.
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, watchdog, {.comm_disable_response = watchdog, .clear_recv_buffer = true}),
            watchdog);
  std::uint8_t buffer[16];
  EXPECT_EQ(set_->byte_socket.try_receive_from(buffer).status, net::IoStatus::TIMEOUT);
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(actuator_.device().requests().empty());

  record_->comm_enable = true;
  // Three stale datagrams are queued; the drain must remove them all, or the call would return
  // "stale" instead of 0xFF.
  for (int n = 0; n < 3; ++n) actuator_.device().send(kFast, byte_socket(), "stale");
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, watchdog, {.comm_disable_response = watchdog, .clear_recv_buffer = true}),
            Bytes{0xFF});
}

TEST_F(MvkByteTest, DebugLinesShowRequestAndReply) {
  // flag_debug on the set makes each exchange log its request and reply at DEBUG.
  set_->flag_debug = true;
  actuator_.device().script(kFast, {{{.bytes = "\x1a" "A"}}});
  ASSERT_TRUE(fast_protocol_send_recv(ip(), kFast, kGetPvc));
  EXPECT_EQ(log_.at("DEBUG"), (std::vector<std::string>{ip() + " : Send Message: b'\\x1a'",
                                                         ip() + " : Recv Message: b'\\x1aA'"}));
}

// ---- group ------------------------------------------------------------------------------

class MvkByteGroupTest : public ::testing::Test {
 protected:
  // Each fake's measured position is its index, so a reply shows which actuator sent it.
  MvkByteGroupTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    for (int k = 0; k < 3; ++k) {
      actuators_[k].set_measured(float(k), 0.0f, 0.0f, 0.0f);
      ips_.push_back(actuators_[k].host());
      records_.push_back(zq_mvk_test::register_actuator(ips_.back(), set_));
    }
  }
  Bytes reply_of(int k) const { return to_bytes(testing_support::fast_pvc_reply(float(k), 0.0f, 0.0f)); }
  // One GET_PVC per address; the group call needs as many requests as addresses.
  std::vector<Bytes> requests() const { return std::vector<Bytes>(ips_.size(), kGetPvc); }

  FakeSmartActuator actuators_[3];
  std::shared_ptr<MVKSocket> set_;
  std::vector<std::string> ips_;
  std::vector<std::shared_ptr<MVK>> records_;
  ThreadLog log_;
};

TEST_F(MvkByteGroupTest, ShuffledRepliesAreFiledByAddress) {
  // Replies arrive in the order 2, 0, 1, yet the entries follow the order of the addresses given.
  actuators_[0].set_reply_delay(4ms);
  actuators_[1].set_reply_delay(7ms);
  actuators_[2].set_reply_delay(1ms);
  auto response = fast_protocol_group_send_recv(ips_, kFast, requests());
  ASSERT_TRUE(response);
  ASSERT_EQ(response->entries.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(response->entries[k].first, ips_[k]);
    EXPECT_EQ(response->entries[k].second, reply_of(k));
  }
  EXPECT_TRUE(log_.warnings().empty());
}

TEST_F(MvkByteGroupTest, SilentAndDisabledActuators) {
  // An empty script entry keeps actuator 1 silent.
  actuators_[1].device().script(kFast, {{}});
  records_[0]->comm_enable = false;
  auto response = fast_protocol_group_send_recv(ips_, kFast, requests(), {.comm_disable_response = Bytes{0xEE}});
  ASSERT_TRUE(response);
  ASSERT_EQ(response->entries.size(), 3u);
  EXPECT_EQ(response->entries[0].first, ips_[1]);  // enabled first, then disabled
  EXPECT_EQ(response->entries[0].second, std::nullopt);
  EXPECT_EQ(response->entries[1].second, reply_of(2));
  EXPECT_EQ(response->entries[2].first, ips_[0]);
  // find looks an entry up by address and gives nullptr for an address not in the call.
  EXPECT_EQ(*response->find(ips_[0]), Bytes{0xEE});
  EXPECT_EQ(response->find("127.0.0.9"), nullptr);
  // The disabled actuator receives nothing, and the silent one costs a single time-out warning.
  EXPECT_TRUE(actuators_[0].device().requests().empty());
  EXPECT_EQ(log_.warnings().size(), 1u);
  EXPECT_TRUE(log_.warnings()[0].ends_with(" zq_mvk timeout")) << log_.warnings()[0];
}

// Mend: foreign, repeated and disabled senders are dropped, use up no turn and never replace
// an entry, so the replies queued behind them are still filed.
TEST_F(MvkByteGroupTest, ForeignRepeatedAndDisabledDatagramsUseUpNoTurn) {
  const std::string stranger = testing_support::free_loopback_host();
  records_[2]->comm_enable = false;
  const std::string own = testing_support::fast_pvc_reply(0.0f, 0.0f, 0.0f);
  // Actuator 0 sends its reply twice and then five datagrams from another host, all ahead of
  // actuator 1's reply, which is delayed by 20 ms.
  actuators_[0].device().script(kFast, {{{.bytes = own, .repeat = 2},
                                         {.bytes = "\x1a" "B", .from_host = stranger, .repeat = 5}}});
  actuators_[1].set_reply_delay(20ms);
  // Once requests are out, disabled actuator 2 sends three datagrams to the set's socket, which
  // must not replace its 0xEE entry.
  std::jthread disabled_sender([&] {
    ASSERT_TRUE(actuators_[0].device().wait_for_requests(1, 1000ms));
    for (int k = 0; k < 3; ++k) actuators_[2].device().send(kFast, *set_->byte_socket.local_endpoint(), "\x1a" "C");
  });
  auto response = fast_protocol_group_send_recv(ips_, kFast, requests(), {.comm_disable_response = Bytes{0xEE}});
  ASSERT_TRUE(response);
  EXPECT_EQ(*response->find(ips_[0]), reply_of(0));
  EXPECT_EQ(*response->find(ips_[1]), reply_of(1));
  EXPECT_EQ(*response->find(ips_[2]), Bytes{0xEE});
  const auto warnings = log_.warnings();
  EXPECT_GE(warnings.size(), 6u);  // the repeat and the five strangers at least
  // Every warning is about a refused sender; none is a time-out.
  for (const auto& warning : warnings) EXPECT_TRUE(warning.starts_with("zq_mvk receive wrong IP address (")) << warning;
}

TEST_F(MvkByteGroupTest, NoReplyWantedRepeatedAddressAndBadCalls) {
  // With no replies wanted, the call returns nullopt once every request is sent.
  EXPECT_EQ(fast_protocol_group_send_recv(ips_, kFast, requests(), {.reply_enable = false}), std::nullopt);
  for (auto& actuator : actuators_) ASSERT_TRUE(actuator.device().wait_for_requests(1, 500ms));

  const std::vector<std::string> twice = {ips_[0], ips_[0]};
  // A repeated address gives one entry, but its request is sent once for each time it is listed.
  auto response = fast_protocol_group_send_recv(twice, kFast, requests());
  ASSERT_TRUE(response);
  ASSERT_EQ(response->entries.size(), 1u);
  EXPECT_EQ(response->entries[0].second, reply_of(0));
  // Three requests in all: one from the first call and two from this one.
  EXPECT_TRUE(actuators_[0].device().wait_for_requests(3, 1000ms));  // sent its request twice

  for (auto& record : records_) record->comm_enable = false;
  // With every actuator disabled and no comm_disable_response given, every entry has no value.
  response = fast_protocol_group_send_recv(ips_, kFast, requests());
  ASSERT_TRUE(response);
  for (const auto& [ip, value] : response->entries) EXPECT_EQ(value, std::nullopt) << ip;

  log_.clear();
  for (auto& actuator : actuators_) actuator.device().clear_requests();
  // Mismatched counts and an unknown address fail before anything is sent, each with one warning,
  // while an empty call succeeds with no entries.
  EXPECT_EQ(fast_protocol_group_send_recv(ips_, kFast, std::vector<Bytes>(2, kGetPvc)), std::nullopt);
  EXPECT_EQ(fast_protocol_group_send_recv(std::vector<std::string>{ips_[0], "127.0.0.253"}, kFast, requests()), std::nullopt);
  EXPECT_TRUE(fast_protocol_group_send_recv({}, kFast, {})->entries.empty());
  std::this_thread::sleep_for(5ms);
  for (auto& actuator : actuators_) EXPECT_TRUE(actuator.device().requests().empty());
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{"zq_mvk group call has 2 requests for 3 actuators",
                                                       "127.0.0.253 zq_mvk actuator not registered"}));
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
