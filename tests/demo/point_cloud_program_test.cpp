/*
 * Runs the point-cloud viewer program against scripted windows and a scripted RealSense back end.
 * rs2::standin takes a scenario of devices and frames and records the calls made on it.
 * ScriptedWindows feeds key codes, mouse events and visibility answers, and records each window
 * call. Each test sets a scenario, runs run_point_cloud, and checks the exit status, the printed
 * output, the window titles and images, and the recorded back-end calls. A temporary working
 * directory catches the out.png and out.ply files written on save and export.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scripted_world.hpp"
#include "support/temp_working_directory.hpp"
#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

namespace tarvic_core::demo {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::ScriptedWindows;
using testing_support::TempWorkingDirectory;

// Leaving out the RGB Camera sensor gives a device the program refuses.
Json camera(bool colour = true) {
  return {{"name", "Intel RealSense D435"},
          {"product_id", "0B07"},
          {"sensors", colour ? Json{"Stereo Module", "RGB Camera"} : Json{"Stereo Module"}}};
}

// One frame description: a background value of 1.5 and one 200 × 150 box at depth 0.8.
const Json kScene = {{"background", 1.5}, {"boxes", {{{"x", 200}, {"y", 150}, {"w", 200}, {"h", 150}, {"depth", 0.8}}}}};

struct ViewerProgram : ::testing::Test {
  TempWorkingDirectory cwd;
  ScriptedWindows windows;
  std::ostringstream out;
  int clock_calls = 0;
  // Each drawing takes 30 ms.
  PointCloudWorld world{.windows = windows, .out = out, .now = [this] {
                          const int n = clock_calls++;
                          // Calls 0 and 1 return 0 and 0.03, and calls 2 and 3 return 1.0 and
                          // 1.03. Each pair of reads is therefore 30 ms apart, and every title
                          // reads 33FPS (30.00ms).
                          return (n / 2) * 1.0 + (n % 2) * 0.03;
                        }};
  // The scenario is global to the back end, so it is cleared after each test.
  ~ViewerProgram() override { rs2::standin::clear_scenario(); }
  std::vector<std::string> titles() const {
    std::vector<std::string> t;
    for (const auto& c : windows.of("title")) t.push_back(c.text);
    return t;
  }
};

TEST_F(ViewerProgram, KeysDecimateSaveExportPauseAndEscEnds) {
  rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {kScene}}, {"repeat", true}});
  // -1 means no key. d is pressed three times, then s, e, p, R and Esc, one key per pass, giving
  // ten passes and ten titles.
  windows.keys = {-1, 100, 100, 100, 115, 101, 112, -1, 82, 27};
  EXPECT_EQ(run_point_cloud(world), 0);
  EXPECT_EQ(out.str(), "");
  ASSERT_GE(windows.calls.size(), 3u);
  EXPECT_EQ(windows.calls[0].call, "named_window");
  EXPECT_EQ(windows.calls[1].text, "640x480");
  EXPECT_EQ(windows.calls[2].call, "mouse_callback");
  EXPECT_EQ(windows.calls[2].window, "RealSense");
  const auto t = titles();
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(t[0], "RealSense (320x240) 33FPS (30.00ms) ");
  // A title shows the frame processed before that pass's key. The decimation magnitude starts at
  // 2, and each d moves it 2 → 4 → 1 → 2, giving 320x240, 160x120, 640x480 and then 320x240 again.
  EXPECT_EQ(t[2], "RealSense (160x120) 33FPS (30.00ms) ");
  EXPECT_EQ(t[3], "RealSense (640x480) 33FPS (30.00ms) ");
  EXPECT_EQ(t[4], "RealSense (320x240) 33FPS (30.00ms) ");
  EXPECT_EQ(t[7], "RealSense (320x240) 33FPS (30.00ms) PAUSED");
  EXPECT_EQ(windows.of("show")[0].image.size(), cv::Size(640, 480));
  const std::vector<std::string> calls = rs2::standin::calls();
  std::vector<std::string> magnitudes;
  for (const auto& c : calls) {
    if (c.starts_with("decimation_filter")) magnitudes.push_back(c.substr(c.size() - 1));
  }
  EXPECT_EQ(magnitudes, (std::vector<std::string>{"2", "4", "1", "2"}));
  EXPECT_EQ(calls.back(), "pipeline.stop");
  EXPECT_TRUE(std::filesystem::exists("out.png"));
  const std::string ply = testing_support::read_file("out.ply");
  EXPECT_TRUE(ply.starts_with("ply\nformat ascii 1.0\n"));
  // 76800 = 320 × 240 vertices, because the export ran at magnitude 2.
  EXPECT_NE(ply.find("element vertex 76800\n"), std::string::npos);
}

TEST_F(ViewerProgram, PausedPassesWaitForNoFrames) {
  rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {kScene}}});
  // p pauses on the first pass, so the later passes redraw the single frame the scenario holds,
  // and q then ends with status 0.
  windows.keys = {112, -1, -1, 113};
  EXPECT_EQ(run_point_cloud(world), 0);
  EXPECT_EQ(windows.of("show").size(), 4u);
  // Not paused, the second pass would find no frame and fail.
  windows = ScriptedWindows();
  windows.keys = {-1, 113};
  rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {kScene}}});
  EXPECT_EQ(run_point_cloud(world), 1);
  // The frame wait timed out and the status is 1, yet the pipeline is still stopped.
  EXPECT_EQ(out.str(), "Frame didn't arrive within 15000\n");
  EXPECT_EQ(rs2::standin::calls().back(), "pipeline.stop");
}

TEST_F(ViewerProgram, ClosedWindowEndsLikeQWhetherGoneOrOnlyHidden) {
  struct Case {
    const char* what;
    int close_after, hide_after;
    double visible;
    std::size_t shows;  // passes drawn before the end (five: the script ran out and q ended it)
    std::size_t resizes = 1;
  };
  // close_after and hide_after count waits, with -1 meaning never. visible is the back end's
  // visibility answer: -1 means unknown, and 0 means closed from the start, which ends before any
  // show or resize.
  const Case cases[] = {
      {"window gone", 2, -1, 1.0, 2},
      {"window hidden by the back end", -1, 3, 1.0, 3},
      {"back end that cannot tell visibility", -1, -1, -1.0, 5},
      {"window closed while it was being made", -1, -1, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {kScene}}, {"repeat", true}});
    windows = ScriptedWindows();
    windows.keys = {-1, -1, -1, -1};  // then q
    windows.close_after_waits = c.close_after;
    windows.hide_after_waits = c.hide_after;
    windows.visible_value = c.visible;
    // Every way the window goes away ends like q, with status 0 and a stopped pipeline.
    EXPECT_EQ(run_point_cloud(world), 0) << c.what;
    EXPECT_EQ(windows.of("show").size(), c.shows) << c.what;
    EXPECT_EQ(windows.of("resize").size(), c.resizes) << c.what;
    EXPECT_EQ(rs2::standin::calls().back(), "pipeline.stop") << c.what;
  }
}

TEST_F(ViewerProgram, FrameSetMissingAFrameIsSkipped) {
  rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {{{"missing", "color"}}, kScene}}});
  windows.keys = {-1, 113};
  EXPECT_EQ(run_point_cloud(world), 0);
  const auto t = titles();
  ASSERT_EQ(t.size(), 2u);
  // The frame set without colour is skipped. The first title therefore keeps the full 640x480
  // size, and the second pass processes kScene at magnitude 2.
  EXPECT_EQ(t[0], "RealSense (640x480) 33FPS (30.00ms) ");  // nothing processed yet
  EXPECT_EQ(t[1], "RealSense (320x240) 33FPS (30.00ms) ");
}

TEST_F(ViewerProgram, HeldButtonDrawsThePivotMarker) {
  rs2::standin::set_scenario({{"devices", {camera()}}, {"frames", {kScene}}, {"repeat", true}});
  windows.keys = {-1, -1, 113};
  // The button goes down during a wait between drawings, and the drawings that follow while it is
  // held carry the pivot marker.
  windows.during_wait = [this](int n) {
    if (n == 1) windows.mouse(kEventLButtonDown, 10, 10, 0);
  };
  EXPECT_EQ(run_point_cloud(world), 0);
  const auto shown = windows.of("show");
  ASSERT_EQ(shown.size(), 3u);
  // With repeat on, the same frame renders identically until the press.
  EXPECT_EQ(cv::norm(shown[0].image, shown[1].image, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(shown[1].image, shown[2].image, cv::NORM_INF), 0.0);
}

TEST_F(ViewerProgram, CameraWithoutColourOrNoCameraEndsWithStatusOne) {
  rs2::standin::set_scenario({{"devices", {camera(false)}}});
  EXPECT_EQ(run_point_cloud(world), 1);
  EXPECT_EQ(out.str(), "The demo requires Depth camera with Color sensor\n");
  // A camera without colour is rejected before any window or pipeline call.
  EXPECT_TRUE(windows.calls.empty());
  EXPECT_TRUE(rs2::standin::calls().empty());
  out.str("");
  rs2::standin::clear_scenario();
  EXPECT_EQ(run_point_cloud(world), 1);
  EXPECT_EQ(out.str(), "No device connected\n");
}

}  // namespace
}  // namespace tarvic_core::demo
