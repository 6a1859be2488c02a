// Face recognition on video device 0, trained from the face crops under "./face" (one folder
// per person, filled by the capture operation `generator`).
#include <iostream>

#include "tarvic_core/demo/zq_demo_webcam.hpp"

int main() {
  using namespace tarvic_core::demo;
  auto camera = make_video_capture();
  auto windows = make_highgui_windows();
  auto detector = make_cascade_detector();
  FaceWorld world{.camera = *camera, .windows = *windows, .detector = *detector, .in = std::cin, .out = std::cout};
  return face_recognition(world, "./face");
}
