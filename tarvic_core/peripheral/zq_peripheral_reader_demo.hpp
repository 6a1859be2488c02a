#pragma once
// The reader demonstrations: start a reader, print its snapshot every 0.01 s until
// interrupted, then stop it.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tarvic_core/peripheral/zq_peripheral_gamepad_controller.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard_controller.hpp"

namespace tarvic_core {

template <class Controller>
void run_reader_demo(const std::atomic<bool>& interrupted, std::shared_ptr<InputEventReader> reader = nullptr,
                     std::chrono::milliseconds period = std::chrono::milliseconds(10)) {
  Controller controller(std::move(reader));
  controller.start();
  while (!interrupted.load()) {
    peripheral_print_line(controller.read().text());
    std::this_thread::sleep_for(period);
  }
  controller.stop();
}

// Runs the demonstration of a reader as a program: SIGINT ends it; returns the status.
int gamepad_controller_main();
int keyboard_controller_main();

}  // namespace tarvic_core
