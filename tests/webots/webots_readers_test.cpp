// The keyboard and gamepad readers on the scripted input backend.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tarvic_core/webots/webots_joystick.hpp"
#include "tarvic_core/webots/webots_keyboard.hpp"
#include "webots/webots_robot_fixture.hpp"
#include "webots/webots_scripted_input.hpp"

namespace tarvic_core {
namespace {

using testing_support::printed_lines;
using testing_support::ScriptedInputBackend;
using testing_support::ScriptedJoystickState;

// Returns "<unset>" for a missing variable, so the absence compares as a string and shows in
// failure messages.
std::string video_driver() {
  const char* value = std::getenv("SDL_VIDEODRIVER");
  return value == nullptr ? "<unset>" : value;
}

class WebotsReaders : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SDL_VIDEODRIVER");
    // A fresh backend per test keeps its call log, held keys and attached joysticks from leaking
    // between tests.
    backend = std::make_shared<ScriptedInputBackend>();
  }
  std::shared_ptr<ScriptedInputBackend> backend;
};

// ---- keyboard ---------------------------------------------------------------------------

using KeyGetter = int (WebotsKeyboard::*)() const;
// Pairs each of the ten keys with its getter, so tests can loop over all keys and count them with
// held_count.
const std::vector<std::pair<WebotsInputKey, KeyGetter>> kKeyGetters{
    {WebotsInputKey::UP, &WebotsKeyboard::get_key_up_value},
    {WebotsInputKey::DOWN, &WebotsKeyboard::get_key_down_value},
    {WebotsInputKey::LEFT, &WebotsKeyboard::get_key_left_value},
    {WebotsInputKey::RIGHT, &WebotsKeyboard::get_key_right_value},
    {WebotsInputKey::RETURN, &WebotsKeyboard::get_key_return_value},
    {WebotsInputKey::SPACE, &WebotsKeyboard::get_key_space_value},
    {WebotsInputKey::W, &WebotsKeyboard::get_key_w_value},
    {WebotsInputKey::A, &WebotsKeyboard::get_key_a_value},
    {WebotsInputKey::S, &WebotsKeyboard::get_key_s_value},
    {WebotsInputKey::D, &WebotsKeyboard::get_key_d_value},
};

// Adds up the ten getters, each 0 or 1 in these tests, to count held keys; with UP and W held
// after an update it would be 2.
int held_count(const WebotsKeyboard& keyboard) {
  int held = 0;
  for (const auto& [key, getter] : kKeyGetters) held += (keyboard.*getter)();
  return held;
}

// No keyboard_type is given, so the WEBOTS default applies. Whether enabled or not, that reader
// prints nothing, leaves the driver unset and never calls the scripted backend.
TEST_F(WebotsReaders, KeyboardWithoutASourceReadsNothing) {
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable);
    std::unique_ptr<WebotsKeyboard> keyboard;
    auto lines = printed_lines([&] {
      keyboard = std::make_unique<WebotsKeyboard>(WebotsKeyboardArgs{.flag_enable = enable, .backend = backend});
    });
    EXPECT_EQ(keyboard->type, WebotsKeyboardType::WEBOTS);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(video_driver(), "<unset>");
    backend->hold({WebotsInputKey::UP, WebotsInputKey::W});
    // Keys are held in the backend, but this reader never asks it, so the count stays 0 even after
    // update.
    EXPECT_EQ(held_count(*keyboard), 0);
    keyboard->update();
    EXPECT_EQ(held_count(*keyboard), 0);
    // No snapshot is ever taken for this type.
    EXPECT_FALSE(keyboard->keys.has_value());
    EXPECT_TRUE(backend->calls.empty());
  }
}

