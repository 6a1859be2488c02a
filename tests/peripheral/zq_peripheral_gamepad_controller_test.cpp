/*
 * Checks GamePadController against a scripted input reader. It covers the shape and independence
 * of its snapshots, and how its reader thread turns key and absolute events into button, pad,
 * stick and trigger records. It also covers how the thread reports and outlives device failures,
 * and how it stops. Events go in as batches; the test waits for the reader to go idle, then
 * compares whole snapshots against one taken at rest, so a stray change to any other key fails as
 * well. Start, stop and the retry pause after a failed read run on the controller's own thread.
 */
#include <gtest/gtest.h>

#include <map>

#include "peripheral_test_util.hpp"
#include "support/scripted_input_reader.hpp"
#include "tarvic_core/peripheral/zq_peripheral_gamepad_controller.hpp"

namespace tarvic_core {
namespace {

using tarvic_test::abs_event;
using tarvic_test::eventually;
using tarvic_test::key_event;
using tarvic_test::ScriptedInputReader;
using tarvic_test::sync_event;

// The order entries() is expected to give. The test compares whole ordered lists, so a reordering
// fails just as a missing key does.
const std::vector<std::string> kSnapshotKeys{
    "left_stick_x",      "right_stick_x",  "left_stick_y",     "right_stick_y",     "button_south",
    "button_north",      "button_west",    "button_east",      "button_logo",       "button_select",
    "button_start",      "button_mode",    "button_l1",        "button_l2",         "button_r1",
    "button_r2",         "button_axis_left", "button_axis_right", "pad_button_top",  "pad_button_right",
    "pad_button_bottom", "pad_button_left", "trigger_z",        "trigger_rz"};

std::vector<std::string> keys_of(const PeripheralSnapshot& snapshot) {
  std::vector<std::string> keys;
  for (const auto& entry : snapshot.entries()) keys.push_back(entry.first);
  return keys;
}

TEST(GamePadController, NewControllerSnapshotHasTheTwentyFourKeysAtRest) {
  GamePadController controller(std::make_shared<ScriptedInputReader>());
  PeripheralSnapshot snapshot = controller.read();
  ASSERT_EQ(keys_of(snapshot), kSnapshotKeys);
  // Button-like keys must hold a bool false, not a number that compares equal; sticks and triggers
  // only have to equal zero.
  for (const auto& [key, value] : snapshot.entries()) {
    if (key.starts_with("button_") || key.starts_with("pad_button_")) {
      EXPECT_EQ(value, PeripheralValue(false)) << key;
      EXPECT_TRUE(std::holds_alternative<bool>(value.storage())) << key;
    } else {
      EXPECT_EQ(value, 0) << key;
    }
  }
}

// read() hands out a copy: writing into one snapshot leaves the controller alone, and a later
// record change shows only in a later snapshot.
TEST(GamePadController, SnapshotsAreIndependentCopies) {
  GamePadController controller(std::make_shared<ScriptedInputReader>());
  PeripheralSnapshot first = controller.read();
  first.set("button_south", true);
  // The "axis_left" record feeds the "button_axis_left" key.
  controller.buttons.at("axis_left").update(1);
  PeripheralSnapshot second = controller.read();
  EXPECT_EQ(second.get("button_south"), PeripheralValue(false));
  EXPECT_EQ(second.get("button_axis_left"), PeripheralValue(true));
  EXPECT_EQ(first.get("button_axis_left"), PeripheralValue(false));
}

// The keys whose values differ between two snapshots, with their new printed values.
std::map<std::string, std::string> changes(const PeripheralSnapshot& before, const PeripheralSnapshot& after) {
  std::map<std::string, std::string> changed;
  for (const auto& [key, value] : after.entries()) {
    // Values are compared as PeripheralValue and kept as text(), which gives forms such as "True",
    // "200" or "-1.0" in the cases below.
    if (!(value == before.get(key))) changed[key] = value.text();
  }
  return changed;
}

// Runs the reader thread over scripted batches and compares whole snapshots, so an event
// that moves a record it should not is caught as well as one that misses its record.
class GamepadEventLoop : public testing::Test {
 protected:
  // A 1 ms retry pause keeps the failure cases fast; the default pause is a second, as the last
  // test checks.
  void SetUp() override {
    controller_.set_retry_pause(std::chrono::milliseconds(1));
    controller_.start();
  }
  // All batches are queued before waiting, then one snapshot is taken once wait_idle() reports
  // true.
  PeripheralSnapshot play(const std::vector<std::vector<InputEvent>>& batches) {
    for (const auto& batch : batches) reader_->add_batch(batch);
    EXPECT_TRUE(reader_->wait_idle());
    return controller_.read();
  }

