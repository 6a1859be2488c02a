/*
 * Implements the input backend on SDL2. SdlInputBackend starts the library in stages, opens
 * joysticks by index and reads the keyboard. SdlJoystick turns one opened SDL joystick's raw
 * readings into the interface's units: buttons 0 or 1, axes -1 to 1, and hats as signed pairs.
 * Each init call comes back as a report naming the call and its result text.
 * webots_sdl_input_backend hands every caller the same backend object.
 */
#include <SDL.h>

#include <string>

#include "tarvic_core/webots/webots_input_backend.hpp"

namespace tarvic_core {
namespace {

// 0 is SDL's success code; any other code is shown with SDL's last error text, as in "-1
// (message)".
std::string result_text(int code) {
  if (code == 0) return "0";
  return std::to_string(code) + " (" + SDL_GetError() + ")";
}

std::string power_level_text(SDL_JoystickPowerLevel level) {
  switch (level) {
    case SDL_JOYSTICK_POWER_EMPTY: return "empty";
    case SDL_JOYSTICK_POWER_LOW: return "low";
    case SDL_JOYSTICK_POWER_MEDIUM: return "medium";
    case SDL_JOYSTICK_POWER_FULL: return "full";
    case SDL_JOYSTICK_POWER_WIRED: return "wired";
    case SDL_JOYSTICK_POWER_MAX: return "max";
    default: return "unknown";
  }
}

class SdlJoystick : public WebotsJoystickDevice {
 public:
  SdlJoystick(SDL_Joystick* joystick, int index) : joystick_(joystick), index_(index) {}
  // Never closed: the reader keeps its device for the life of the process, as SDL keeps
  // it open until SDL_Quit.
  std::string description() const override { return "<Joystick " + std::to_string(index_) + ": " + get_name() + ">"; }
  void init() override {}  // SDL_JoystickOpen already made the device readable
  std::string get_name() const override {
    const char* name = SDL_JoystickName(joystick_);
    return name == nullptr ? std::string() : std::string(name);
  }
  int get_numballs() const override { return SDL_JoystickNumBalls(joystick_); }
  int get_numaxes() const override { return SDL_JoystickNumAxes(joystick_); }
  int get_numhats() const override { return SDL_JoystickNumHats(joystick_); }
  int get_numbuttons() const override { return SDL_JoystickNumButtons(joystick_); }
  std::string get_power_level() const override { return power_level_text(SDL_JoystickCurrentPowerLevel(joystick_)); }
  int get_button(int index) const override { return SDL_JoystickGetButton(joystick_, index) != 0 ? 1 : 0; }
  double get_axis(int index) const override {
    // SDL reports -32768 .. 32767; scale each side so both ends read exactly -1 and 1.
    const Sint16 raw = SDL_JoystickGetAxis(joystick_, index);
    // Raw -16384 gives exactly -0.5 while raw 16384 gives about 0.500015, so the two halves differ
    // very slightly in scale.
    return raw < 0 ? raw / 32768.0 : raw / 32767.0;
  }
  std::pair<int, int> get_ball(int index) const override {
    int dx = 0, dy = 0;
    SDL_JoystickGetBall(joystick_, index, &dx, &dy);
    return {dx, dy};
  }
  std::pair<int, int> get_hat(int index) const override {
    const Uint8 hat = SDL_JoystickGetHat(joystick_, index);
    // Right and up are tested first; a diagonal such as right-up reads (1, 1) and a centred hat
    // reads (0, 0).
    const int x = (hat & SDL_HAT_RIGHT) ? 1 : (hat & SDL_HAT_LEFT) ? -1 : 0;
    const int y = (hat & SDL_HAT_UP) ? 1 : (hat & SDL_HAT_DOWN) ? -1 : 0;
    return {x, y};
  }

 private:
  SDL_Joystick* joystick_;
  int index_;
};

class SdlInputBackend : public WebotsInputBackend {
 public:
  // The whole-library start takes the subsystems that need no display; the display comes
  // with init_display, after the readers have chosen the video driver.
  WebotsInputInitReport init() override {
    return {"SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS)", result_text(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS))};
  }
  WebotsInputInitReport init_display() override {
    return {"SDL_InitSubSystem(SDL_INIT_VIDEO)", result_text(SDL_InitSubSystem(SDL_INIT_VIDEO))};
  }
  WebotsInputInitReport init_joystick() override {
    return {"SDL_InitSubSystem(SDL_INIT_JOYSTICK)", result_text(SDL_InitSubSystem(SDL_INIT_JOYSTICK))};
  }
  std::shared_ptr<WebotsJoystickDevice> open_joystick(int index) override {
    // An index outside the count of attached joysticks and a failed open both give nullptr, which
    // the reader takes as no gamepad.
    if (index < 0 || index >= SDL_NumJoysticks()) return nullptr;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return nullptr;
    return std::make_shared<SdlJoystick>(joystick, index);
  }
  void drain_events() override {
    SDL_Event event;
    // Pumping events is what refreshes SDL's joystick and keyboard state; each event is fetched
    // and thrown away.
    while (SDL_PollEvent(&event) > 0) {
    }
  }
  std::vector<std::uint8_t> key_state() override {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // The copy is indexed by scancode, as key_code returns it; a null or empty state gives an
    // empty vector, so a reader has to check the size before indexing.
    if (state == nullptr || count <= 0) return {};
    return std::vector<std::uint8_t>(state, state + count);
  }
  std::size_t key_code(WebotsInputKey key) const override {
    switch (key) {
      // Scancodes name physical key positions, so W, A, S and D keep their places whatever the
      // keyboard layout.
      case WebotsInputKey::UP: return SDL_SCANCODE_UP;
      case WebotsInputKey::DOWN: return SDL_SCANCODE_DOWN;
      case WebotsInputKey::LEFT: return SDL_SCANCODE_LEFT;
      case WebotsInputKey::RIGHT: return SDL_SCANCODE_RIGHT;
      case WebotsInputKey::RETURN: return SDL_SCANCODE_RETURN;
      case WebotsInputKey::SPACE: return SDL_SCANCODE_SPACE;
      case WebotsInputKey::W: return SDL_SCANCODE_W;
      case WebotsInputKey::A: return SDL_SCANCODE_A;
      case WebotsInputKey::S: return SDL_SCANCODE_S;
      case WebotsInputKey::D: return SDL_SCANCODE_D;
    }
    // Reached only for a key value outside the named enumerators.
    return SDL_SCANCODE_UNKNOWN;
  }
};

}  // namespace

std::shared_ptr<WebotsInputBackend> webots_sdl_input_backend() {
  // A function-local static is built once, on the first call, even when first calls run at once,
  // and every caller gets that same shared object.
  static const std::shared_ptr<WebotsInputBackend> backend = std::make_shared<SdlInputBackend>();
  return backend;
}

}  // namespace tarvic_core
