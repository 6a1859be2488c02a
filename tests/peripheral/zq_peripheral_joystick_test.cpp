/*
 * Tests for PeripheralJoystick, which turns gamepad reader snapshots into ValueWithHistory
 * holders. Most tests start from a reader's rest snapshot, override a few keys and feed the result
 * straight to apply_snapshot, so no reader thread is involved. The remaining tests drive a
 * ScriptedInputReader through the joystick's own controller with upload, enable and disable. In
 * those tests, wait_idle must return before upload so that the reader thread has consumed each
 * scripted batch.
 */
#include <gtest/gtest.h>

#include "peripheral_test_util.hpp"
#include "support/scripted_input_reader.hpp"
#include "tarvic_core/peripheral/zq_peripheral_joystick.hpp"

namespace tarvic_core {
namespace {

using tarvic_test::eventually;
using tarvic_test::factory_of;
using tarvic_test::key_event;
using tarvic_test::ScriptedInputReader;

// A full reader snapshot with every control at rest, as the gamepad reader gives it.
PeripheralSnapshot rest_snapshot() {
  // A controller over an empty scripted reader. Its read() gives a snapshot with every key present
  // and at rest, so the tests only need to override the keys they care about.
  GamePadController controller(std::make_shared<ScriptedInputReader>());
  return controller.read();
}

using Changes = std::vector<std::pair<const char*, PeripheralValue>>;

// Copies the rest snapshot and sets each listed pair in list order; any key not listed keeps its
// rest value.
PeripheralSnapshot with(const Changes& changes) {
  PeripheralSnapshot snapshot = rest_snapshot();
  for (const auto& [key, value] : changes) snapshot.set(key, value);
  return snapshot;
}

TEST(PeripheralJoystick, FaceButtonsFollowTheLayout) {
  using Type = std::optional<PeripheralJoystickType>;
  // pressed_holders lists the members that should read true; every other face holder should read
  // false.
  struct Case {
    Type type;
    const char* pressed_key;
    std::vector<ValueWithHistory PeripheralJoystick::*> pressed_holders;
  };
  using J = PeripheralJoystick;
  const Type xbox = PeripheralJoystickType::XBOX;
  // The expected layouts are XBOX north→cross, west→triangle, south→square and east→circle, and
  // PS4/PS5 north→triangle, south→cross, west→square and east→circle. The last row shows that an
  // unset type maps the buttons like the PlayStation rows.
  const std::vector<Case> cases{
      {xbox, "button_north", {&J::button_cross}},
      {xbox, "button_west", {&J::button_triangle}},
      {xbox, "button_south", {&J::button_square}},
      {xbox, "button_east", {&J::button_circle}},
      {PeripheralJoystickType::PS4, "button_north", {&J::button_triangle}},
      {PeripheralJoystickType::PS4, "button_south", {&J::button_cross}},
      {PeripheralJoystickType::PS5, "button_west", {&J::button_square}},
      {PeripheralJoystickType::PS5, "button_east", {&J::button_circle}},
      {std::nullopt, "button_north", {&J::button_triangle}},
  };
  // All four face holders are checked in every case, so a wrong mapping shows up both as a missing
  // true and as an extra one.
  const std::vector<ValueWithHistory PeripheralJoystick::*> face{&J::button_cross, &J::button_circle,
                                                                &J::button_square, &J::button_triangle};
  for (const Case& c : cases) {
    // The trace reads "none" when the type is unset, because enum_name needs a value.
    SCOPED_TRACE(std::string(c.type ? enum_name(*c.type) : "none") + " " + c.pressed_key);
    PeripheralJoystick joystick;  // no reader: the type only picks the layout here
    // The type is assigned after default construction, so no reader is built and only the button
    // mapping changes.
    joystick.type = c.type;
    joystick.apply_snapshot(with({{c.pressed_key, true}}));
    for (auto holder : face) {
      // A holder is expected to read true only if it appears in this case's pressed_holders list.
      bool expected = std::find(c.pressed_holders.begin(), c.pressed_holders.end(), holder) != c.pressed_holders.end();
      EXPECT_EQ((joystick.*holder).current, PeripheralValue(expected));
    }
  }
}

TEST(PeripheralJoystick, SnapshotKeysFeedTheirHolders) {
  using J = PeripheralJoystick;
  // Several reader keys land on holders with different names: select feeds share, start feeds
  // option and mode feeds logo.
  const std::vector<std::pair<const char*, ValueWithHistory PeripheralJoystick::*>> rows{
      {"button_select", &J::button_share},       {"button_start", &J::button_option},
      {"button_l1", &J::button_l1},              {"button_r1", &J::button_r1},
      {"button_mode", &J::button_logo},          {"button_axis_left", &J::button_axis_left},
      {"button_axis_right", &J::button_axis_right},
  };
  for (const auto& [key, holder] : rows) {
    SCOPED_TRACE(key);
    // A reader factory is supplied here, but the snapshot is still applied directly, so the
    // mapping is checked with a controller present.
    PeripheralJoystick joystick(PeripheralJoystickType::PS4, factory_of(std::make_shared<ScriptedInputReader>()));
    joystick.apply_snapshot(with({{key, true}}));
    // The joystick is fresh, so this first apply moves the holder from 0 to 1, which must count as
    // a press edge.
    EXPECT_TRUE((joystick.*holder).pressed_edge());
  }
  // The reader's own l2, r2 and logo keys feed nothing.
  PeripheralJoystick joystick;
  // button_l2 and button_r2 stay 0 here because only the trigger keys feed them (next test).
  // button_logo stays false because it follows button_mode, which is still at rest.
  joystick.apply_snapshot(with({{"button_l2", true}, {"button_r2", true}, {"button_logo", true}}));
  EXPECT_EQ(joystick.button_l2.current, 0);
  EXPECT_EQ(joystick.button_r2.current, 0);
  EXPECT_EQ(joystick.button_logo.current, PeripheralValue(false));
}

TEST(PeripheralJoystick, TriggersCountAsPressedAboveFifteen) {
  // The threshold sits between 15 and 16: 15→0, 16→1 and 255→1. The nullopt row erases both
  // trigger keys and still expects 0, unlike a missing button key, which leaves the holder empty.
  const std::vector<std::pair<std::optional<long long>, int>> cases{{15, 0}, {16, 1}, {255, 1}, {0, 0}, {std::nullopt, 0}};
  for (const auto& [reading, expected] : cases) {
    PeripheralSnapshot snapshot = rest_snapshot();
    if (reading) {
      snapshot.set("trigger_z", *reading);
      snapshot.set("trigger_rz", *reading);
    } else {
      snapshot.erase("trigger_z");
      snapshot.erase("trigger_rz");
    }
    PeripheralJoystick joystick;
    joystick.apply_snapshot(snapshot);
    // value_or(-1) labels the erased case as -1 in the failure message.
    EXPECT_EQ(joystick.button_l2.current, expected) << reading.value_or(-1);
    EXPECT_EQ(joystick.button_r2.current, expected) << reading.value_or(-1);
  }
}

TEST(PeripheralJoystick, DirectionPadGivesSignedAxes) {
  struct Case {
    Changes pressed;
    int left_right;
    int up_down;
  };
  // When both directions of an axis are pressed, left gives -1 and top gives +1. Top is +1 and
  // bottom is -1 on the up/down axis.
  const std::vector<Case> cases{
      {{}, 0, 0},
      {{{"pad_button_left", true}}, -1, 0},
      {{{"pad_button_right", true}}, 1, 0},
      {{{"pad_button_left", true}, {"pad_button_right", true}}, -1, 0},  // left wins
      {{{"pad_button_top", true}}, 0, 1},
      {{{"pad_button_bottom", true}}, 0, -1},
      {{{"pad_button_top", true}, {"pad_button_bottom", true}}, 0, 1},  // top wins
  };
  for (const Case& c : cases) {
    PeripheralJoystick joystick;
    joystick.apply_snapshot(with(c.pressed));
    EXPECT_EQ(joystick.hat_left_right.current, c.left_right);
    EXPECT_EQ(joystick.hat_up_down.current, c.up_down);
  }
}

TEST(PeripheralJoystick, SticksArePairsAndMissingKeysGiveTheEmptyValue) {
  PeripheralJoystick joystick;
  // left_stick_x and left_stick_y combine into one pair. The right stick gets only y, so its x
  // keeps the rest value 0.0.
  joystick.apply_snapshot(with({{"left_stick_x", -1.0}, {"left_stick_y", 0.5}, {"right_stick_y", 1.0}}));
  EXPECT_EQ(joystick.axis_left.current.stick(), (StickPosition{-1.0, 0.5}));
  EXPECT_EQ(joystick.axis_right.current.stick(), (StickPosition{0.0, 1.0}));
  // A fresh stick holder's last value reads as a (0.0, 0.0) pair.
  EXPECT_EQ(joystick.axis_left.last.stick(), (StickPosition{0.0, 0.0}));

  // Erasing one key of a button, or one axis of a stick, leaves that holder with the empty value,
  // and an empty value never counts as a press edge.
  PeripheralSnapshot partial = rest_snapshot();
  partial.erase("button_east");
  partial.erase("right_stick_x");
  joystick.apply_snapshot(partial);
  EXPECT_TRUE(joystick.button_circle.current.is_empty());
  EXPECT_TRUE(joystick.axis_right.current.is_empty());
  EXPECT_FALSE(joystick.button_circle.pressed_edge());
}

TEST(PeripheralJoystick, HeldButtonGivesOnePressAndUnusedAxesNeverMove) {
  PeripheralJoystick joystick;
  const PeripheralSnapshot held = with({{"button_l1", true}});
  std::vector<bool> edges;
  // The same held snapshot is applied three times; only the first apply moves l1 from 0 to 1, so
  // only it gives an edge.
  for (int i = 0; i < 3; ++i) {
    joystick.apply_snapshot(held);
    edges.push_back(joystick.button_l1.pressed_edge());
  }
  EXPECT_EQ(edges, (std::vector<bool>{true, false, false}));
  // axis_l2 and axis_r2 are fed by no snapshot key, so both their current and last values stay 0.
  EXPECT_EQ(joystick.axis_l2.current, 0);
  EXPECT_EQ(joystick.axis_l2.last, 0);
  EXPECT_EQ(joystick.axis_r2.current, 0);
  EXPECT_EQ(joystick.axis_r2.last, 0);
}

TEST(PeripheralJoystick, WithoutReaderUploadChangesNothing) {
  PeripheralJoystick joystick;
  EXPECT_EQ(joystick.gamepad_controller, nullptr);
  // Without a reader, upload still reports SUCCESS and leaves every holder at its initial value.
  EXPECT_EQ(joystick.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(joystick.button_cross.current, 0);
  EXPECT_EQ(joystick.button_cross.last, 0);
  EXPECT_EQ(joystick.axis_left.current.stick(), (StickPosition{0.0, 0.0}));
  // disable with no reader keeps the pointer null.
  joystick.disable();
  EXPECT_EQ(joystick.gamepad_controller, nullptr);
}

TEST(PeripheralJoystick, UploadCarriesReaderEventsIntoHolders) {
  auto reader = std::make_shared<ScriptedInputReader>();
  PeripheralJoystick joystick(PeripheralJoystickType::XBOX, factory_of(reader));
  ASSERT_NE(joystick.gamepad_controller, nullptr);
  EXPECT_TRUE(joystick.gamepad_controller->is_alive());
  // Under the XBOX layout, BTN_TL reaches button_l1 and BTN_NORTH reaches button_cross.
  reader->add_batch({key_event("BTN_TL", 1), key_event("BTN_NORTH", 1)});
  ASSERT_TRUE(reader->wait_idle());
  joystick.upload();
  EXPECT_TRUE(joystick.button_l1.pressed_edge());
  EXPECT_EQ(joystick.button_cross.current, 1);
  // The second upload sees the same level, so current equals last and there is no edge.
  joystick.upload();
  EXPECT_FALSE(joystick.button_l1.pressed_edge());
}

TEST(PeripheralJoystick, DisableThenEnableBuildsANewReaderAndKeepsHistory) {
  auto reader = std::make_shared<ScriptedInputReader>();
  PeripheralJoystick joystick(PeripheralJoystickType::PS5, factory_of(reader));
  reader->add_batch({key_event("BTN_TL", 1)});
  ASSERT_TRUE(reader->wait_idle());
  GamePadController* first = joystick.gamepad_controller.get();
  // enable on a live reader must reuse it; the pointer comparison after it checks this.
  joystick.enable();  // running: nothing changes
  EXPECT_EQ(joystick.gamepad_controller.get(), first);

  joystick.disable();
  // A second disable must be harmless.
  joystick.disable();
  // eventually polls until the controller reports its thread has ended.
  ASSERT_TRUE(eventually([&] { return !first->is_alive(); }));
  // disable stops the reader but keeps the same controller object.
  EXPECT_EQ(joystick.gamepad_controller.get(), first);
  // The stopped reader's last state is copied on every upload: one press, then a level.
  joystick.upload();
  joystick.upload();
  // After two uploads from the stopped reader, current and last are both 1, so the level stays but
  // the edge is gone.
  EXPECT_EQ(joystick.button_l1.current, 1);
  EXPECT_FALSE(joystick.button_l1.pressed_edge());

  joystick.enable();
  ASSERT_NE(joystick.gamepad_controller.get(), nullptr);
  EXPECT_TRUE(joystick.gamepad_controller->is_alive());
  // enable builds a fresh controller whose snapshot starts at rest.
  EXPECT_EQ(joystick.gamepad_controller->read().get("button_l1"), PeripheralValue(false));
  joystick.upload();
  EXPECT_EQ(joystick.button_l1.current, PeripheralValue(false));
  // The holders survive the reader swap: the first upload from the new reader gives current false
  // with last true.
  EXPECT_EQ(joystick.button_l1.last, PeripheralValue(true));
}

TEST(PeripheralJoystick, EnableWithoutTypeStartsAReaderWithThePlaystationLayout) {
  auto reader = std::make_shared<ScriptedInputReader>();
  // With no type, the constructor builds no reader at all.
  PeripheralJoystick joystick(std::nullopt, factory_of(reader));
  EXPECT_EQ(joystick.gamepad_controller, nullptr);
  joystick.enable();
  ASSERT_NE(joystick.gamepad_controller, nullptr);
  reader->add_batch({key_event("BTN_NORTH", 1)});
  ASSERT_TRUE(reader->wait_idle());
  joystick.upload();
  // BTN_NORTH reaches button_triangle, so a reader started through enable without a type uses the
  // PlayStation layout.
  EXPECT_EQ(joystick.button_triangle.current, 1);
}

TEST(PeripheralJoystick, DestructionStopsTheReaderPromptly) {
  auto reader = std::make_shared<ScriptedInputReader>();
  auto started = std::chrono::steady_clock::now();
  {
    PeripheralJoystick joystick(PeripheralJoystickType::XBOX, factory_of(reader));
    ASSERT_TRUE(reader->wait_idle());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace tarvic_core