  // Declared before controller_, which is built from it; members are initialised in declaration
  // order, so swapping the two would pass an empty pointer.
  std::shared_ptr<ScriptedInputReader> reader_ = std::make_shared<ScriptedInputReader>();
  GamePadController controller_{reader_};
};

TEST_F(GamepadEventLoop, EachButtonEventMovesOnlyItsButton) {
  // BTN_MODE is the one code expected to move two keys, button_logo and button_mode.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
      {"BTN_SOUTH", {"button_south"}},   {"BTN_NORTH", {"button_north"}},
      {"BTN_EAST", {"button_east"}},     {"BTN_WEST", {"button_west"}},
      {"BTN_MODE", {"button_logo", "button_mode"}},
      {"BTN_SELECT", {"button_select"}}, {"BTN_START", {"button_start"}},
      {"BTN_TL", {"button_l1"}},         {"BTN_TR", {"button_r1"}},
      {"BTN_TL2", {"button_l2"}},        {"BTN_TR2", {"button_r2"}},
      {"BTN_THUMBL", {"button_axis_left"}}, {"BTN_THUMBR", {"button_axis_right"}},
  };
  for (const auto& [code, keys] : rows) {
    SCOPED_TRACE(code);
    PeripheralSnapshot before = controller_.read();
    // A press plus a sync must turn exactly the listed keys to True; the release alone must bring
    // every key back to its state before the press.
    PeripheralSnapshot pressed = play({{key_event(code, 1), sync_event()}});
    std::map<std::string, std::string> expected;
    for (const auto& key : keys) expected[key] = "True";
    EXPECT_EQ(changes(before, pressed), expected);
    PeripheralSnapshot released = play({{key_event(code, 0)}});
    EXPECT_TRUE(changes(before, released).empty());
  }
}

// Each case gets a fresh controller and reader, so no state carries over, and `expected` lists
// only keys that differ from the snapshot at rest.
TEST(GamepadEventLoopCases, ScriptedBatchesGiveTheseSnapshots) {
  using Changes = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::vector<std::vector<InputEvent>> batches;
    Changes expected;  // keys that differ from the controller at rest
  };
  // From the cases: a hat value of -1 or 1 sets one direction and clears the opposite, 0 clears
  // both, and 2 leaves them as they were. Trigger axes keep raw readings. Stick readings 0 and 255
  // map to -1.0 and 1.0. A key value of 2 is skipped without dropping the rest of its batch.
  // Events whose type and code match no record change nothing.
  const std::vector<Case> cases{
      {"pad left", {{abs_event("ABS_HAT0X", -1)}}, {{"pad_button_left", "True"}}},
      {"pad left then right", {{abs_event("ABS_HAT0X", -1)}, {abs_event("ABS_HAT0X", 1)}},
       {{"pad_button_right", "True"}}},
      {"pad horizontal released", {{abs_event("ABS_HAT0X", -1), abs_event("ABS_HAT0X", 0)}}, {}},
      {"pad top", {{abs_event("ABS_HAT0Y", -1)}}, {{"pad_button_top", "True"}}},
      {"pad top then bottom", {{abs_event("ABS_HAT0Y", -1), abs_event("ABS_HAT0Y", 1)}},
       {{"pad_button_bottom", "True"}}},
      {"pad value 2 changes nothing", {{abs_event("ABS_HAT0X", -1)}, {abs_event("ABS_HAT0X", 2)}},
       {{"pad_button_left", "True"}}},
      {"left trigger axis", {{abs_event("ABS_Z", 200)}}, {{"trigger_z", "200"}}},
      {"right trigger axis", {{abs_event("ABS_RZ", 16)}}, {{"trigger_rz", "16"}}},
      {"left trigger button leaves the axis", {{key_event("BTN_TL2", 1)}}, {{"button_l2", "True"}}},
      {"sticks", {{abs_event("ABS_RX", 0), abs_event("ABS_X", 255), abs_event("ABS_Y", 0), abs_event("ABS_RY", 255)}},
       {{"right_stick_x", "-1.0"}, {"left_stick_x", "1.0"}, {"left_stick_y", "-1.0"}, {"right_stick_y", "1.0"}}},
      {"press and release in one batch", {{key_event("BTN_SOUTH", 1), key_event("BTN_SOUTH", 0)}}, {}},
      {"events that form no row",
       {{key_event("ABS_X", 1), abs_event("BTN_SOUTH", 1), key_event("BTN_C", 1), {"Misc", "MSC_SCAN", 4},
         sync_event(), {"Relative", "REL_X", 3}}},
       {}},
      {"empty batch", {{}}, {}},
      {"auto-repeat on a button is dropped and the batch goes on",
       {{key_event("BTN_SOUTH", 1)}, {key_event("BTN_SOUTH", 2), key_event("BTN_NORTH", 1)}},
       {{"button_south", "True"}, {"button_north", "True"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<ScriptedInputReader>();
    GamePadController controller(reader);
    PeripheralSnapshot rest = controller.read();
    controller.start();
    for (const auto& batch : c.batches) reader->add_batch(batch);
    ASSERT_TRUE(reader->wait_idle());
    EXPECT_EQ(changes(rest, controller.read()), c.expected);
    // Whatever a batch held, the thread must still be running afterwards.
    EXPECT_TRUE(controller.is_alive());
  }
}

TEST_F(GamepadEventLoop, UnreadableDeviceIsReportedOncePerAttemptUntilItReads) {
  // Only the first listed gamepad, event7, appears in the message.
  reader_->set_devices(InputDeviceKind::GAMEPAD, {{"pad", "/dev/input/event7"}, {"other", "/dev/input/event9"}});
  testing::internal::CaptureStdout();
  // Three failed attempts print the line three times; the fourth read delivers the press.
  reader_->add_failure(3);
  PeripheralSnapshot after = play({{key_event("BTN_EAST", 1)}});
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string line = "Permission authorization to gamepad device: /dev/input/event7\n";
  EXPECT_EQ(printed, line + line + line);
  EXPECT_EQ(after.get("button_east"), PeripheralValue(true));
}

TEST_F(GamepadEventLoop, MissingDeviceOrRaisingReadIsReportedWithoutEndingTheThread) {
  testing::internal::CaptureStdout();
  // With no devices set, the failed read and the raised one each print the no-device line, and the
  // thread goes on to read the queued batch.
  reader_->add_failure();
  reader_->add_exception();
  play({{key_event("BTN_WEST", 1)}});
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "No gamepad device found.\nNo gamepad device found.\n");
  EXPECT_TRUE(controller_.is_alive());
  EXPECT_EQ(controller_.read().get("button_west"), PeripheralValue(true));
}

TEST_F(GamepadEventLoop, StopWhileWaitingForInputEndsTheThreadAndKeepsTheState) {
  play({{key_event("BTN_TL", 1)}, {abs_event("ABS_Z", 99)}});
  // stop() comes while the thread waits on an empty script; it must end the thread and leave the
  // records at their last values.
  controller_.stop();
  EXPECT_TRUE(eventually([this] { return !controller_.is_alive(); }));
  PeripheralSnapshot after = controller_.read();
  EXPECT_EQ(after.get("button_l1"), PeripheralValue(true));
  EXPECT_EQ(after.get("trigger_z"), 99);
  controller_.stop();  // a second stop changes nothing
  EXPECT_FALSE(controller_.running());
  EXPECT_TRUE(controller_.shutdown_flag());
}

// stop() before start() leaves the stop already requested, so the thread ends without a single
// read.
TEST(GamepadReaderStop, StopBeforeStartNeverReadsTheDevice) {
  auto reader = std::make_shared<ScriptedInputReader>();
  GamePadController controller(reader);
  controller.stop();
  controller.start();
  EXPECT_TRUE(eventually([&] { return !controller.is_alive(); }));
  EXPECT_EQ(reader->reads(), 0);
}

TEST(GamepadReaderStop, FailingDeviceIsRetriedAfterAPauseThatStopCuts) {
  // The real pause: one attempt, then a wait of about a second that a stop ends at once.
  auto reader = std::make_shared<ScriptedInputReader>();
  reader->add_failure(100);
  GamePadController controller(reader);
  ASSERT_EQ(controller.retry_pause(), std::chrono::milliseconds(1000));
  testing::internal::CaptureStdout();
  controller.start();
  ASSERT_TRUE(reader->wait_reads(1));
  // Waits well past the 1 ms a short pause would take, to show that no second attempt comes during
  // the real pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reader->reads(), 1);
  auto asked = std::chrono::steady_clock::now();
  // stop() must cut the roughly one-second pause: ending well under 500 ms shows it was not slept
  // out.
  controller.stop();
  EXPECT_TRUE(eventually([&] { return !controller.is_alive(); }, std::chrono::milliseconds(500)));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
  // The output is dropped; capturing only keeps the failure lines off the console.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reader->reads(), 1);
}

}  // namespace
}  // namespace tarvic_core
