// The readers on the real SDL2 backend, headless: the dummy video driver and SDL's virtual
// joystick as joystick 0.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "tarvic_core/webots/webots_joystick.hpp"
#include "tarvic_core/webots/webots_keyboard.hpp"
#include "webots/webots_robot_fixture.hpp"

namespace tarvic_core {
namespace {

using testing_support::printed_lines;

class WebotsSdl : public testing::Test {
 protected:
  // Cleared first, so each test sees whether the reader sets the video driver itself.
  void SetUp() override { unsetenv("SDL_VIDEODRIVER"); }
  // Shuts SDL down after each test, so the next one starts with the library uninitialised.
  void TearDown() override { SDL_Quit(); }
};

TEST_F(WebotsSdl, KeyboardStartsTheLibraryAndTakesSnapshots) {
  std::unique_ptr<WebotsKeyboard> keyboard;
  auto lines = printed_lines([&] {
    keyboard = std::make_unique<WebotsKeyboard>(
        WebotsKeyboardArgs{.flag_enable = true, .keyboard_type = WebotsKeyboardType::DESKTOP});
  });
  // The keyboard's construction starts the timer and event subsystems, then video, and prints each
  // call with its return code.
  EXPECT_EQ(lines, (std::vector<std::string>{"SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) = 0",
                                             "SDL_InitSubSystem(SDL_INIT_VIDEO) = 0"}));
  EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  keyboard->update();
  ASSERT_TRUE(keyboard->keys.has_value());
  // Each snapshot has one entry per SDL scancode.
  EXPECT_EQ(keyboard->keys->size(), static_cast<std::size_t>(SDL_NUM_SCANCODES));
  // Nothing is pressed under the headless dummy driver, so the up key reads 0.
  EXPECT_EQ(keyboard->get_key_up_value(), 0);
}

TEST_F(WebotsSdl, GamepadReadsTheVirtualJoystick) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  // The reader opens joystick 0, so a real device would be read instead of the virtual one.
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached; the virtual one would not be joystick 0";
  // Attaches a game-controller-type virtual joystick with 6 axes, 11 buttons and 1 hat, matching
  // the counts checked below.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 11, 1);
  ASSERT_EQ(index, 0) << SDL_GetError();
  SDL_Joystick* device = SDL_JoystickOpen(index);
  ASSERT_NE(device, nullptr) << SDL_GetError();

  std::unique_ptr<WebotsJoystick> reader;
  auto lines = printed_lines([&] {
    reader = std::make_unique<WebotsJoystick>(
        WebotsJoystickArgs{.flag_enable = true, .joystick_type = WebotsJoystickType::XBOX});
  });
  // Only fixed labels and values the reader itself stored are compared, since the device name and
  // power level come from SDL.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) = 0");
  EXPECT_EQ(lines[1], "SDL_InitSubSystem(SDL_INIT_VIDEO) = 0");
  EXPECT_EQ(lines[2], "SDL_InitSubSystem(SDL_INIT_JOYSTICK) = 0");
  EXPECT_EQ(lines[3], "joystick = ");
  EXPECT_EQ(lines[5], "self.name = ");
  EXPECT_EQ(lines[6], " " + reader->name);
  EXPECT_EQ(lines[16], " " + *reader->power_level);
  EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
  EXPECT_EQ(reader->num_of_buttons, 11);
  EXPECT_EQ(reader->num_of_axes, 6);
  EXPECT_EQ(reader->num_of_hats, 1);
  EXPECT_EQ(reader->num_of_balls, 0);

  // The virtual state is set before update, which takes the snapshot that the getters answer from.
  ASSERT_EQ(SDL_JoystickSetVirtualButton(device, 3, SDL_PRESSED), 0) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(device, 2, SDL_JOYSTICK_AXIS_MAX), 0) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(device, 5, SDL_JOYSTICK_AXIS_MIN), 0) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualHat(device, 0, SDL_HAT_UP), 0) << SDL_GetError();
  reader->update();
  EXPECT_EQ(reader->buttons_value.size(), 11u);
  EXPECT_EQ(reader->get_button_triangle_value(), 1);  // button 3 on XBOX
  EXPECT_EQ(reader->get_button_square_value(), 0);
  // Axis 2 at its maximum reads 1.0 as the L2 trigger; axis 5 at its minimum reads -1.0 as R2.
  EXPECT_EQ(reader->get_axis_L2_value(), 1.0);
  EXPECT_EQ(reader->get_axis_R2_value(), -1.0);
  // On XBOX the L2 and R2 buttons follow their trigger axes: 1.0 gives 1 and -1.0 gives 0.
  EXPECT_EQ(reader->get_button_L2_value(), 1);
  EXPECT_EQ(reader->get_button_R2_value(), 0);
  // SDL_HAT_UP reads as up/down 1 and left/right 0.
  EXPECT_EQ(reader->get_hat_up_down_value(), 1);
  EXPECT_EQ(reader->get_hat_left_right_value(), 0);

  SDL_JoystickClose(device);
  // Detaching removes the virtual device, so later tests find no joystick.
  SDL_JoystickDetachVirtual(index);
}

TEST_F(WebotsSdl, NoJoystickGivesARobotWithTheGamepadDisabled) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
  // Stops the joystick subsystem again after the count check, so the robot's reader starts it
  // itself.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  auto world = std::make_shared<webots_controller::World>();
  webots_controller::World::make_current(world);
  std::unique_ptr<WebotsRobot> robot;
  // The robot's construction builds its keyboard and gamepad readers and prints their start-up
  // lines.
  auto lines = printed_lines([&] { robot = std::make_unique<WebotsRobot>(2); });
  ASSERT_EQ(lines.size(), 4u);
  // With no device found, the last start-up line says so.
  EXPECT_EQ(lines[3], "No gamepad found, gamepad input disabled.");
  // The robot's gamepad reader turns itself off when it finds no device.
  EXPECT_FALSE(robot->joystick.flag_enable);
  robot->before_control_loop();
  // Captures the loop's output only to keep it quiet; both update steps must still succeed with
  // the gamepad off.
  printed_lines([&] {
    EXPECT_EQ(robot->control_loop_update_keyboard_state(), FunctionResult::SUCCESS);
    EXPECT_EQ(robot->control_loop_update_joystick_state(), FunctionResult::SUCCESS);
  });
  // Clears the current world so later tests do not find this one.
  webots_controller::World::make_current(nullptr);
}

}  // namespace
}  // namespace tarvic_core
