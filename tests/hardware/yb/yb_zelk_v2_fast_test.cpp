// Protocol v2 fast channel: the frame codec, and the single and group operations against fake
// drives answering on port 10000.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_fast.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

namespace tarvic_core::testing_support {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace yb_zelk_v2_fast_test {
namespace {

namespace v2 = tarvic_core::yb_zelk_v2;
using v2::Result;
using yb::ZelkValue;
using std::chrono::milliseconds;
// Tests the fast binary channel in two layers: first the frame encoders and the feedback decoder
// against fixed byte strings, then the v2 single and group calls against three fake drives
// answering on the fast port. The fixture gives each drive its own address and a default reply
// whose first value is the drive's index plus one, so a result list shows which drive filled which
// slot. Debug tracing is switched off around each case because the logged lines are part of what
// is checked. Group cases vary reply delays and inject short or missing replies to check ordering,
// time-outs and refusals before sending.
constexpr auto kFast = FakeZelkDrive::kFastPort;

// The reply (1.5, -2.0, 0.25, 7) with any byte 0.
const std::string kReply = bytes_of({0x1A, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x3E,
                                     0x07, 0x00, 0x00, 0x00});

// A reply carrying (position, 0, 0.25, 7).
std::string reply_with(float position) {
  // Starts from the fixed reply, so every byte outside the position field keeps kReply's value.
  std::string reply = kReply;
  std::uint32_t bits = std::bit_cast<std::uint32_t>(position);
  // Shifting by 8 * k for k = 0 to 3 writes the float's bit pattern into bytes 1 to 4, least
  // significant byte first.
  for (int k = 0; k < 4; ++k) reply[1 + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  return reply;
}

TEST(YbZelkFastFrames, CommandFramesCarryTheirValuesLittleEndian) {
  // Each case pairs an encoder call with the exact bytes it must produce; the name is shown
  // through SCOPED_TRACE when a case fails.
  struct Case {
    std::string name;
    yb::ZelkFrame frame;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"position", yb::zelk_fast_position_frame(1.0, 0.5, -0.25), bytes_of({0x0C, 0x00, 0x00, 0x80, 0x3F, 0xF4, 0x01, 0x06, 0xFF})},
      {"truncated toward zero", yb::zelk_fast_position_frame(0.0, -1.2345, -0.0019),
       bytes_of({0x0C, 0, 0, 0, 0, 0x2E, 0xFB, 0xFF, 0xFF})},
      {"1.001 stays below 1001", yb::zelk_fast_position_frame(0.0, 1.001, 32.7675),
       bytes_of({0x0C, 0, 0, 0, 0, 0xE8, 0x03, 0xFF, 0x7F})},
      {"lowest", yb::zelk_fast_position_frame(0.0, -32.7689, 0), bytes_of({0x0C, 0, 0, 0, 0, 0x00, 0x80, 0, 0})},
      {"velocity", yb::zelk_fast_velocity_frame(2.0, 0.5), bytes_of({0x0D, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3F})},
      {"torque", yb::zelk_fast_torque_frame(-1.0), bytes_of({0x0E, 0x00, 0x00, 0x80, 0xBF})},
      {"free", yb::zelk_fast_free_frame(12, 1.0, 500, -250), bytes_of({0x0C, 0x00, 0x00, 0x80, 0x3F, 0xF4, 0x01, 0x06, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops before dereferencing an empty frame, and streams the encoder's failure text so
    // the refusal reason shows in the test output.
    ASSERT_TRUE(c.frame.bytes.has_value()) << c.frame.failure;
    EXPECT_EQ(*c.frame.bytes, c.bytes);
  }
  // The feedback request is a single byte, the same byte that starts kReply.
  EXPECT_EQ(yb::zelk_fast_feedback_request(), bytes_of({0x1A}));
  // Trace lines render bytes in Python notation: printable bytes appear as their character, all
  // others as \x escapes.
  EXPECT_EQ(py_bytes_repr(*cases[0].frame.bytes), "b'\\x0c\\x00\\x00\\x80?\\xf4\\x01\\x06\\xff'");
}

TEST(YbZelkFastFrames, ValuesAFrameCannotCarryAreRefused) {
  // Each call carries a value its frame field cannot hold, or NaN; every one must give no bytes
  // and a non-empty failure text.
  for (const yb::ZelkFrame& frame :
       {yb::zelk_fast_position_frame(0, 32.768, 0), yb::zelk_fast_position_frame(0, 0, -32.769),
        yb::zelk_fast_position_frame(0, NAN, 0), yb::zelk_fast_position_frame(1e39, 0, 0),
        yb::zelk_fast_velocity_frame(0, -1e300), yb::zelk_fast_free_frame(256, 0, 0, 0),
        yb::zelk_fast_free_frame(12, 0, 40000, 0)}) {
    EXPECT_FALSE(frame.bytes.has_value());
    EXPECT_FALSE(frame.failure.empty());
  }
}

// Seventeen bytes is the minimum: trailing extra bytes are ignored, while 16 bytes or an empty
// string decode to nullopt.
TEST(YbZelkFastFrames, FeedbackNeedsSeventeenBytes) {
  EXPECT_EQ(yb::zelk_fast_decode(kReply), (yb::ZelkFastFeedback{1.5, -2.0, 0.25, 7}));
  EXPECT_EQ(yb::zelk_fast_decode(kReply + "extra"), (yb::ZelkFastFeedback{1.5, -2.0, 0.25, 7}));
  EXPECT_EQ(yb::zelk_fast_decode(kReply.substr(0, 16)), std::nullopt);
  EXPECT_EQ(yb::zelk_fast_decode(""), std::nullopt);
}

class YbZelkV2Fast : public ::testing::Test {
 protected:
  void SetUp() override {
    v2::module_state().set_zelk_debug(false);
    for (std::size_t i = 0; i < drives.size(); ++i) {
      ips.push_back(drives[i].ip());
      // Drive i reports position i + 1, so drive 0 gives 1.0 and drive 2 gives 3.0.
      answer(i, reply_with(static_cast<float>(i + 1)));
    }
  }
  void TearDown() override { v2::module_state().set_zelk_debug(false); }
  // Replaces the drive's responder on the fast port; every request gets the one reply, sent after
  // delay.
  void answer(std::size_t drive, std::string reply, milliseconds delay = milliseconds(0)) {
    drives[drive].device().respond(kFast, [reply, delay](const DeviceRequest&) {
      return std::vector<DeviceAction>{{.bytes = reply, .delay = delay}};
    });
  }

  std::array<FakeZelkDrive, 3> drives;
  std::vector<std::string> ips;
  CapturedLog log;
};

TEST_F(YbZelkV2Fast, SingleExchangesDecodeTheFeedback) {
  // Every call that gets a full frame back returns the same four values, because the drive answers
  // every request with the same reply.
  const Result feedback = Result::of_values({Json(1.0), Json(-2.0), Json(0.25), Json(7)});
  EXPECT_EQ(v2::set_input_position_fast({.server_ip = ips[0], .position = 1.0, .velocity = 0.5, .torque = -0.25}), feedback);
  // The bytes sent equal the "position" case of the frame test, so the single call goes through
  // the same encoder.
  EXPECT_EQ(drives[0].requests_on(kFast).back(), bytes_of({0x0C, 0x00, 0x00, 0x80, 0x3F, 0xF4, 0x01, 0x06, 0xFF}));
  EXPECT_EQ(v2::set_input_velocity_fast({.server_ip = ips[0], .velocity = 2.0, .torque = 0.5}), feedback);
  EXPECT_EQ(v2::set_input_torque_fast({.server_ip = ips[0], .torque = -1.0}), feedback);
  EXPECT_EQ(v2::get_pvc_fast(ips[0]), feedback);
  EXPECT_EQ(drives[0].requests_on(kFast).back(), bytes_of({0x1A}));
  EXPECT_EQ(v2::passthrough_pt_bin({.server_ip = ips[0], .cmd = 12, .position = 1.0, .velocity = 500, .torque = -250}), feedback);
  // A raw passthrough is sent exactly as given, and the call is expected to return an empty result
  // even though the drive answers it.
  EXPECT_EQ(v2::passthrough_fast({.server_ip = ips[0], .tx_message = "abc"}), Result::empty());
  EXPECT_EQ(drives[0].requests_on(kFast).back(), "abc");
  EXPECT_TRUE(log.entries().empty());

  // With debug on, one read logs exactly two lines: the bytes sent, then the reply tagged with the
  // drive's address and port 10000.
  v2::module_state().set_zelk_debug(true);
  v2::get_pvc_fast(ips[0]);
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], ips[0] + " Send Data: b'\\x1a'");
  EXPECT_EQ(log.messages()[1].rfind(ips[0] + ": Server received from ('" + ips[0] + "', 10000):b'\\x1a\\x00\\x00\\x80?", 0), 0u);
}

TEST_F(YbZelkV2Fast, ShortReplySilenceAndUnfitValues) {
  // Sixteen bytes is one short of a feedback frame, so the read returns empty and logs the except
  // line.
  answer(0, kReply.substr(0, 16));
  EXPECT_EQ(v2::get_pvc_fast(ips[0]), Result::empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{ips[0] + " ZELKV2 get_pvc_fast() except"});
  log.clear();
  // The drive is made silent and its fast responder returns no actions, so the call can only end
  // by time-out.
  drives[1].set_silent(true);
  drives[1].device().respond(kFast, [](const DeviceRequest&) { return std::vector<DeviceAction>{}; });
  EXPECT_EQ(v2::set_input_torque_fast({.server_ip = ips[1], .torque = 1.0}), Result::empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{ips[1] + " : Didn't receive anymore data! [Timeout]"});
  log.clear();
  // A velocity of 32.768 is among the values refused in the frame test, so nothing is sent and the
  // result is not_sent.
  EXPECT_EQ(v2::set_input_position_fast({.server_ip = ips[2], .position = 0, .velocity = 32.768, .torque = 0}),
            Result::not_sent());
  // A message with non-ASCII bytes is refused as well; the two refusals log one entry each, and
  // drive 2 gets no request during a 60 ms wait.
  EXPECT_EQ(v2::passthrough_fast({.server_ip = ips[2], .tx_message = "caf\xC3\xA9"}), Result::not_sent());
  EXPECT_EQ(log.entries().size(), 2u);
  EXPECT_FALSE(drives[2].wait_for_requests(1, milliseconds(60)));
}

TEST_F(YbZelkV2Fast, GroupsAnswerInListOrderAndShortRepliesSpendNoTurn) {
  // Drive 0 answers last and drive 1 second, yet the positions come back in list order.
  answer(0, reply_with(1.0f), milliseconds(40));
  answer(1, reply_with(2.0f), milliseconds(20));
  auto lists = v2::get_pvc_pt_group(ips);
  EXPECT_EQ(lists.positions, (std::vector<ZelkValue>{Json(1.0), Json(2.0), Json(3.0)}));
  EXPECT_EQ(lists.timeouts, (std::vector<int>{0, 0, 0}));
  const std::vector<double> positions{0.5, 1.5, 2.5}, velocitys{1.5, 0, 0}, torques{-0.0015, 0, 0};
  v2::set_input_position_pt_group({.server_ips = ips, .positions = positions, .velocitys = velocitys, .torques = torques});
  // Drive 0's frame packs the first entry of each of the three lists.
  EXPECT_EQ(drives[0].requests_on(kFast).back(), bytes_of({0x0C, 0x00, 0x00, 0x00, 0x3F, 0xDC, 0x05, 0xFF, 0xFF}));
  EXPECT_TRUE(log.entries().empty());

  // An error reply first, then the drive's feedback: the turn is not spent on the short one.
  drives[2].device().respond(kFast, [](const DeviceRequest&) {
    return std::vector<DeviceAction>{{.bytes = "err"}, {.bytes = reply_with(3.0f), .delay = milliseconds(10)}};
  });
  answer(0, reply_with(1.0f), milliseconds(60));
  auto torque = v2::set_input_torque_pt_group({.server_ips = ips, .torques = torques});
  // Drive 2 sends a three-byte error reply before its feedback; the group still takes the feedback
  // and logs one error line for the short reply.
  EXPECT_EQ(torque.positions, (std::vector<ZelkValue>{Json(1.0), Json(2.0), Json(3.0)}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"ZELKV2 receive error response message from " + ips[2]});
  log.clear();

  // Drive 1 now sends nothing on the fast port: its slot becomes nullopt and its time-out flag 1,
  // while drives 0 and 2 keep their values.
  drives[1].device().respond(kFast, [](const DeviceRequest&) { return std::vector<DeviceAction>{}; });
  auto silent = v2::get_pvc_pt_group(ips);
  EXPECT_EQ(silent.currents, (std::vector<ZelkValue>{Json(0.25), std::nullopt, Json(0.25)}));
  EXPECT_EQ(silent.timeouts, (std::vector<int>{0, 1, 0}));
  ASSERT_EQ(log.messages().size(), 3u);  // drive 2's error reply, the table, then the time-out line
  EXPECT_EQ(log.messages()[0], "ZELKV2 receive error response message from " + ips[2]);
  EXPECT_EQ(log.messages()[2], "ZELKV2 get_pvc_pt_group() Didn't receive enough data! [Timeout]");
}

TEST_F(YbZelkV2Fast, GroupValueThatDoesNotFitSendsNoFrameAtAll) {
  const std::vector<double> velocitys{0, 0, 40.0}, torques{0, 0, 0}, positions{0, 0, 0}, two{0, 0};
  // Drive 2's velocity of 40 does not fit a frame, and the whole group is refused: every position
  // slot stays empty and every time-out flag is 1.
  auto lists = v2::set_input_position_pt_group({.server_ips = ips, .positions = positions, .velocitys = velocitys, .torques = torques});
  EXPECT_EQ(lists.positions, std::vector<ZelkValue>(3));
  EXPECT_EQ(lists.timeouts, (std::vector<int>{1, 1, 1}));
  // A two-entry list for three drives is refused too, and the warning names the drive that has no
  // entry.
  v2::set_input_velocity_pt_group({.server_ips = ips, .velocitys = two, .torques = torques});
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0].rfind(ips[2] + " ZELKV2 set_input_position_pt_group() velocity 40", 0), 0u);
  EXPECT_EQ(log.messages()[1], ips[2] + " ZELKV2 set_input_velocity_pt_group() velocitys has no entry for it, nothing was sent");
  // Waiting 50 ms gives any stray send time to reach a drive before the request lists are checked.
  std::this_thread::sleep_for(milliseconds(50));
  for (auto& drive : drives) EXPECT_TRUE(drive.device().requests().empty());
}

}  // namespace
}  // namespace yb_zelk_v2_fast_test
}  // namespace tarvic_core::testing_support
