#pragma once
// The depth-camera console and viewer programs: the advanced-mode tool, the depth coverage
// printout and the depth-and-colour viewer, on the camera SDK's calls (rs2).
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tarvic_core/demo/zq_demo_seams.hpp"

namespace tarvic_core::rs2 {
class device;
}

namespace tarvic_core::demo {

// The accepted D400-line product ids.
extern const std::vector<std::string> DS5_product_ids;

struct AdvanceModeWorld {
  std::ostream& out;
  // The wait after switching advanced mode on (5 s).
  std::function<void(std::chrono::seconds)> sleep;
};

// The first connected device whose product id is in DS5_product_ids (printing its name when it
// has one); throws rs2::error "No D400 product line device that supports advanced mode was found".
rs2::device find_device_that_supports_advanced_mode(std::ostream& out);

// Switches advanced mode on, prints the control groups, changes scoreThreshA and reloads the
// controls as JSON. A failure prints its message; status 1 then.
int run_advance_mode(AdvanceModeWorld& world);

// The JSON text written back: the object's entries in their order, with the project's writer.
std::string json_string_of(const std::string& serialized_string);

// The character for `count` of 200 pixels nearer than 1 m: " .:nhBXWW"[count / 25].
char coverage_char(int count);

// Prints each depth frame as 24 lines of 64 characters until the camera fails (status 1 then,
// after the failure's message).
int run_read_depth_1(std::ostream& out);

struct DepthViewerWorld {
  WindowSystem& windows;
  std::ostream& out;
  // True once the user interrupted the program (Ctrl-C): the pipeline is stopped, status 130.
  std::function<bool()> interrupted = [] { return false; };
};

// The 8-bit JET picture of a 16-bit depth image (scale 0.03).
cv::Mat depth_colormap_of(const cv::Mat& depth_image);
// The colour picture (scaled to the depth picture's size when their shapes differ, INTER_AREA)
// on the left, the depth colour map on the right.
cv::Mat side_by_side(const cv::Mat& color_image, const cv::Mat& depth_colormap);

// Shows colour beside depth in "RealSense" until the camera or the window fails or the user
// interrupts; the pipeline is stopped first. Status 1 after the failure's message, or without a
// colour sensor; 130 on an interruption.
int run_read_depth_2(DepthViewerWorld& world);

}  // namespace tarvic_core::demo