TEST_F(WebotsReaders, EnabledDesktopKeyboardStartsTheLibraryOnTheDummyDriver) {
  auto lines = printed_lines([&] {
    WebotsKeyboard keyboard({.flag_enable = true, .keyboard_type = WebotsKeyboardType::DESKTOP, .backend = backend});
  });
  // An enabled DESKTOP keyboard starts the library and display through the backend, printing each
  // result.
  EXPECT_EQ(lines, (std::vector<std::string>{"FakeInit() = ok", "FakeDisplayInit() = ok"}));
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"init", "init_display"}));
  EXPECT_EQ(backend->video_driver_at["init"], "<unset>");
  // The backend records the variable at each call: unset at init but "dummy" by init_display, so
  // the reader sets the dummy driver between the two.
  EXPECT_EQ(backend->video_driver_at["init_display"], "dummy");
  EXPECT_EQ(video_driver(), "dummy");
}

TEST_F(WebotsReaders, DisabledDesktopKeyboardStillReadsTheLibrary) {
  std::unique_ptr<WebotsKeyboard> keyboard;
  auto lines = printed_lines([&] {
    keyboard = std::make_unique<WebotsKeyboard>(
        WebotsKeyboardArgs{.flag_enable = false, .keyboard_type = WebotsKeyboardType::DESKTOP, .backend = backend});
  });
  // Disabled means no start-up output and no driver change.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(video_driver(), "<unset>");
  backend->hold({WebotsInputKey::S});
  EXPECT_EQ(keyboard->get_key_s_value(), 0);  // no snapshot before the first update
  keyboard->update();
  // Each update drains pending events before reading the key state.
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"drain_events", "key_state"}));
  EXPECT_EQ(keyboard->get_key_s_value(), 1);
}

TEST_F(WebotsReaders, EachGetterReadsItsKeyFromTheLastSnapshot) {
  WebotsKeyboard keyboard({.keyboard_type = WebotsKeyboardType::DESKTOP, .backend = backend});
  for (const auto& [key, getter] : kKeyGetters) {
    SCOPED_TRACE(static_cast<int>(key));
    // Holds exactly one key per round; a count of 1 shows no other getter reports it.
    backend->hold({key});
    keyboard.update();
    backend->hold({});  // released after the snapshot: the getters keep answering from it
    EXPECT_EQ((keyboard.*getter)(), 1);
    EXPECT_EQ((keyboard.*getter)(), 1);
    EXPECT_EQ(held_count(keyboard), 1);
  }
  // A last update with nothing held clears the snapshot's keys.
  keyboard.update();
  EXPECT_EQ(held_count(keyboard), 0);
}

// ---- gamepad --------------------------------------------------------------------------------

using ButtonGetter = int (WebotsJoystick::*)() const;
// Pairs a gamepad getter with the button index it reads in each family.
struct ButtonRow {
  const char* name;
  ButtonGetter getter;
  std::array<int, 4> index;  // PS4, PS5, XBOX, GAMESIR; -1: not a button in that family
};
// The families differ in layout. Triangle is button 2 on PS4 and PS5 but 3 on XBOX and GAMESIR. L2
// and R2 have no button there, because those families derive them from trigger axes.
const std::vector<ButtonRow> kButtons{
    {"cross", &WebotsJoystick::get_button_cross_value, {0, 0, 0, 0}},
    {"circle", &WebotsJoystick::get_button_circle_value, {1, 1, 1, 1}},
    {"triangle", &WebotsJoystick::get_button_triangle_value, {2, 2, 3, 3}},
    {"square", &WebotsJoystick::get_button_square_value, {3, 3, 2, 2}},
    {"L1", &WebotsJoystick::get_button_L1_value, {4, 4, 4, 4}},
    {"R1", &WebotsJoystick::get_button_R1_value, {5, 5, 5, 5}},
    {"L2", &WebotsJoystick::get_button_L2_value, {6, 6, -1, -1}},
    {"R2", &WebotsJoystick::get_button_R2_value, {7, 7, -1, -1}},
    {"share", &WebotsJoystick::get_button_share_value, {8, 8, 6, 6}},
    {"option", &WebotsJoystick::get_button_option_value, {9, 9, 7, 7}},
    {"logo", &WebotsJoystick::get_button_logo_value, {10, 10, 8, 8}},
    {"axis left", &WebotsJoystick::get_button_axis_left_value, {11, 11, 9, 9}},
    {"axis right", &WebotsJoystick::get_button_axis_right_value, {12, 12, 10, 10}},
};
// The order matches the index columns of ButtonRow, so kFamilies[f] pairs with index[f].
const std::array<WebotsJoystickType, 4> kFamilies{WebotsJoystickType::PS4, WebotsJoystickType::PS5,
                                                  WebotsJoystickType::XBOX, WebotsJoystickType::GAMESIR};

