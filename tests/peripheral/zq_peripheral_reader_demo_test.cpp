/*
 * Tests for run_reader_demo, which prints a controller's snapshot repeatedly until an atomic flag
 * is set and then stops the reader. The second test checks the text form of a GamePadController
 * snapshot.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/scripted_input_reader.hpp"
#include "tarvic_core/peripheral/zq_peripheral_reader_demo.hpp"

namespace tarvic_core {
namespace {

using tarvic_test::key_event;
using tarvic_test::ScriptedInputReader;

TEST(ReaderDemo, PrintsSnapshotsUntilInterruptedThenStopsTheReader) {
  auto reader = std::make_shared<ScriptedInputReader>();
  reader->add_batch({key_event("KEY_UP", 1)});
  std::atomic<bool> interrupted{false};
  testing::internal::CaptureStdout();
  // The demo runs on its own thread with KeyboardController and a 1 ms pause, while the test
  // thread controls when the flag is set.
  std::thread demo([&] { run_reader_demo<KeyboardController>(interrupted, reader, std::chrono::milliseconds(1)); });
  ASSERT_TRUE(reader->wait_idle());
  // The extra wait ensures that lines printed after the press was consumed are in the captured
  // output.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  interrupted = true;
  demo.join();  // returns only once the reader's thread has ended
  std::string printed = testing::internal::GetCapturedStdout();
  // The whole 21-key line, in watched-key order, must appear somewhere in the output.
  const std::string pressed_line =
      "{'KEY_UP': True, 'KEY_DOWN': False, 'KEY_LEFT': False, 'KEY_RIGHT': False, 'KEY_ENTER': False, "
      "'KEY_ESC': False, 'KEY_SPACE': False, 'KEY_F1': False, 'KEY_F2': False, 'KEY_F3': False, 'KEY_F4': False, "
      "'KEY_F5': False, 'KEY_F6': False, 'KEY_F7': False, 'KEY_F8': False, 'KEY_W': False, 'KEY_A': False, "
      "'KEY_S': False, 'KEY_D': False, 'KEY_Q': False, 'KEY_E': False}\n";
  EXPECT_NE(printed.find(pressed_line), std::string::npos) << printed.substr(0, 400);
}

TEST(ReaderDemo, GamepadLinePrintsNumbersAndFlags) {
  GamePadController controller(std::make_shared<ScriptedInputReader>());
  controller.triggers.at("z").update(200);
  // A raw x reading of 0 prints as -1.0, so update_x does not store its input unchanged.
  controller.sticks.at("left").update_x(0);
  std::string line = controller.read().text();
  // Sticks print as separate float x and y keys, buttons as True/False, and triggers as integers.
  EXPECT_TRUE(line.starts_with("{'left_stick_x': -1.0, 'right_stick_x': 0.0, 'left_stick_y': 0.0, ")) << line;
  EXPECT_NE(line.find("'button_south': False, "), std::string::npos);
  EXPECT_TRUE(line.ends_with("'trigger_z': 200, 'trigger_rz': 0}")) << line;
}

}  // namespace
}  // namespace tarvic_core
