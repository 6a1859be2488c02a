// Shows the colour picture beside the depth picture (JET colour map) in the window "RealSense".
// Ctrl-C stops the camera's streams before the program ends.
#include <csignal>
#include <iostream>

#include "tarvic_core/demo/zq_demo_depth.hpp"

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
}

int main() {
  using namespace tarvic_core::demo;
  std::signal(SIGINT, [](int) { g_interrupted = 1; });
  auto windows = make_highgui_windows();
  DepthViewerWorld world{.windows = *windows, .out = std::cout, .interrupted = [] { return g_interrupted != 0; }};
  return run_read_depth_2(world);
}
