// Protocol v2 discovery on 127.255.255.255 (these cases hold the shared broadcast lock).
#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

namespace tarvic_core::testing_support {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace yb_zelk_v2_broadcast_test {
namespace {

namespace v2 = tarvic_core::yb_zelk_v2;
using std::chrono::milliseconds;
// Checks protocol v2 discovery by pointing the module's broadcast network at loopback, letting
// fake drives answer on the communication port, and reading back the found addresses, the recorded
// pauses and the captured log. SetUp checks that the default network is in place, swaps in
// loopback, and installs a sleep hook that only records durations. TearDown restores the network,
// the sleep, the answer cap and the time limit, so each case starts from the module's defaults.
// The three cases cover several answers, no answer, and a flood larger than the cap.
constexpr auto kComm = FakeZelkDrive::kCommPort;

class YbZelkV2Broadcast : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asserting the default first means a case that left the network changed shows up here, not as
    // a stray broadcast on the real network.
    EXPECT_EQ(v2::module_state().zelk_network(), "10.10.10.255");
    v2::module_state().set_zelk_network("127.255.255.255");
    v2::module_state().set_sleep([this](yb::ZelkSeconds duration) { pauses.push_back(duration.count()); });
  }
  void TearDown() override {
    v2::module_state().set_zelk_network("10.10.10.255");
    v2::module_state().set_sleep({});
    v2::module_state().set_zelk_discovery_max_answers(256);
    v2::module_state().set_zelk_discovery_limit(5.0);
  }
  static void answer(FakeZelkDrive& drive, std::vector<DeviceAction> actions) {
    // Every broadcast the drive sees on the communication port gets the same fixed list of
    // actions; the lambda holds its own copy of the list.
    drive.device().answer_broadcasts(kComm, [actions](const DeviceRequest&) { return actions; });
  }
  CapturedLog log;
  std::vector<double> pauses;
};

TEST_F(YbZelkV2Broadcast, FindsEveryDriveThatAnswers) {
  FakeZelkDrive first, second;
  answer(first, {{.bytes = "v2 here"}});
  answer(second, {{.bytes = "\xFF", .delay = milliseconds(20)}});  // traced with a replacement character
  auto found = v2::broadcast_func();
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(found));
  EXPECT_EQ(std::get<std::vector<std::string>>(found), (std::vector<std::string>{first.ip(), second.ip()}));
  // A successful search is followed by exactly one recorded pause of 2.0 seconds; the next case
  // shows that no pause follows when nobody answers.
  EXPECT_EQ(pauses, std::vector<double>{2.0});
  EXPECT_EQ(first.device().requests().at(0).bytes, "Is any ZELK server here?");
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Listening for broadcast at ('0.0.0.0', ", 0), 0u);
  EXPECT_EQ(lines[1], "Server received from ('" + first.ip() + "', 2334):v2 here");
  EXPECT_EQ(lines[2], "Server received from ('" + second.ip() + "', 2334):\xEF\xBF\xBD");
}

TEST_F(YbZelkV2Broadcast, NoAnswerIsFalse) {
  EXPECT_EQ(v2::broadcast_func(), (std::variant<bool, std::vector<std::string>>(false)));
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(log.messages().back(), "Do not have any server! [Timeout] \n");
}

TEST_F(YbZelkV2Broadcast, FloodEndsAtTheCountAndKeepsWhatWasGathered) {
  FakeZelkDrive drive;
  answer(drive, {{.bytes = "x", .repeat = 300}});
  auto found = v2::broadcast_func();
  // One drive sends 300 replies and exactly 256 entries come back, the answer cap that TearDown
  // restores, so repeats of one address count toward the cap.
  EXPECT_EQ(std::get<std::vector<std::string>>(found).size(), 256u);
}

}  // namespace
}  // namespace yb_zelk_v2_broadcast_test
}  // namespace tarvic_core::testing_support