class WebotsGamepad : public WebotsReaders {
 protected:
  // Builds a reader on the shared backend and stores what it printed in lines, replacing the
  // previous reader's output.
  std::unique_ptr<WebotsJoystick> make(WebotsJoystickType type, bool enable = true) {
    std::unique_ptr<WebotsJoystick> reader;
    lines = printed_lines([&] {
      reader = std::make_unique<WebotsJoystick>(
          WebotsJoystickArgs{.flag_enable = enable, .joystick_type = type, .backend = backend});
    });
    return reader;
  }
  // Neutral means every button 0, both hats 0, both sticks {0, 0} and both triggers 0.0.
  void expect_neutral(const WebotsJoystick& reader) {
    for (const auto& row : kButtons) EXPECT_EQ((reader.*row.getter)(), 0) << row.name;
    EXPECT_EQ(reader.get_hat_left_right_value(), 0);
    EXPECT_EQ(reader.get_hat_up_down_value(), 0);
    EXPECT_EQ(reader.get_axis_left_value(), (WebotsStickValue{0, 0}));
    EXPECT_EQ(reader.get_axis_right_value(), (WebotsStickValue{0, 0}));
    EXPECT_EQ(reader.get_axis_L2_value(), 0.0);
    EXPECT_EQ(reader.get_axis_R2_value(), 0.0);
  }
  // A pad with every control moved away from rest.
  std::shared_ptr<ScriptedJoystickState> busy_pad() {
    // Thirteen buttons cover the highest index in kButtons, which is 12.
    auto pad = backend->add_joystick({.num_axes = 6, .num_hats = 1, .num_buttons = 13});
    for (int b = 0; b < 13; ++b) pad->buttons[b] = 1;
    // Maps axis index to value: the sticks read axes 0 and 1 and axes 3 and 4, the triggers read
    // axes 2 and 5.
    pad->axes = {{0, 0.1}, {1, 0.2}, {2, 0.9}, {3, 0.3}, {4, 0.4}, {5, 0.8}};
    // Hat 0 is held at left/right 1 and up/down -1.
    pad->hats[0] = {1, -1};
    return pad;
  }
  std::vector<std::string> lines;
};

TEST_F(WebotsGamepad, DefaultReaderIsSilentAndNeutral) {
  // A busy pad is attached, but a disabled reader never opens it.
  busy_pad();
  auto reader = make(WebotsJoystickType::PS5, false);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(video_driver(), "<unset>");
  // No device handle and no power level are taken, and update only drains events, so all values
  // stay empty and neutral.
  EXPECT_EQ(reader->joystick, nullptr);
  EXPECT_FALSE(reader->power_level.has_value());
  reader->update();
  EXPECT_EQ(backend->calls, std::vector<std::string>{"drain_events"});  // drained all the same
  EXPECT_TRUE(reader->buttons_value.empty() && reader->axes_value.empty() && reader->hats_value.empty());
  expect_neutral(*reader);
  // Defaults of the argument struct.
  WebotsJoystickArgs defaults;
  EXPECT_FALSE(defaults.flag_enable);
  EXPECT_EQ(defaults.joystick_type, WebotsJoystickType::PS5);
}

