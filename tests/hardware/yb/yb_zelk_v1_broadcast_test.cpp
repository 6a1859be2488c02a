// Protocol v1 discovery on 127.255.255.255 (these cases hold the shared broadcast lock).
#include <future>

#include "yb_zelk_test_support.hpp"

namespace tarvic_core::testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr auto kComm = FakeZelkDrive::kCommPort;
// The exact datagram every drive must receive from discovery.
constexpr std::string_view kQuery = "Is any ZELKV1 server here?";

// SetUp first checks the default network and then points discovery at the loopback broadcast,
// where the fake drives listen. The base TearDown puts the default back.
class YbZelkV1Broadcast : public YbZelkV1Fixture {
 protected:
  void SetUp() override {
    YbZelkV1Fixture::SetUp();
    EXPECT_EQ(v1::module_state().zelk_network(), "10.10.10.255");  // the drives' subnet, by default
    v1::module_state().set_zelk_network("127.255.255.255");
  }
  // Every broadcast on the comm port gets the same actions. They are captured by value because the
  // responder outlives this call.
  static void answer(FakeZelkDrive& drive, std::vector<DeviceAction> actions) {
    drive.device().answer_broadcasts(kComm, [actions](const DeviceRequest&) { return actions; });
  }
};

TEST_F(YbZelkV1Broadcast, FindsEveryDriveThatAnswers) {
  FakeZelkDrive first, second;
  answer(first, {{.bytes = "here"}});
  // An empty answer counts too; late enough that a loaded machine keeps the order.
  answer(second, {{.bytes = "", .delay = milliseconds(100)}});
  v1::module_state().set_zelk_debug(true);
  // The result is false when nothing answered, and otherwise the senders' addresses in the order
  // their datagrams arrived.
  auto found = v1::broadcast_func();
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(found));
  EXPECT_EQ(std::get<std::vector<std::string>>(found), (std::vector<std::string>{first.ip(), second.ip()}));
  // A discovery that found drives takes one 2.0 s pause, recorded by the sleep seam instead of
  // slept.
  EXPECT_EQ(pauses, std::vector<double>{2.0});
  for (FakeZelkDrive* drive : {&first, &second}) {
    const auto requests = drive->device().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].broadcast);
    EXPECT_EQ(requests[0].bytes, kQuery);
  }
  const auto lines = log.messages();
  // With tracing on there are nine lines. Only the fixed ones are checked here; the others are
  // just counted.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "ZELKV1 \n");
  EXPECT_EQ(lines[1].rfind("ZELKV1 ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("ZELKV1 received from ('" + first.ip() + "', 2334):b'here'", 0), 0u);
  EXPECT_EQ(lines[6], "ZELKV1 found servers");
  EXPECT_EQ(lines[7], "ZELKV1 ['" + first.ip() + "', '" + second.ip() + "']");
  EXPECT_EQ(lines[8], "ZELKV1 lookup Finished! \n");
}

TEST_F(YbZelkV1Broadcast, EveryDatagramIsOneEntry) {
  FakeZelkDrive drive;
  // Two datagrams from one drive give its address twice, so entries are not merged. The body is
  // never parsed, and with tracing off nothing is logged.
  answer(drive, {{.bytes = "not json", .repeat = 2}});
  auto found = v1::broadcast_func();
  EXPECT_EQ(std::get<std::vector<std::string>>(found), (std::vector<std::string>{drive.ip(), drive.ip()}));
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YbZelkV1Broadcast, NoAnswerIsFalseWithoutThePause) {
  const auto start = Clock::now();
  // Elapsed time under 1.5 s, together with the empty pauses, shows that the 2 s pause is skipped
  // when no drive answers.
  EXPECT_EQ(v1::broadcast_func(), (std::variant<bool, std::vector<std::string>>(false)));
  EXPECT_LT(Clock::now() - start, milliseconds(1500));  // not the 2 s pause
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"ZELKV1  broadcast_func  Do not have any server! [Timeout] \n"});
}

// A flood of answers cannot keep discovery going: it ends at its count or its time limit and
// keeps what it gathered.
TEST_F(YbZelkV1Broadcast, FloodEndsAtTheLimitsWithWhatWasGathered) {
  FakeZelkDrive drive;
  answer(drive, {{.bytes = "x", .repeat = 40}});
  // A cap of 16 against 40 datagrams gives exactly 16 addresses.
  v1::module_state().set_zelk_discovery_max_answers(16);
  auto found = v1::broadcast_func();
  EXPECT_EQ(std::get<std::vector<std::string>>(found).size(), 16u);

  // The count cap is lifted and the time limit set to 0.3 s, so only time can end this run.
  v1::module_state().set_zelk_discovery_max_answers(100000);
  v1::module_state().set_zelk_discovery_limit(0.3);
  drive.device().clear_requests();
  auto running = std::async(std::launch::async, [] { return v1::broadcast_func(); });
  // The query shows the requester's endpoint. The stream is sent there every 20 ms until the call
  // returns or 3 s pass.
  ASSERT_TRUE(drive.wait_for_requests(1, std::chrono::seconds(2)));
  const net::Endpoint requester = drive.device().requests().at(0).from;
  const auto start = Clock::now();
  while (running.wait_for(milliseconds(20)) != std::future_status::ready && Clock::now() - start < std::chrono::seconds(3)) {
    drive.device().send(kComm, requester, "stream");
  }
  ASSERT_EQ(running.wait_for(milliseconds(0)), std::future_status::ready);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));  // far below the 3 s stream
  // More than five entries shows that what arrived before the time limit is kept.
  EXPECT_GT(std::get<std::vector<std::string>>(running.get()).size(), 5u);
}

}  // namespace
}  // namespace tarvic_core::testing_support
