/*
 * Tests for KeyboardController, which runs a reader thread over an InputReader and keeps one Key
 * record per watched key. read() exposes those records as an ordered snapshot. Each test scripts
 * event batches or failures into a ScriptedInputReader, calls start, and waits for wait_idle
 * before inspecting keys or read(). The stop tests check that the thread ends and never touches
 * the device if stop comes first.
 */
#include <gtest/gtest.h>

#include <map>

#include "peripheral_test_util.hpp"
#include "support/scripted_input_reader.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard_controller.hpp"

namespace tarvic_core {
namespace {

using tarvic_test::eventually;
using tarvic_test::key_event;
using tarvic_test::ScriptedInputReader;
using tarvic_test::sync_event;

// Collects the keys whose value compares equal to 1, in snapshot order. KEY_W held at repeat state
// 2 still appears in the stop test, so the snapshot stores pressed flags rather than raw states.
std::vector<std::string> pressed_keys(const PeripheralSnapshot& snapshot) {
  std::vector<std::string> pressed;
  for (const auto& [key, value] : snapshot.entries()) {
    if (value == 1) pressed.push_back(key);
  }
  return pressed;
}

TEST(KeyboardController, SnapshotListsTheWatchedKeysInOrderAllReleased) {
  KeyboardController controller(std::make_shared<ScriptedInputReader>());
  PeripheralSnapshot snapshot = controller.read();
  // There are 21 entries, in KEYBOARD_WATCHED_KEYS order, and each one is false before any event
  // arrives.
  ASSERT_EQ(snapshot.size(), 21u);
  for (std::size_t i = 0; i < KEYBOARD_WATCHED_KEYS.size(); ++i) {
    EXPECT_EQ(snapshot.entries()[i].first, KEYBOARD_WATCHED_KEYS[i]);
    EXPECT_EQ(snapshot.entries()[i].second, PeripheralValue(false));
  }
}

TEST(Key, PressedForOneAndRepeatOnly) {
  // update stores the raw state whatever it is. Only 1 (press) and 2 (auto-repeat) count as
  // pressed; 0, 3 and -1 do not.
  const std::vector<std::pair<long long, bool>> cases{{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}};
  for (const auto& [state, pressed] : cases) {
    Key key;
    key.update(state);
    EXPECT_EQ(key.state.load(), state);
    EXPECT_EQ(key.is_pressed(), pressed) << state;
  }
  Key key;
  key.update(1);
  // reset clears a pressed key back to not pressed.
  key.reset();
  EXPECT_FALSE(key.is_pressed());
}

TEST(KeyboardEventLoop, ScriptedBatchesGiveTheseKeyStates) {
  struct Case {
    const char* name;
    std::vector<std::vector<InputEvent>> batches;
    std::map<std::string, long long> states;  // keys whose state is not 0
  };
  // A press and release in one batch leaves the state at 0. Unwatched key codes are ignored, and
  // so are events whose type is not a key event, even when the code is a watched key.
  const std::vector<Case> cases{
      {"press then sync", {{key_event("KEY_UP", 1), sync_event()}}, {{"KEY_UP", 1}}},
      {"auto-repeat is stored", {{key_event("KEY_F3", 1)}, {key_event("KEY_F3", 2)}}, {{"KEY_F3", 2}}},
      {"press and release in one batch", {{key_event("KEY_SPACE", 1), key_event("KEY_SPACE", 0)}}, {}},
      {"unwatched keys", {{key_event("KEY_B", 1), key_event("KEY_LEFTSHIFT", 1), key_event("KEY_KPENTER", 1)}}, {}},
      {"not a key event", {{{"Absolute", "KEY_UP", 1}, {"Misc", "KEY_ESC", 1}}}, {}},
      {"empty batch", {{}}, {}},
      {"every watched key",
       {{key_event("KEY_ENTER", 1), key_event("KEY_ESC", 1), key_event("KEY_F8", 1), key_event("KEY_E", 1)}},
       {{"KEY_ENTER", 1}, {"KEY_ESC", 1}, {"KEY_F8", 1}, {"KEY_E", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh reader and controller so that states from earlier cases cannot leak
    // in.
    auto reader = std::make_shared<ScriptedInputReader>();
    KeyboardController controller(reader);
    controller.start();
    for (const auto& batch : c.batches) reader->add_batch(batch);
    ASSERT_TRUE(reader->wait_idle());
    std::map<std::string, long long> states;
    // Only the nonzero states are gathered, so the expected map lists just the keys that changed.
    for (const auto& entry : controller.keys) {
      if (entry.record.state.load() != 0) states[entry.name] = entry.record.state.load();
    }
    EXPECT_EQ(states, c.states);
  }
}

TEST(KeyboardEventLoop, UnreadableDeviceIsReportedUntilItReads) {
  auto reader = std::make_shared<ScriptedInputReader>();
  reader->set_devices(InputDeviceKind::KEYBOARD, {{"kbd", "/dev/input/event3"}});
  KeyboardController controller(reader);
  // A 1 ms retry pause keeps the two scripted failures from slowing the test.
  controller.set_retry_pause(std::chrono::milliseconds(1));
  // Capture begins before start, so every message the thread prints is caught.
  testing::internal::CaptureStdout();
  reader->add_failure(2);
  reader->add_batch({key_event("KEY_DOWN", 1)});
  controller.start();
  ASSERT_TRUE(reader->wait_idle());
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string line = "Permission authorization to keyboard device: /dev/input/event3\n";
  // Each of the two failed reads prints the permission line with the device path. The read after
  // them succeeds.
  EXPECT_EQ(printed, line + line);
  EXPECT_EQ(pressed_keys(controller.read()), std::vector<std::string>{"KEY_DOWN"});
}

TEST(KeyboardEventLoop, StopEndsTheThreadAndTheSnapshotKeepsTheLastStates) {
  auto reader = std::make_shared<ScriptedInputReader>();
  KeyboardController controller(reader);
  controller.start();
  reader->add_batch({key_event("KEY_ESC", 1), key_event("KEY_W", 2)});
  ASSERT_TRUE(reader->wait_idle());
  controller.stop();
  // Calling stop twice must be harmless.
  controller.stop();
  EXPECT_TRUE(eventually([&] { return !controller.is_alive(); }));
  // After the thread ends, the snapshot still shows the last states.
  EXPECT_EQ(pressed_keys(controller.read()), (std::vector<std::string>{"KEY_ESC", "KEY_W"}));
}

TEST(KeyboardEventLoop, StopBeforeStartNeverReadsTheDevice) {
  auto reader = std::make_shared<ScriptedInputReader>();
  KeyboardController controller(reader);
  controller.stop();
  // Because stop came first, this start must not read the device, and the thread must end.
  controller.start();
  EXPECT_TRUE(eventually([&] { return !controller.is_alive(); }));
  // reads() counts device reads; zero means the reader was never touched.
  EXPECT_EQ(reader->reads(), 0);
}

}  // namespace
}  // namespace tarvic_core
