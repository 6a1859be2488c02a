// Preview of video device 0 in the window "Capture": key s prints a marker line, key q ends.
#include <iostream>

#include "tarvic_core/demo/zq_demo_webcam.hpp"

int main() {
  using namespace tarvic_core::demo;
  auto camera = make_video_capture();
  auto windows = make_highgui_windows();
  WebcamWorld world{.camera = *camera, .windows = *windows, .out = std::cout};
  return run_read_camera(world);
}
