/*
 * Reads four keys from an SDL window's event queue on each upload(), bypassing the base reader and
 * its key fields. The constructor initialises video and opens the window, logging each result and
 * going on even when a step fails.
 */
#include "tarvic_core/peripheral/zq_peripheral_keyboard_window.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

// No type is given, so the base class starts no reader.
PeripheralKeyboardWindow::PeripheralKeyboardWindow() : PeripheralKeyboard(std::nullopt) {
  int init_result = SDL_Init(SDL_INIT_VIDEO);
  Logger::instance().print_info(fmt::format("SDL_Init(SDL_INIT_VIDEO) = {}", init_result));
  // The window only has to exist to receive key events; it is never drawn.
  window_ = SDL_CreateWindow("tarvic_core keyboard", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1, 0);
  if (window_ == nullptr) {
    Logger::instance().print_error(fmt::format("SDL_CreateWindow(1x1) failed: {}", SDL_GetError()));
  }
  Logger::instance().print_info(fmt::format("SDL_CreateWindow(1x1) display init, SDL_Init = {}", init_result));
  keyboard_up = 0;
  keyboard_down = 0;
  keyboard_enter = 0;
  keyboard_esc = 0;
  keyboard_up_last = 0;
  keyboard_down_last = 0;
  keyboard_enter_last = 0;
  keyboard_esc_last = 0;
}

// The window is destroyed only while SDL video is still up, which a quit event in upload() ends.
PeripheralKeyboardWindow::~PeripheralKeyboardWindow() {
  // SDL stays initialised: only a quit event shuts it down.
  if (window_ != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_DestroyWindow(window_);
}

FunctionResult PeripheralKeyboardWindow::upload() {
  // These copies come before polling, so each _last holds the value from the end of the previous
  // upload: a key held then and released now gives 0, with _last at 1.
  keyboard_up_last = keyboard_up;
  keyboard_down_last = keyboard_down;
  keyboard_enter_last = keyboard_enter;
  keyboard_esc_last = keyboard_esc;

  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      SDL_Quit();
      process_exit(0);
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
    // Key repeats arrive as further key-down events and keep the value 1.
    const int state = event.type == SDL_KEYDOWN ? 1 : 0;
    switch (event.key.keysym.sym) {
      case SDLK_UP:
        keyboard_up = state;
        break;
      case SDLK_DOWN:
        keyboard_down = state;
        break;
      case SDLK_RETURN:
        keyboard_enter = state;
        break;
      case SDLK_ESCAPE:
        keyboard_esc = state;
        break;
      default:
        break;
    }
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