TEST_F(WebotsGamepad, EnabledReaderPrintsItsStartUp) {
  // A pad with one ball, so the ball count line and balls_value are exercised too.
  backend->add_joystick({.name = "Pad X", .num_balls = 1, .num_axes = 6, .num_hats = 1, .num_buttons = 11,
                         .power_level = "full"});
  auto reader = make(WebotsJoystickType::XBOX);
  // Each label is printed on its own line, followed by its value with a leading space: 17 lines in
  // all.
  EXPECT_EQ(lines, (std::vector<std::string>{"FakeInit() = ok", "FakeDisplayInit() = ok", "FakeJoystickInit() = ok",
                                             "joystick = ", " <ScriptedJoystick Pad X>", "self.name = ", " Pad X",
                                             "self.num_of_balls = ", " 1", "self.num_of_axes = ", " 6",
                                             "self.num_of_hats = ", " 1", "self.num_of_buttons = ", " 11",
                                             "self.power_level = ", " full"}));
  EXPECT_EQ(backend->video_driver_at["init"], "<unset>");
  EXPECT_EQ(backend->video_driver_at["init_display"], "dummy");
  EXPECT_EQ(video_driver(), "dummy");
  EXPECT_EQ(reader->name, "Pad X");
  EXPECT_EQ(reader->power_level, "full");
  // Repeated updates keep each vector at the device's count, so every update replaces the values
  // rather than adding to them.
  for (int i = 0; i < 3; ++i) {
    reader->update();
    EXPECT_EQ(reader->buttons_value.size(), 11u);
    EXPECT_EQ(reader->axes_value.size(), 6u);
    EXPECT_EQ(reader->balls_value.size(), 1u);
    EXPECT_EQ(reader->hats_value.size(), 1u);
  }
}

TEST_F(WebotsGamepad, NoGamepadLeavesTheReaderDisabled) {
  // No joystick is attached to the backend for this test.
  auto reader = make(WebotsJoystickType::XBOX);
  EXPECT_EQ(lines, (std::vector<std::string>{"FakeInit() = ok", "FakeDisplayInit() = ok", "FakeJoystickInit() = ok",
                                             "No gamepad found, gamepad input disabled."}));
  // Finding no device turns the reader off, so later updates read nothing.
  EXPECT_FALSE(reader->flag_enable);
  EXPECT_EQ(reader->joystick, nullptr);
  reader->update();
  expect_neutral(*reader);
}

TEST_F(WebotsGamepad, ButtonNumberingPerFamily) {
  auto pad = backend->add_joystick({.num_axes = 6, .num_hats = 1, .num_buttons = 13});
  // The triggers rest at -1.0, so the trigger-derived L2 and R2 of XBOX and GAMESIR stay 0 while
  // buttons are pressed.
  pad->axes[2] = -1.0;
  pad->axes[5] = -1.0;
  for (std::size_t f = 0; f < kFamilies.size(); ++f) {
    auto reader = make(kFamilies[f]);
    for (int pressed = 0; pressed < 13; ++pressed) {
      SCOPED_TRACE(testing::Message() << enum_name(kFamilies[f]) << " button " << pressed);
      // Assigning replaces the whole map, so only one button is pressed per round.
      pad->buttons = {{pressed, 1}};
      reader->update();
      // A getter reads 1 only when its family's index equals the pressed button; -1 never matches,
      // so L2 and R2 stay 0 on XBOX and GAMESIR.
      for (const auto& row : kButtons) EXPECT_EQ(((*reader).*row.getter)(), row.index[f] == pressed ? 1 : 0) << row.name;
    }
  }
}

TEST_F(WebotsGamepad, SticksTriggersAndHatsPerFamily) {
  busy_pad();
  for (auto family : kFamilies) {
    SCOPED_TRACE(enum_name(family));
    auto reader = make(family);
    reader->update();
    // Sticks and triggers read the same axes in all four families.
    EXPECT_EQ(reader->get_axis_left_value(), (WebotsStickValue{0.1, 0.2}));
    EXPECT_EQ(reader->get_axis_right_value(), (WebotsStickValue{0.3, 0.4}));
    EXPECT_EQ(reader->get_axis_L2_value(), 0.9);
    EXPECT_EQ(reader->get_axis_R2_value(), 0.8);
    const bool pad_read = family != WebotsJoystickType::PS4;  // PS4 has no direction-pad reading
    EXPECT_EQ(reader->get_hat_left_right_value(), pad_read ? 1 : 0);
    EXPECT_EQ(reader->get_hat_up_down_value(), pad_read ? -1 : 0);
  }
}

