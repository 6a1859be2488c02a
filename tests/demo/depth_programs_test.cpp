#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "scripted_world.hpp"
#include "tarvic_core/demo/rs2/rs2_standin.hpp"
#include "tarvic_core/demo/zq_demo_depth.hpp"

namespace tarvic_core::demo {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::ScriptedWindows;

// The only line printed when no suitable camera is found; every such run exits with 1.
const std::string kNoD400 = "No D400 product line device that supports advanced mode was found\n";

// A D435 description. Keys in `extra` overwrite the defaults through update, so one test can
// change a single property.
Json d435(Json extra = Json::object()) {
  Json d = {{"name", "Intel RealSense D435"}, {"product_id", "0B07"}, {"product_line", "D400"},
            {"sensors", {"Stereo Module", "RGB Camera"}}};
  d.update(extra);
  return d;
}

// The injected sleep records each requested wait instead of waiting, so a five-second retry costs
// nothing.
struct AdvanceMode : ::testing::Test {
  std::ostringstream out;
  std::vector<std::chrono::seconds> sleeps;
  AdvanceModeWorld world{.out = out, .sleep = [this](std::chrono::seconds s) { sleeps.push_back(s); }};
  ~AdvanceMode() override { rs2::standin::clear_scenario(); }
};

// First with no devices at all, then with only unusable ones. A lower-case "0b07" is not accepted,
// so the id match is case-sensitive, and 0B99 is another product. A device without an id is
// skipped too.
TEST_F(AdvanceMode, NoMatchingCameraPrintsOnlyTheNotFoundLine) {
  rs2::standin::clear_scenario();
  EXPECT_EQ(run_advance_mode(world), 1);
  EXPECT_EQ(out.str(), kNoD400);
  // Empties the stream so the second run's text is compared on its own.
  out.str("");
  rs2::standin::set_scenario({{"devices", {d435({{"product_id", "0b07"}}), d435({{"product_id", "0B99"}}),
                                           Json{{"name", "no id"}}}}});
  EXPECT_EQ(run_advance_mode(world), 1);
  EXPECT_EQ(out.str(), kNoD400);
}

// The first device has the wrong id and is passed over. The second is disabled, gets switched on,
// and is found again by name after one five-second sleep. Its score range of 0..1023 gives a
// written value of 1023/2 = 511 (integer halving).
TEST_F(AdvanceMode, CameraThatReturnsAfterTheSwitchIsConfiguredAndReloaded) {
  rs2::standin::set_scenario(
      {{"devices",
        {d435({{"product_id", "0B99"}, {"name", "other"}}),
         d435({{"depth_control", {{"min", 0}, {"max", 1023}, {"score", 3}}},
               {"controls_json", R"({"param-b": "it's \"q\"", "param-a": 1, "nested": {"x": [1, 2]}})"}}),
         d435({{"name", "second D435"}})}}});
  EXPECT_EQ(run_advance_mode(world), 0);
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with(
      "Found device that supports advanced mode: Intel RealSense D435\nAdvanced mode is disabled\n"
      "Trying to enable advanced mode...\nSleeping for 5 seconds...\n"
      "Found device that supports advanced mode: Intel RealSense D435\nAdvanced mode is enabled\n"
      "Depth Control: \n plusIncrement: 10, minusDecrement: 10, deepSeaMedianThreshold: 500, scoreThreshA: 3,"))
      << text;
  // After the current values, the program prints the minimum values. Here scoreThreshA's minimum
  // comes from the scenario's min of 0.
  EXPECT_NE(text.find("\nCensus: \n uDiameter: 9, vDiameter: 9\n"), std::string::npos);
  EXPECT_NE(text.find("\nDepth Control Min Values: \n  plusIncrement: 10, minusDecrement: 10, deepSeaMedianThreshold: 500, scoreThreshA: 0,"), std::string::npos);
  EXPECT_NE(text.find("\nAfter Setting new value, Depth Control: \n plusIncrement: 10, minusDecrement: 10, deepSeaMedianThreshold: 500, scoreThreshA: 511,"), std::string::npos);
  // The controls JSON is printed and loaded as the camera gave it, with key order, nesting and
  // escaped quotes kept.
  EXPECT_TRUE(text.ends_with("Controls as JSON: \n {\"param-b\": \"it's \\\"q\\\"\", \"param-a\": 1, \"nested\": {\"x\": [1, 2]}}\n"));
  EXPECT_EQ(sleeps, std::vector<std::chrono::seconds>{std::chrono::seconds(5)});
  EXPECT_EQ(rs2::standin::calls(),
            (std::vector<std::string>{"toggle_advanced_mode true", "set_depth_control scoreThreshA 511",
                                      R"(load_json {"param-b": "it's \"q\"", "param-a": 1, "nested": {"x": [1, 2]}})"}));
}

// Already enabled, so there is no switch, no sleep and no "Trying" line. A range of 100..200 gives
// (200 - 100) / 2 = 50.
TEST_F(AdvanceMode, HalfTheRangeWidthIsWrittenAndAnEnabledCameraSkipsTheSwitch) {
  rs2::standin::set_scenario({{"devices", {d435({{"advanced_mode", true}, {"depth_control", {{"min", 100}, {"max", 200}}}})}}});
  EXPECT_EQ(run_advance_mode(world), 0);
  EXPECT_EQ(out.str().find("Trying"), std::string::npos);
  EXPECT_TRUE(out.str().starts_with("Found device that supports advanced mode: Intel RealSense D435\nAdvanced mode is enabled\nDepth Control: \n"));
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(rs2::standin::calls().at(0), "set_depth_control scoreThreshA 50");
}

// A camera with no name is still used, but the "Found device" line is left out.
TEST_F(AdvanceMode, NamelessCameraIsUsedWithoutTheFoundLine) {
  Json nameless = d435({{"advanced_mode", true}});
  nameless.erase("name");
  rs2::standin::set_scenario({{"devices", {nameless}}});
  EXPECT_EQ(run_advance_mode(world), 0);
  EXPECT_TRUE(out.str().starts_with("Advanced mode is enabled\n"));
}

// The camera vanishes after the switch, so the second search fails with the not-found line and
// exit code 1.
TEST_F(AdvanceMode, CameraThatDoesNotComeBackEndsWithTheNotFoundLine) {
  rs2::standin::set_scenario({{"devices", {d435({{"after_toggle", "gone"}})}}});
  EXPECT_EQ(run_advance_mode(world), 1);
  EXPECT_TRUE(out.str().ends_with("Sleeping for 5 seconds...\n" + kNoD400));
}

// A camera that stays disabled is switched and waited for again and again. The third sleep throws
// to end the loop; its message is printed and the run exits with 1 after exactly three switch
// requests.
TEST_F(AdvanceMode, CameraThatStaysDisabledIsAskedAgainEveryFiveSeconds) {
  rs2::standin::set_scenario({{"devices", {d435({{"after_toggle", "disabled"}})}}});
  world.sleep = [this](std::chrono::seconds s) {
    sleeps.push_back(s);
    if (sleeps.size() == 3) throw std::runtime_error("interrupted");
  };
  EXPECT_EQ(run_advance_mode(world), 1);
  EXPECT_EQ(rs2::standin::calls(), std::vector<std::string>(3, "toggle_advanced_mode true"));
  EXPECT_TRUE(out.str().ends_with("Sleeping for 5 seconds...\ninterrupted\n"));
}

// An empty controls object is printed and reported, nothing is passed to load_json, and the run
// counts as a failure.
TEST_F(AdvanceMode, EmptyControlsObjectLoadsNothing) {
  rs2::standin::set_scenario({{"devices", {d435({{"advanced_mode", true}, {"controls_json", "{}"}})}}});
  EXPECT_EQ(run_advance_mode(world), 1);
  EXPECT_TRUE(out.str().ends_with("Controls as JSON: \n {}\nThe camera's controls as JSON hold no entry\n"));
  EXPECT_EQ(rs2::standin::loaded_json(), "");
}

// One character for every 25 near pixels in a cell: 0–24 blank, 25–49 '.', 50 ':', 75 'n', 100
// 'h', 125 'B', 150–174 'X'. From 175 on it is 'W', and 200, a full cell, stays 'W'.
TEST(DepthCoverage, RampTable) {
  const std::vector<std::pair<int, char>> table{{0, ' '},  {24, ' '},  {25, '.'},  {49, '.'},  {50, ':'},
                                                {75, 'n'}, {100, 'h'}, {125, 'B'}, {150, 'X'}, {174, 'X'},
                                                {175, 'W'}, {199, 'W'}, {200, 'W'}};
  for (const auto& [count, ch] : table) EXPECT_EQ(coverage_char(count), ch) << count;
}

TEST(DepthCoverage, FramePrintsTwentyFourLinesOfBlocksNearerThanOneMetre) {
  rs2::standin::set_scenario(
      {{"devices", {d435()}},
       {"frames",
        {{{"background", 0.0},
          {"boxes",
           {{{"x", 0}, {"y", 0}, {"w", 10}, {"h", 20}, {"depth", 0.999}},
            {{"x", 10}, {"y", 0}, {"w", 10}, {"h", 20}, {"depth", 1.0}},
            {{"x", 9}, {"y", 460}, {"w", 2}, {"h", 20}, {"depth", 0.5}},
            {{"x", 630}, {"y", 20}, {"w", 10}, {"h", 3}, {"depth", 0.4}}}}},
         {{"missing", "depth"}}}}});
  std::ostringstream out;
  EXPECT_EQ(run_read_depth_1(out), 1);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 25u);
  // Every map line is padded to the full 64 columns, spaces included.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)].size(), 64u);
  EXPECT_EQ(lines[0], "W" + std::string(63, ' '));
  EXPECT_EQ(lines[1], std::string(63, ' ') + ".");
  EXPECT_EQ(lines[23], std::string(64, ' '));  // 20 pixels in column 9, 20 in column 10: under 25 each
  EXPECT_EQ(lines[24], "Frame didn't arrive within 15000");
  rs2::standin::clear_scenario();
}

// With no device, the library's own error text is printed as it is.
TEST(DepthCoverage, NoCameraPrintsTheLibraryFailure) {
  rs2::standin::clear_scenario();
  std::ostringstream out;
  EXPECT_EQ(run_read_depth_1(out), 1);
  EXPECT_EQ(out.str(), "No device connected\n");
}

// Depth is scaled by 0.03 and rounded: 8483 gives 254.49, which is 254, and 8484 gives 254.52,
// which is 255. 60000 saturates at 255. The result must match OpenCV's JET map of those grey
// values exactly.
TEST(DepthViewer, ColourMapScalesByThreeHundredthsAndSaturates) {
  cv::Mat depth = (cv::Mat_<std::uint16_t>(1, 4) << 0, 8483, 8484, 60000);
  const cv::Mat map = depth_colormap_of(depth);
  cv::Mat expected_gray = (cv::Mat_<std::uint8_t>(1, 4) << 0, 254, 255, 255), expected;
  cv::applyColorMap(expected_gray, expected, cv::COLORMAP_JET);
  EXPECT_EQ(cv::norm(map, expected, cv::NORM_INF), 0.0);
}

// Equal shapes are joined as they are, colour on the left and depth on the right (pixel (479,640)
// is depth). A 960x540 colour image is first shrunk to 640x480 with area interpolation.
TEST(DepthViewer, SideBySideJoinsAndScalesOnlyWhenShapesDiffer) {
  const cv::Mat depth_map(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat same(480, 640, CV_8UC3, cv::Scalar(7, 8, 9));
  cv::Mat joined = side_by_side(same, depth_map);
  EXPECT_EQ(joined.size(), cv::Size(1280, 480));
  EXPECT_EQ(joined.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 8, 9));
  EXPECT_EQ(joined.at<cv::Vec3b>(479, 640), cv::Vec3b(1, 2, 3));
  cv::Mat large(540, 960, CV_8UC3, cv::Scalar(0, 0, 0));
  large(cv::Rect(0, 0, 480, 540)).setTo(cv::Scalar(90, 90, 90));
  joined = side_by_side(large, depth_map);
  EXPECT_EQ(joined.size(), cv::Size(1280, 480));
  cv::Mat expected;
  cv::resize(large, expected, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(joined(cv::Rect(0, 0, 640, 480)), expected, cv::NORM_INF), 0.0);
}

struct ViewerRun : ::testing::Test {
  ScriptedWindows windows;
  std::ostringstream out;
  DepthViewerWorld world{.windows = windows, .out = out};
  ~ViewerRun() override { rs2::standin::clear_scenario(); }
};

// The first frame set is shown. The second lacks colour and is skipped without a window call. The
// third is shown. Then the scenario runs out, which prints the timeout and stops the pipeline.
// That makes one named_window, one show and one 1 ms key wait per shown frame.
TEST_F(ViewerRun, FrameSetsWithoutAFrameAreSkippedAndTheFailureStopsThePipeline) {
  rs2::standin::set_scenario({{"devices", {d435()}},
                              {"frames", {{{"background", 0.5}}, {{"missing", "color"}}, {{"background", 1.0}}}}});
  EXPECT_EQ(run_read_depth_2(world), 1);
  const auto shown = windows.of("show");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].window, "RealSense");
  EXPECT_EQ(shown[0].image.size(), cv::Size(1280, 480));
  EXPECT_EQ(windows.of("named_window").size(), 2u);
  EXPECT_EQ(windows.wait_delays, (std::vector<int>{1, 1}));
  EXPECT_EQ(out.str(), "Frame didn't arrive within 15000\n");
  EXPECT_EQ(rs2::standin::calls(), (std::vector<std::string>{"enable_stream depth 640x480 z16 30",
                                                             "enable_stream color 640x480 bgr8 30", "pipeline.start",
                                                             "pipeline.stop"}));
}

// With repeat on, frames never run out. The interrupt check turns true on its fourth call, after
// three shows; the run exits with 130, prints nothing, and stops the pipeline as its last library
// call.
TEST_F(ViewerRun, InterruptionStopsThePipelineFirst) {
  rs2::standin::set_scenario({{"devices", {d435()}}, {"frames", {{{"background", 0.5}}}}, {"repeat", true}});
  int checks = 0;
  world.interrupted = [&] { return ++checks > 3; };
  EXPECT_EQ(run_read_depth_2(world), 130);
  EXPECT_EQ(windows.of("show").size(), 3u);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(rs2::standin::calls().back(), "pipeline.stop");
}

// An L500 camera asks for a 960x540 colour stream, and its frames are scaled so the joined image
// is still 1280x480.
TEST_F(ViewerRun, L500ColourIsLargerAndScaledDown) {
  rs2::standin::set_scenario({{"devices", {d435({{"product_line", "L500"}})}},
                              {"color", {{"width", 960}, {"height", 540}}},
                              {"frames", {{{"background", 0.5}}}}});
  EXPECT_EQ(run_read_depth_2(world), 1);
  EXPECT_EQ(rs2::standin::calls().at(1), "enable_stream color 960x540 bgr8 30");
  ASSERT_EQ(windows.of("show").size(), 1u);
  EXPECT_EQ(windows.of("show")[0].image.size(), cv::Size(1280, 480));
}

// "RGB camera" with a lower-case c does not count as a colour sensor, so the sensor name is
// compared exactly. The run ends before any stream or window call.
TEST_F(ViewerRun, NoColourSensorEndsBeforeAnyStream) {
  rs2::standin::set_scenario({{"devices", {d435({{"sensors", {"Stereo Module", "RGB camera"}}})}}});
  EXPECT_EQ(run_read_depth_2(world), 1);
  EXPECT_EQ(out.str(), "The demo requires Depth camera with Color sensor\n");
  EXPECT_TRUE(rs2::standin::calls().empty());
  EXPECT_TRUE(windows.calls.empty());
}

}  // namespace
}  // namespace tarvic_core::demo
