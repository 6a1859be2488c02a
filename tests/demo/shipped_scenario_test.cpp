// The depth-camera programs started as the README starts them, on the synthetic scene shipped
// in config/ (the point-cloud viewer's runs are in point_cloud_window_test.cpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/temp_working_directory.hpp"
#include "tarvic_core/demo/rs2/rs2_standin.hpp"
#include "tarvic_core/demo/zq_demo_depth.hpp"
#include "x_session.hpp"

namespace tarvic_core::demo {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::TempWorkingDirectory;

// TARVIC_SOURCE_DIR and TARVIC_TEST_BINARY_DIR are compile-time definitions giving the source tree
// and the built programs.
const std::string kShippedScenario = std::string(TARVIC_SOURCE_DIR) + "/config/rs2_synthetic_scene.json";

std::string program(const std::string& name) { return std::string(TARVIC_TEST_BINARY_DIR) + "/" + name; }

struct ShippedScenario : ::testing::Test {
  TempWorkingDirectory cwd;
  // Child processes inherit the variable, so every program started here sees the shipped scene;
  // the variable is removed again when the test ends.
  ShippedScenario() { ::setenv("TARVIC_RS2_SCENARIO", kShippedScenario.c_str(), 1); }
  ~ShippedScenario() override { ::unsetenv("TARVIC_RS2_SCENARIO"); }

  // Reads up to count lines and stops early when 20 s pass without a line or the output ends, so
  // fewer lines may come back.
  static std::vector<std::string> lines(ChildProcess& child, std::size_t count) {
    std::vector<std::string> out;
    while (out.size() < count) {
      std::optional<std::string> line = child.read_line(20s);
      if (!line) break;
      out.push_back(*line);
    }
    return out;
  }
};

TEST_F(ShippedScenario, AdvancedModeToolFindsTheCameraAndReloadsItsControls) {
  ChildProcess tool({program("intelrealsense_advance_mode")});
  // Reading stops at the end of the output or after 20 s of silence, and the exit status must then
  // be 0.
  const std::vector<std::string> out = lines(tool, 100);
  EXPECT_EQ(tool.wait(20s), 0);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "Found device that supports advanced mode: Intel RealSense D435");
  EXPECT_EQ(out[1], "Advanced mode is enabled");
  EXPECT_EQ(out[2], "Depth Control: ");
  // out.end()[-2] is the next-to-last line, the heading just before the JSON text.
  EXPECT_EQ(out.end()[-2], "Controls as JSON: ");
}

TEST_F(ShippedScenario, DepthPrintoutShowsTheNearBoxAsItsBlock) {
  ChildProcess printout({program("intelrealsense_read_depth_1")});
  const std::vector<std::string> frame = lines(printout, 24);
  // The printout keeps running until it is signalled, so it is stopped once one frame of 24 lines
  // has been read.
  printout.stop(SIGTERM);
  // The only box nearer than 1 m covers columns 280 to 479 and rows 180 to 329.
  std::vector<std::string> expected(24, std::string(64, ' '));
  for (int band = 9; band <= 16; ++band) {
    expected[static_cast<std::size_t>(band)].replace(28, 20, 20, band < 16 ? 'W' : 'h');
  }
  EXPECT_EQ(frame, expected);
}

TEST_F(ShippedScenario, DepthAndColourViewerShowsBothPicturesUntilInterrupted) {
  testing_support::XvfbServer server;
  testing_support::XEnvironment environment(server);
  testing_support::XSession x(server);
  ChildProcess viewer({program("intelrealsense_read_depth_2")});
  const testing_support::XWindow window = x.wait_for_window("RealSense", 30s);
  ASSERT_NE(window, 0u);
  // The first frame set of the scene, colour beside depth, as the window should show it.
  rs2::standin::set_scenario(nlohmann::ordered_json::parse(testing_support::read_file(kShippedScenario)));
  rs2::pipeline pipeline;
  pipeline.start();
  const rs2::frameset frames = pipeline.wait_for_frames();
  pipeline.stop();
  rs2::standin::clear_scenario();
  const rs2::depth_frame depth = frames.get_depth_frame();
  const rs2::video_frame color = frames.get_color_frame();
  const cv::Mat expected = side_by_side(
      cv::Mat(color.get_height(), color.get_width(), CV_8UC3, const_cast<void*>(color.get_data())),
      depth_colormap_of(cv::Mat(depth.get_height(), depth.get_width(), CV_16UC1, const_cast<void*>(depth.get_data()))));
  ASSERT_EQ(expected.size(), cv::Size(1280, 480));
  // Screenshots are taken for up to 20 s until the exact picture appears anywhere in the window.
  EXPECT_TRUE(eventually([&] { return testing_support::find_exact(x.screenshot(window), expected).x >= 0; }, 20s));
  EXPECT_EQ(viewer.stop(SIGINT), 130);
}

}  // namespace
}  // namespace tarvic_core::demo
