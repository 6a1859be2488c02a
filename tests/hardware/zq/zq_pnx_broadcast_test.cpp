// Hand discovery on the loopback broadcast address 127.255.255.255: DexHand get_ip and the
// Inspire address query. Fake hands answer from their own 127.a.b.c; these cases hold the
// shared broadcast lock, so no other discovery hears them.
#include <gtest/gtest.h>

#include "hardware/zq/pnx_test_support.hpp"
#include "support/captured_log.hpp"
#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"

namespace tarvic_core::pnx {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::ScriptedUdpDevice;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kComm = PNXPort::PORT_COMM;
constexpr const char* kBroadcast = "127.255.255.255";

// Builds a responder that ignores the request and returns the same actions for every request it is
// asked about. The vector is captured by value, so the responder does not depend on the caller's
// list staying alive.
testing_support::DeviceResponder answer(std::vector<DeviceAction> actions) {
  return [actions](const DeviceRequest&) { return actions; };
}

// Runs `call` with standard output and the log captured.
template <class Call>
auto printing(Call call, std::string& printed, CapturedLog& log) {
  (void)log;
  ::testing::internal::CaptureStdout();
  // Standard output is captured only around the call, so the text compared by each test holds just
  // what the discovery itself printed.
  auto result = call();
  // Ends the capture and hands back everything written to standard output since CaptureStdout
  // started.
  printed = ::testing::internal::GetCapturedStdout();
  return result;
}

class DexHandDiscovery : public ::testing::Test {
 protected:
  // Both fake devices listen on the comm port, each on its own loopback host. hand_ is declared
  // after hand_device_, so the device already exists when its host() is read for the hand.
  DexHandDiscovery() : hand_device_("", {kComm}), other_device_("", {kComm}), hand_(hand_device_.host()) {}

  // Discovery is aimed at the loopback broadcast address, not at the hand's host. Every fake
  // device that answers broadcasts can therefore reply.
  HandAddress discover(std::string& printed) {
    return printing([&] { return hand_.get_ip(kBroadcast); }, printed, log_);
  }

  ScriptedUdpDevice hand_device_;
  ScriptedUdpDevice other_device_;
  DexHand hand_;
  CapturedLog log_;
};

// Nobody answers here. The 95 ms floor leaves a little clock slack below a tenth of a second, and
// 600 ms is the upper bound on the wait.
TEST_F(DexHandDiscovery, NoHandTimesOutAfterATenthOfASecond) {
  std::string printed;
  const auto start = Clock::now();
  const HandAddress found = discover(printed);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(found.result, FunctionResult::FAIL);
  EXPECT_FALSE(found.address.has_value());
  EXPECT_EQ(printed, "Didn't receive anymore data! [Timeout]\n");
  EXPECT_GE(waited, 95ms);
  EXPECT_LT(waited, 600ms);
}

TEST_F(DexHandDiscovery, TheFirstHandThatAnswersIsFound) {
  // One JSON reply whose type is a KRT string is enough to be found. The extra sn field does not
  // stop the match.
  hand_device_.answer_broadcasts(kComm, answer({{.bytes = R"({"type": "KRT-6L", "sn": 7})"}}));
  std::string printed;
  const HandAddress found = discover(printed);
  EXPECT_EQ(found.result, FunctionResult::SUCCESS);
  ASSERT_TRUE(found.address.has_value());
  EXPECT_EQ(found.address->ip, hand_device_.host());
  EXPECT_EQ(printed, "Found : KRT-6L " + hand_device_.host() + "\n");
  // Exactly one request goes out: the literal "broadcast" payload, flagged as sent to the
  // broadcast address. Discovery does not repeat it.
  const auto requests = hand_device_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, "broadcast");
  EXPECT_TRUE(requests[0].broadcast);
}

TEST_F(DexHandDiscovery, RepliesOfOtherTypesAreSkipped) {
  // The other device answers at once with a non-KRT type string and then a numeric type. The hand
  // answers 50 ms later, still inside the wait, so discovery must skip both early replies and keep
  // listening.
  other_device_.answer_broadcasts(kComm, answer({{.bytes = R"({"type": "MVK"})"}, {.bytes = R"({"type": 6})"}}));
  hand_device_.answer_broadcasts(kComm, answer({{.bytes = R"({"type": "KRT-6R"})", .delay = 50ms}}));
  std::string printed;
  const HandAddress found = discover(printed);
  EXPECT_EQ(found.result, FunctionResult::SUCCESS);
  EXPECT_EQ(found.address->ip, hand_device_.host());
  EXPECT_EQ(printed, "Found : KRT-6R " + hand_device_.host() + "\n");
}

