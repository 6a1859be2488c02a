/*
 * Runs a reader demonstration as a program, with SIGINT setting a shared flag that ends the demo
 * loop.
 */
#include "tarvic_core/peripheral/zq_peripheral_reader_demo.hpp"

#include <csignal>

namespace tarvic_core {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Only stores the flag, which the static_assert requires to be lock-free.
extern "C" void on_interrupt(int) { g_interrupted.store(true); }

template <class Controller>
int run_as_program() {
  std::signal(SIGINT, on_interrupt);
  run_reader_demo<Controller>(g_interrupted);
  return 0;
}

}  // namespace

int gamepad_controller_main() { return run_as_program<GamePadController>(); }
int keyboard_controller_main() { return run_as_program<KeyboardController>(); }

}  // namespace tarvic_core
