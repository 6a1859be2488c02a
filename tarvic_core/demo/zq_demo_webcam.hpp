#pragma once
// The webcam programs: the preview ("Capture") and the live face boxes ("image") on video
// device 0, and face capture and recognition with an Eigenface recognizer over "./face".
#include <chrono>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "tarvic_core/demo/zq_demo_seams.hpp"

namespace tarvic_core::demo {

struct WebcamWorld {
  VideoSource& camera;
  WindowSystem& windows;
  std::ostream& out;
  FaceDetector* detector = nullptr;  // the face-box program's
};

// Status 1 when video device 0 cannot be opened (or the face cascade cannot be loaded).
int run_read_camera(WebcamWorld& world);
int run_capture_head(WebcamWorld& world);

struct FaceWorld {
  VideoSource& camera;
  WindowSystem& windows;
  FaceDetector& detector;
  std::istream& in;
  std::ostream& out;
  // How long reads may fail in a row before the program gives up.
  std::chrono::milliseconds read_give_up{2000};
  // Pause after a failed read, so a dead camera is not polled in a tight loop.
  std::chrono::milliseconds read_retry_pause{10};
};

struct TrainingSet {
  std::vector<cv::Mat> images;  // grey, all of one size
  std::vector<int> labels;
  std::vector<std::string> names;
  std::string error;  // why the set could not be read; empty on success
  std::vector<std::string> skipped;  // a line for each entry left out
};

// Every folder of `data` is a person (numbered in listing order from 0); every file in it a picture.
// Only what lies inside the data folder is read: links (to a person folder or a picture) and
// entries of a person folder that are not regular files (FIFOs, devices, folders) are skipped,
// each with a line, and never opened.
TrainingSet load_images(const std::filesystem::path& data);

// Why `name` cannot be a person folder directly under the data folder, or empty.
std::string refused_name_reason(const std::string& name);

// Capture: asks for a name, then writes a 92 x 112 crop of every face seen into data/name,
// numbered from 1.png, until key q. Status 1 with a line naming the cause when it cannot start
// or the camera stops delivering.
int generator(FaceWorld& world, const std::filesystem::path& data);
// Recognition: trains on `data`, then boxes and names every face seen, until key q.
int face_recognition(FaceWorld& world, const std::filesystem::path& data);

}  // namespace tarvic_core::demo
