// Shows the colour picture beside the depth picture (JET colour map) in the window "RealSense".
#include <iostream>

#include "tarvic_core/demo/zq_demo_depth.hpp"

int main() {
  using namespace tarvic_core::demo;
  auto windows = make_highgui_windows();
  DepthViewerWorld world{.windows = *windows, .out = std::cout};
  return run_read_depth_2(world);
}
