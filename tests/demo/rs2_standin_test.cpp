#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "support/temp_working_directory.hpp"
#include "tarvic_core/demo/rs2/rs2_standin.hpp"

namespace tarvic_core::rs2 {
namespace {

using testing_support::TempWorkingDirectory;

struct StandIn : ::testing::Test {
  TempWorkingDirectory cwd;
  // Unsetting the variable and clearing the scenario after each test keeps one test's camera from
  // showing up in the next.
  ~StandIn() override {
    ::unsetenv("TARVIC_RS2_SCENARIO");
    standin::clear_scenario();
  }
};

TEST_F(StandIn, ScenarioFileNamedByTheEnvironmentGivesRecordedFrames) {
  cv::Mat depth(4, 6, CV_16UC1, cv::Scalar(0));
  // 750 depth units at column 2, row 1 read back as 0.75 m, so one unit is a millimetre here;
  // get_distance takes x before y.
  depth.at<std::uint16_t>(1, 2) = 750;
  cv::imwrite("depth.png", depth);
  cv::imwrite("color.png", cv::Mat(4, 6, CV_8UC3, cv::Scalar(1, 2, 3)));
  std::ofstream("scenario.json") << R"({"devices": [{"name": "cam", "product_id": "0AD1"}],
      "depth": {"width": 6, "height": 4, "fx": 2, "fy": 2, "ppx": 3, "ppy": 2},
      "color": {"width": 6, "height": 4},
      "frames": [{"depth_png": "depth.png", "color_png": "color.png"}]})";
  ::setenv("TARVIC_RS2_SCENARIO", "scenario.json", 1);
  standin::reset();
  ASSERT_EQ(context().query_devices().size(), 1u);
  pipeline p;
  p.start();
  const frameset fs = p.wait_for_frames();
  EXPECT_FLOAT_EQ(fs.get_depth_frame().get_distance(2, 1), 0.75f);
  // Byte 2 is the third channel of the first pixel, written as 3 by Scalar(1, 2, 3).
  EXPECT_EQ(static_cast<const std::uint8_t*>(fs.get_color_frame().get_data())[2], 3);
  pointcloud pc;
  const points pts = pc.calculate(fs.get_depth_frame());
  // There is one vertex per pixel, 6 x 4 = 24, in row-major order, so pixel (2, 1) is vertex 8.
  ASSERT_EQ(pts.size(), 24u);
  const vertex v = pts.get_vertices()[1 * 6 + 2];
  // Deprojection uses fx = fy = 2, ppx 3 and ppy 2 at depth 0.75: x = (2 - 3) / 2 * 0.75 = -0.375
  // and y = (1 - 2) / 2 * 0.75 = -0.375.
  EXPECT_FLOAT_EQ(v.x, (2 - 3) / 2.0f * 0.75f);
  EXPECT_FLOAT_EQ(v.y, (1 - 2) / 2.0f * 0.75f);
  EXPECT_FLOAT_EQ(v.z, 0.75f);
  // Texture u is the column divided by the width, 2 / 6 for vertex 8.
  EXPECT_FLOAT_EQ(pts.get_texture_coordinates()[8].u, 2.0f / 6);
  // The script holds a single frame set, so a second wait fails with error.
  EXPECT_THROW(p.wait_for_frames(), error);
  p.stop();
  // Only start and stop are logged; waits and point clouds leave no entry.
  EXPECT_EQ(standin::calls(), (std::vector<std::string>{"pipeline.start", "pipeline.stop"}));
}

TEST_F(StandIn, RecordedFramesAreFoundBesideTheScenarioFileWhereverTheProgramRuns) {
  std::filesystem::create_directory("recording");
  cv::imwrite("recording/depth.png", cv::Mat(4, 6, CV_16UC1, cv::Scalar(500)));
  cv::imwrite("recording/color.png", cv::Mat(4, 6, CV_8UC3, cv::Scalar(7, 8, 9)));
  std::ofstream("recording/scenario.json") << R"({"devices": [{"name": "cam"}], "depth": {"width": 6, "height": 4},
      "frames": [{"depth_png": "depth.png", "color_png": "color.png"}]})";
  const std::string absolute = (std::filesystem::current_path() / "recording" / "scenario.json").string();
  // Frame file names are resolved against the scenario file's own directory, checked once with a
  // relative and once with an absolute scenario path.
  for (const std::string& named : {std::string("recording/scenario.json"), absolute}) {
    SCOPED_TRACE(named);
    ::setenv("TARVIC_RS2_SCENARIO", named.c_str(), 1);
    standin::reset();
    pipeline p;
    p.start();
    const frameset frames = p.wait_for_frames();
    // (5, 3) is the last pixel of the 6 x 4 frame, and 500 units read as 0.5.
    EXPECT_FLOAT_EQ(frames.get_depth_frame().get_distance(5, 3), 0.5f);
    EXPECT_EQ(static_cast<const std::uint8_t*>(frames.get_color_frame().get_data())[0], 7);
    p.stop();
  }
}

TEST_F(StandIn, NoScenarioMeansNoCameraAndBadFilesAreReported) {
  standin::reset();
  EXPECT_TRUE(context().query_devices().empty());
  config c;
  pipeline p;
  // Without a scenario there is no device to resolve a configuration against.
  EXPECT_THROW(c.resolve(pipeline_wrapper(p)), error);
  ::setenv("TARVIC_RS2_SCENARIO", "missing.json", 1);
  standin::reset();
  // A missing scenario file is not reported by reset but by the next device query.
  EXPECT_THROW(context().query_devices(), error);
}

TEST_F(StandIn, DecimationShrinksFrameAndIntrinsics) {
  // The inline scenario has one device and one frame with a background depth of 1.0, and no
  // recorded files.
  standin::set_scenario({{"devices", {{{"name", "cam"}}}}, {"frames", {{{"background", 1.0}}}}});
  pipeline p;
  config c;
  c.enable_stream(stream::depth, 640, 480, format::z16, 30);
  p.start(c);
  decimation_filter f;
  // Magnitude 4 shrinks a width of 640 to 160 and the 640x480 depth fx of 600 to 150, while depth
  // values are kept.
  f.set_option(option::filter_magnitude, 4);
  const depth_frame small = f.process(p.wait_for_frames().get_depth_frame());
  EXPECT_EQ(small.get_width(), 160);
  EXPECT_EQ(small.get_profile().get_intrinsics().fx, 600.0f / 4);
  EXPECT_FLOAT_EQ(small.get_distance(10, 10), 1.0f);
  config wrong;
  wrong.enable_stream(stream::depth, 1280, 720, format::z16, 30);
  pipeline q;
  // A 1280x720 depth stream is refused at start.
  EXPECT_THROW(q.start(wrong), error);
}

}  // namespace
}  // namespace tarvic_core::rs2