TEST_F(DexHandDiscovery, AReplyThatCannotBeReadEndsDiscoveryAtOnce) {
  struct Case {
    const char* name;
    std::string reply;
  };
  // Each reply here is rejected while it is being read. The last one pads a valid KRT reply with
  // 1100 bytes, which pushes the datagram past 1024 bytes.
  const Case cases[] = {
      {"not JSON", "hello"},
      {"no type", R"({"model": "KRT-6R"})"},
      {"not an object", R"(["KRT-6R"])"},
      {"longer than 1024 bytes", R"({"type": "KRT-6R", "pad": ")" + std::string(1100, 'x') + "\"}"},
  };
  // The real hand answers only after 150 ms, past the tenth of a second. A FAIL with the exception
  // line therefore shows that the bad reply ended discovery, not the hand's answer.
  hand_device_.answer_broadcasts(kComm, answer({{.bytes = R"({"type": "KRT-6R"})", .delay = 150ms}}));
  for (const auto& c : cases) {
    // Installs this case's unreadable reply on the other device, which answers immediately.
    other_device_.answer_broadcasts(kComm, answer({{.bytes = c.reply}}));
    std::string printed;
    const HandAddress found = discover(printed);
    EXPECT_EQ(found.result, FunctionResult::FAIL) << c.name;
    EXPECT_FALSE(found.address.has_value()) << c.name;
    EXPECT_EQ(printed, "zq_dh.get_root() except\n") << c.name;
    // The 200 ms pause outlasts the hand's 150 ms delay. Its answer to this round is gone before
    // the next round's discover starts.
    std::this_thread::sleep_for(200ms);  // let the hand's late answer pass
  }
}

class InspireAddressQuery : public ::testing::Test {
 protected:
  // local_ is a free loopback host where the query's own socket binds.
  InspireAddressQuery()
      : first_("", {kComm}), second_("", {kComm}), local_(testing_support::free_loopback_host()) {}

  HandAddress query(InspireHand& hand, std::string& printed) {
    // The argument to InspireHand::get_ip is the local address to bind. The target comes from the
    // hand's constructor.
    return printing([&] { return hand.get_ip(local_); }, printed, log_);
  }

  ScriptedUdpDevice first_;
  ScriptedUdpDevice second_;
  std::string local_;  // where the query's socket binds port 2334
  CapturedLog log_;
};

TEST_F(InspireAddressQuery, ABroadcastQuerySkipsItsOwnRequestAndTakesTheFirstAnswer) {
  // The query's own datagram comes back first, as it does to a socket on all interfaces.
  first_.answer_broadcasts(kComm, answer({{.bytes = "get ip"}, {.bytes = "hand one", .delay = 10ms}}));
  // The second device answers at 60 ms, after the first device's 10 ms "hand one", so the first
  // answer is the one taken.
  second_.answer_broadcasts(kComm, answer({{.bytes = "hand two", .delay = 60ms}}));
  InspireHand hand(kBroadcast);
  std::string printed;
  const HandAddress found = query(hand, printed);
  ASSERT_EQ(found.result, FunctionResult::SUCCESS);
  ASSERT_TRUE(found.address.has_value());
  EXPECT_EQ(found.address->ip, first_.host());
  // The printed port is taken from the found address, that is, whichever port the answer came
  // from.
  EXPECT_EQ(printed, "Received message from ('" + first_.host() + "', " + std::to_string(found.address->port) +
                         "): b'hand one'\n");
  ASSERT_EQ(first_.requests().size(), 1u);
  EXPECT_EQ(first_.requests()[0].bytes, "get ip");
  // The request's source shows the query socket was bound to local_ on the comm port.
  EXPECT_EQ(first_.requests()[0].from, (net::Endpoint{local_, kComm}));
}

TEST_F(InspireAddressQuery, AQueryToOneHandAnswersItsAddress) {
  // respond, not answer_broadcasts, so this device answers the directed request aimed at its own
  // host.
  first_.respond(kComm, answer({{.bytes = "ip 1"}}));
  InspireHand hand(first_.host());
  std::string printed;
  const HandAddress found = query(hand, printed);
  ASSERT_EQ(found.result, FunctionResult::SUCCESS);
  // Both the ip and the port of the found address equal the device's comm endpoint.
  EXPECT_EQ(*found.address, first_.endpoint(kComm));
  EXPECT_EQ(printed, "Received message from ('" + first_.host() + "', 2334): b'ip 1'\n");
}

TEST_F(InspireAddressQuery, NoAnswerFailsAfterATenthOfASecondAndPrintsNothing) {
  InspireHand hand(kBroadcast);
  std::string printed;
  const auto start = Clock::now();
  const HandAddress found = query(hand, printed);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(found.result, FunctionResult::FAIL);
  EXPECT_FALSE(found.address.has_value());
  EXPECT_EQ(printed, "");
  // On a timeout the failure is logged, not printed. Exactly one line above debug level appears.
  EXPECT_EQ(testing::lines_above_debug(log_), (std::vector<std::string>{"get_ip failed: timed out"}));
  EXPECT_GE(waited, 95ms);
  EXPECT_LT(waited, 600ms);
}

TEST_F(InspireAddressQuery, AHeldLocalPortFailsWithoutSending) {
  // holder takes local_ on the comm port exclusively first, so the query's own bind cannot
  // succeed.
  net::UdpSocket holder = net::UdpSocket::open();
  ASSERT_TRUE(holder.bind_exclusive({local_, kComm}));
  first_.answer_broadcasts(kComm, answer({{.bytes = "hand one"}}));
  InspireHand hand(kBroadcast);
  std::string printed;
  const HandAddress found = query(hand, printed);
  EXPECT_EQ(found.result, FunctionResult::FAIL);
  EXPECT_EQ(printed, "");
  const auto lines = testing::lines_above_debug(log_);
  ASSERT_EQ(lines.size(), 1u);
  // Errno 98 is the Linux code for an address already in use.
  EXPECT_TRUE(lines[0].starts_with("get_ip failed: [Errno 98]")) << lines[0];
  // No request reaches the fake within 100 ms, so the failure happened before anything was sent.
  EXPECT_FALSE(first_.wait_for_requests(1, 100ms));
}

}  // namespace
}  // namespace tarvic_core::pnx
