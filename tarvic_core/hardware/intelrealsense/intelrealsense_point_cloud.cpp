// The depth camera's textured point cloud in the window "RealSense", drawn by a software
// renderer: drag to orbit (left), pan (right) or dolly (middle), wheel to zoom; keys r p d z c s e,
// q or Esc to end.
#include <chrono>
#include <iostream>

#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

int main() {
  using namespace tarvic_core::demo;
  auto windows = make_highgui_windows();
  PointCloudWorld world{.windows = *windows, .out = std::cout, .now = [] {
                          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                        }};
  return run_point_cloud(world);
}
