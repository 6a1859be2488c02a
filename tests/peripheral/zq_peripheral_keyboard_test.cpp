/*
 * Tests for PeripheralKeyboard, which copies a KeyboardController snapshot into one
 * ValueWithHistory field per entry of key_fields(). upload pulls a fresh snapshot from its
 * controller. enable builds a controller, or keeps a live one; disable stops it but keeps the
 * object, so later uploads repeat its final states. Some tests set Key records directly and call
 * apply_snapshot; others script reader batches and call upload.
 */
#include <gtest/gtest.h>

#include "peripheral_test_util.hpp"
#include "support/scripted_input_reader.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard.hpp"

namespace tarvic_core {
namespace {

using tarvic_test::eventually;
using tarvic_test::factory_of;
using tarvic_test::key_event;
using tarvic_test::ScriptedInputReader;

TEST(PeripheralKeyboard, EachKeyFeedsOnlyItsField) {
  // key_return follows the Enter key; every other field its own key.
  const std::vector<std::pair<std::string, ValueWithHistory PeripheralKeyboard::*>> expected{
      {"KEY_UP", &PeripheralKeyboard::key_up},       {"KEY_DOWN", &PeripheralKeyboard::key_down},
      {"KEY_ENTER", &PeripheralKeyboard::key_return}, {"KEY_ESC", &PeripheralKeyboard::key_esc},
      {"KEY_F1", &PeripheralKeyboard::key_f1},       {"KEY_F4", &PeripheralKeyboard::key_f4},
      {"KEY_Q", &PeripheralKeyboard::key_q},         {"KEY_E", &PeripheralKeyboard::key_e},
  };
  // key_fields has exactly one entry per watched key.
  ASSERT_EQ(PeripheralKeyboard::key_fields().size(), KEYBOARD_WATCHED_KEYS.size());
  for (const auto& [key, field] : expected) {
    SCOPED_TRACE(key);
    KeyboardController controller(std::make_shared<ScriptedInputReader>());
    // Setting the Key record directly gives a pressed snapshot without starting the reader thread.
    controller.keys.at(key).update(1);
    PeripheralKeyboard keyboard;
    keyboard.apply_snapshot(controller.read());
    for (const auto& entry : PeripheralKeyboard::key_fields()) {
      // Every field is checked: only the field mapped to this key may read 1.
      EXPECT_EQ((keyboard.*entry.field).current == 1, entry.field == field) << entry.snapshot_key;
    }
  }
}

TEST(PeripheralKeyboard, WithoutKindThereIsNoReaderUntilEnabled) {
  auto reader = std::make_shared<ScriptedInputReader>();
  // With no kind, the keyboard starts no controller.
  PeripheralKeyboard keyboard(std::nullopt, factory_of(reader));
  EXPECT_EQ(keyboard.keyboard_controller, nullptr);
  // upload and disable without a controller are no-ops, so every field keeps 0 in both current and
  // last.
  keyboard.upload();
  keyboard.disable();
  for (const auto& entry : PeripheralKeyboard::key_fields()) {
    EXPECT_EQ((keyboard.*entry.field).current, 0);
    EXPECT_EQ((keyboard.*entry.field).last, 0);
  }
  keyboard.enable();
  ASSERT_NE(keyboard.keyboard_controller, nullptr);
  reader->add_batch({key_event("KEY_F2", 1)});
  ASSERT_TRUE(reader->wait_idle());
  keyboard.upload();
  EXPECT_TRUE(keyboard.key_f2.pressed_edge());
}

TEST(PeripheralKeyboard, PressRepeatAndReleaseAcrossUploads) {
  auto reader = std::make_shared<ScriptedInputReader>();
  PeripheralKeyboard keyboard(PeripheralKeyboardType::NORMAL, factory_of(reader));
  ASSERT_NE(keyboard.keyboard_controller, nullptr);
  struct Step {
    std::vector<InputEvent> batch;
    bool current;
    bool edge;
  };
  const std::vector<Step> steps{
      {{}, false, false},
      {{key_event("KEY_DOWN", 1)}, true, true},
      {{key_event("KEY_DOWN", 2)}, true, false},  // auto-repeat: still held, no new press
      {{key_event("KEY_DOWN", 0)}, false, false},
      {{key_event("KEY_DOWN", 1), key_event("KEY_DOWN", 0)}, false, false},  // between two uploads: no trace
      {{key_event("KEY_DOWN", 1)}, true, true},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // Each step's batch is consumed before its upload. current follows the key level at upload
    // time, and the edge appears only when current becomes 1 from a different last value.
    reader->add_batch(steps[i].batch);
    ASSERT_TRUE(reader->wait_idle());
    EXPECT_EQ(keyboard.upload(), FunctionResult::SUCCESS);
    EXPECT_EQ(keyboard.key_down.current, PeripheralValue(steps[i].current));
    EXPECT_EQ(keyboard.key_down.pressed_edge(), steps[i].edge);
  }
}

TEST(PeripheralKeyboard, DisableKeepsTheStoppedReaderAndEnableReplacesIt) {
  auto reader = std::make_shared<ScriptedInputReader>();
  PeripheralKeyboard keyboard(PeripheralKeyboardType::NORMAL, factory_of(reader));
  reader->add_batch({key_event("KEY_ESC", 1)});
  ASSERT_TRUE(reader->wait_idle());
  KeyboardController* first = keyboard.keyboard_controller.get();
  keyboard.enable();
  // enable on a live controller keeps the same object.
  EXPECT_EQ(keyboard.keyboard_controller.get(), first);
  keyboard.disable();
  ASSERT_TRUE(eventually([&] { return !first->is_alive(); }));
  std::vector<bool> edges;
  // The stopped controller keeps returning KEY_ESC pressed, so only the first of three uploads
  // gives an edge.
  for (int i = 0; i < 3; ++i) {
    keyboard.upload();
    edges.push_back(keyboard.key_esc.pressed_edge());
  }
  EXPECT_EQ(edges, (std::vector<bool>{true, false, false}));
  // Re-enabling replaces the stopped controller with a new live one whose keys start released.
  keyboard.enable();
  EXPECT_NE(keyboard.keyboard_controller.get(), nullptr);
  EXPECT_TRUE(keyboard.keyboard_controller->is_alive());
  keyboard.upload();
  EXPECT_EQ(keyboard.key_esc.current, PeripheralValue(false));
}

TEST(PeripheralKeyboard, MissingSnapshotEntryGivesTheEmptyValue) {
  KeyboardController controller(std::make_shared<ScriptedInputReader>());
  PeripheralSnapshot snapshot = controller.read();
  // Erasing one key leaves only that field empty; KEY_F2 and the rest still read false.
  snapshot.erase("KEY_F1");
  PeripheralKeyboard keyboard;
  keyboard.apply_snapshot(snapshot);
  EXPECT_TRUE(keyboard.key_f1.current.is_empty());
  EXPECT_FALSE(keyboard.key_f1.pressed_edge());
  EXPECT_EQ(keyboard.key_f2.current, PeripheralValue(false));
}

}  // namespace
}  // namespace tarvic_core
