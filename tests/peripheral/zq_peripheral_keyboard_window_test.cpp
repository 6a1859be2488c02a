/*
 * Tests for PeripheralKeyboardWindow under SDL's dummy video driver. Key events are pushed
 * straight into SDL's queue, and each upload drains the queue into int fields paired with *_last
 * copies of the previous upload. Only up, down, return and escape are tracked, and the inherited
 * PeripheralKeyboard fields and reader stay unused. A queued quit event makes upload end the
 * process with status 0.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "tarvic_core/peripheral/zq_peripheral_keyboard_window.hpp"

namespace tarvic_core {
namespace {

// Builds a key event whose pressed or released state matches its type, and asserts that SDL
// accepted it into the queue.
void push_key(Uint32 type, SDL_Keycode key) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Headless: SDL's dummy video driver, events pushed into its queue.
class KeyboardWindow : public testing::Test {
 protected:
  // The dummy driver must be chosen before any window exists, so it is set once for the whole
  // suite.
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void SetUp() override {
    window_ = std::make_unique<PeripheralKeyboardWindow>();
    // Pump and flush so that events produced by window creation do not reach the first step.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  struct Keys {
    int up, up_last, down, down_last, enter, enter_last, esc, esc_last;
    bool operator==(const Keys&) const = default;
  };
  // Gathers the eight tracked values into one struct so each step compares them in a single check.
  Keys keys() const {
    const auto& w = *window_;
    return {w.keyboard_up,    w.keyboard_up_last,    w.keyboard_down, w.keyboard_down_last,
            w.keyboard_enter, w.keyboard_enter_last, w.keyboard_esc,  w.keyboard_esc_last};
  }
  std::unique_ptr<PeripheralKeyboardWindow> window_;
};

TEST_F(KeyboardWindow, KeysMoveWithHistoryAcrossUploads) {
  struct Step {
    const char* name;
    std::vector<std::pair<Uint32, SDL_Keycode>> events;
    Keys expected;
  };
  // Each *_last holds the previous upload's value: "up held" shows 1,1 and "up released" shows
  // 0,1. A press and release between polls leaves no trace, and keys other than the four tracked
  // ones change nothing.
  const std::vector<Step> steps{
      {"nothing queued", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"up pressed", {{SDL_KEYDOWN, SDLK_UP}}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"up held", {}, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"up released", {{SDL_KEYUP, SDLK_UP}}, {0, 1, 0, 0, 0, 0, 0, 0}},
      {"down pressed and released between polls", {{SDL_KEYDOWN, SDLK_DOWN}, {SDL_KEYUP, SDLK_DOWN}},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"other keys", {{SDL_KEYDOWN, SDLK_LEFT}, {SDL_KEYDOWN, SDLK_SPACE}, {SDL_KEYDOWN, SDLK_a}},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"return and escape", {{SDL_KEYDOWN, SDLK_RETURN}, {SDL_KEYDOWN, SDLK_ESCAPE}}, {0, 0, 0, 0, 1, 0, 1, 0}},
      {"no events keeps every value", {}, {0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [type, key] : step.events) push_key(type, key);
    EXPECT_EQ(window_->upload(), FunctionResult::SUCCESS);
    EXPECT_EQ(keys(), step.expected);
  }
}

TEST_F(KeyboardWindow, InheritedKeyFieldsStayAtRestAndNoReaderRuns) {
  // The window has no type and starts no reader, so the inherited key_up field never moves.
  EXPECT_EQ(window_->type, std::nullopt);
  EXPECT_EQ(window_->keyboard_controller, nullptr);
  push_key(SDL_KEYDOWN, SDLK_UP);
  window_->upload();
  EXPECT_EQ(window_->key_up.current, 0);
  EXPECT_EQ(window_->key_up.last, 0);
}

TEST_F(KeyboardWindow, QuitAfterKeysEndsTheProcessWithStatusZero) {
  // EXPECT_EXIT runs the block in a child process. The quit event queued after a key must end it
  // with status 0 during upload; reaching std::exit(3) would fail the check.
  EXPECT_EXIT(
      {
        push_key(SDL_KEYDOWN, SDLK_UP);
        push_quit();
        window_->upload();
        std::exit(3);  // not reached: upload ends the process
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarvic_core