TEST_F(WebotsGamepad, TriggerRuleForXboxAndGamesir) {
  auto pad = backend->add_joystick({.num_axes = 6, .num_hats = 1, .num_buttons = 11});
  struct Case {
    double axis;
    int button;
  };
  // The button is 1 for any axis value above 0, even 1e-9, and 0 at 0.0 and below.
  const std::vector<Case> cases{{-1.0, 0}, {0.0, 0}, {1e-9, 1}, {0.5, 1}, {1.0, 1}};
  for (auto family : {WebotsJoystickType::XBOX, WebotsJoystickType::GAMESIR}) {
    auto reader = make(family);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << enum_name(family) << " axis " << c.axis);
      pad->axes = {{2, c.axis}, {5, c.axis}};
      reader->update();
      EXPECT_EQ(reader->get_button_L2_value(), c.button);
      EXPECT_EQ(reader->get_button_R2_value(), c.button);
      // The trigger axis is returned as read, not reduced to the button value.
      EXPECT_EQ(reader->get_axis_L2_value(), c.axis);
    }
  }
  // PS5 reads button 6 whatever axis 2 says.
  auto reader = make(WebotsJoystickType::PS5);
  pad->axes = {{2, 1.0}};
  reader->update();
  // PS5 reads L2 from button 6, which is not pressed, so the axis at 1.0 does not matter.
  EXPECT_EQ(reader->get_button_L2_value(), 0);
}

TEST_F(WebotsGamepad, NeutralValuesWhereNothingCanBeRead) {
  busy_pad();
  // A type value outside the four families reads nothing even from a busy pad.
  auto unknown = make(static_cast<WebotsJoystickType>(9));
  unknown->update();
  expect_neutral(*unknown);

  auto before_update = make(WebotsJoystickType::XBOX);
  // Before its first update a reader answers neutral, whatever the device holds.
  expect_neutral(*before_update);

  // A device with fewer controls than its family reads: the missing ones are neutral.
  backend->joysticks.clear();
  // Only the small pad is attached. It has one axis, no hats and three buttons, so XBOX indices 0
  // to 2 exist and the rest do not.
  auto small = backend->add_joystick({.num_axes = 1, .num_hats = 0, .num_buttons = 3});
  small->buttons = {{0, 1}, {1, 1}, {2, 1}};
  small->axes = {{0, 0.5}};
  auto reader = make(WebotsJoystickType::XBOX);
  reader->update();
  EXPECT_EQ(reader->get_button_cross_value(), 1);
  // Square is button 2 on XBOX, which exists and is pressed.
  EXPECT_EQ(reader->get_button_square_value(), 1);
  // Triangle is button 3 on XBOX, past the three buttons, so it reads 0.
  EXPECT_EQ(reader->get_button_triangle_value(), 0);
  EXPECT_EQ(reader->get_button_logo_value(), 0);
  // L2 on XBOX comes from axis 2, which this pad lacks.
  EXPECT_EQ(reader->get_button_L2_value(), 0);
  // The left stick needs axes 0 and 1; axis 1 is missing, so it reads {0, 0} although axis 0 holds
  // 0.5.
  EXPECT_EQ(reader->get_axis_left_value(), (WebotsStickValue{0, 0}));
  EXPECT_EQ(reader->get_hat_up_down_value(), 0);
}

TEST_F(WebotsGamepad, TypeNamesAreTheirValues) {
  // A type compares equal only to its exact upper-case name.
  EXPECT_TRUE(WebotsJoystickType::GAMESIR == "GAMESIR");
  EXPECT_FALSE(WebotsJoystickType::XBOX == "xbox");
  EXPECT_EQ(enum_from_name<WebotsJoystickType>("PS4"), WebotsJoystickType::PS4);
  EXPECT_TRUE(WebotsKeyboardType::DESKTOP == "DESKTOP");
  EXPECT_EQ(enum_name(WebotsRobotTask::IDLE), "IDLE");
  // IDLE's value is 0.
  EXPECT_EQ(enum_value(WebotsRobotTask::IDLE), 0);
}

}  // namespace
}  // namespace tarvic_core
