// Live face boxes on video device 0 in the window "image": key q ends.
#include <iostream>

#include "tarvic_core/demo/zq_demo_webcam.hpp"

int main() {
  using namespace tarvic_core::demo;
  auto camera = make_video_capture();
  auto windows = make_highgui_windows();
  auto detector = make_cascade_detector();
  WebcamWorld world{.camera = *camera, .windows = *windows, .out = std::cout, .detector = detector.get()};
  return run_capture_head(world);
}
