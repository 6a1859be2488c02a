// Switches a D400-line depth camera into advanced mode, prints its control groups, changes one
// depth control and reloads all controls as JSON.
#include <iostream>
#include <thread>

#include "tarvic_core/demo/zq_demo_depth.hpp"

int main() {
  tarvic_core::demo::AdvanceModeWorld world{.out = std::cout,
                                            .sleep = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); }};
  return tarvic_core::demo::run_advance_mode(world);
}
