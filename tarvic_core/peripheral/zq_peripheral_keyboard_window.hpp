#pragma once
// A keyboard front end over a window's event queue (SDL2) instead of the Linux input
// device: the up and down arrows, Return and Escape, each with its value at the previous
// poll. Programs that want it build it themselves; the configuration never does.
#include "tarvic_core/peripheral/zq_peripheral_keyboard.hpp"

struct SDL_Window;

namespace tarvic_core {

class PeripheralKeyboardWindow : public PeripheralKeyboard {
 public:
  // Initialises SDL's video and opens a 1 by 1 window to receive key events.
  PeripheralKeyboardWindow();
  ~PeripheralKeyboardWindow() override;

  // Moves every key into its _last twin, then applies the queued events in order; never
  // waits. A quit event shuts SDL down and ends the process with status 0.
  FunctionResult upload() override;

  int keyboard_up = 0;
  int keyboard_down = 0;
  int keyboard_enter = 0;
  int keyboard_esc = 0;
  int keyboard_up_last = 0;
  int keyboard_down_last = 0;
  int keyboard_enter_last = 0;
  int keyboard_esc_last = 0;

 private:
  SDL_Window* window_ = nullptr;
};

}  // namespace tarvic_core
