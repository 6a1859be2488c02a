/*
 * Prints one start-up line per init call and sets SDL_VIDEODRIVER to dummy, overwriting any value
 * already set.
 */
#include "tarvic_core/webots/webots_input_backend.hpp"

#include <cstdlib>
#include <iostream>

namespace tarvic_core {

void webots_print_init_report(const WebotsInputInitReport& report) {
  std::cout << report.call << " = " << report.result << std::endl;
}

void webots_use_dummy_video_driver() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

}  // namespace tarvic_core
