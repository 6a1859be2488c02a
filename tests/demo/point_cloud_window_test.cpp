// The point-cloud viewer program used as a person uses it: on an X server of its own, with the
// window back end the install script installs, real pointer, wheel and key events, and the
// close request of a window manager.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scripted_world.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/temp_working_directory.hpp"
#include "tarvic_core/demo/zq_demo_point_cloud.hpp"
#include "x_session.hpp"

namespace tarvic_core::demo {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::find_exact;
using testing_support::ScriptedWindows;
using testing_support::TempWorkingDirectory;
using testing_support::XEnvironment;
using testing_support::XSession;
using testing_support::XvfbServer;
using testing_support::XWindow;

const std::string kScenario = std::string(TARVIC_SOURCE_DIR) + "/config/rs2_synthetic_scene.json";
const std::string kViewer = std::string(TARVIC_TEST_BINARY_DIR) + "/intelrealsense_point_cloud";

// A mouse event as the viewer's callback receives it: event, x, y, flags.
using MouseEvent = std::array<int, 4>;

// What the viewer draws on the shipped scene once `events` have reached it.
cv::Mat expected_picture(const std::vector<MouseEvent>& events) {
  rs2::standin::set_scenario(nlohmann::ordered_json::parse(testing_support::read_file(kScenario)));
  ScriptedWindows windows;
  windows.keys = {-1, 113};
  windows.during_wait = [&](int n) {
    if (n == 0) {
      for (const MouseEvent& e : events) windows.mouse(e[0], e[1], e[2], e[3]);
    }
  };
  std::ostringstream out;
  PointCloudWorld world{.windows = windows, .out = out, .now = [] { return 0.0; }};
  EXPECT_EQ(run_point_cloud(world), 0) << out.str();
  rs2::standin::clear_scenario();
  return windows.of("show").back().image;
}

// The picture in a PNG file; empty while the file is incomplete (it ends with its IEND chunk).
cv::Mat read_png(const std::string& path) {
  const std::string bytes = testing_support::read_file(path);
  if (!bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8))) return {};
  return cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data())), cv::IMREAD_COLOR);
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

struct ScopedScenario {
  ScopedScenario() { ::setenv("TARVIC_RS2_SCENARIO", kScenario.c_str(), 1); }
  ~ScopedScenario() { ::unsetenv("TARVIC_RS2_SCENARIO"); }
};

struct ViewerOnX : ::testing::Test {
  TempWorkingDirectory cwd;
  XvfbServer server;
  XEnvironment environment{server};
  ScopedScenario scenario;
  XSession x{server};
  std::optional<ChildProcess> program;
  XWindow window = 0;
  cv::Point centre;

  void SetUp() override {
    program.emplace(std::vector<std::string>{kViewer});
    window = x.wait_for_window("RealSense", 30s);
    ASSERT_NE(window, 0u) << "no viewer window; the program said: " << output();
    const cv::Size size = x.size(window);
    centre = {size.width / 2, size.height / 2};
  }

  std::string output() {
    std::string text;
    while (auto line = program->read_line(50ms)) text += *line + "\n";
    return text;
  }

  // The picture the viewer draws now, as key s saves it. The key is handled after every event
  // sent before it, but the picture it saves was drawn before those events; the second s saves
  // one drawn after them.
  cv::Mat saved_picture() {
    if (!keys_reach_the_viewer()) return {};
    cv::Mat picture;
    for (int round = 0; round < 2; ++round) {
      std::filesystem::remove("out.png");
      x.key("s");
      if (!eventually([&] { return !(picture = read_png("out.png")).empty(); }, 20s)) return {};
    }
    return picture;
  }

  // The first key typed as the window appears is at times lost on its way: key s is typed until
  // the viewer saves, and the saves that the extra keys cause are let pass before anything else.
  bool keys_reach_the_viewer() {
    if (keys_checked) return true;
    for (int attempt = 0; attempt < 10 && !keys_checked; ++attempt) {
      x.key("s");
      keys_checked = eventually([] { return std::filesystem::exists("out.png"); }, 2s);
    }
    std::this_thread::sleep_for(500ms);
    std::filesystem::remove("out.png");
    return keys_checked;
  }
  bool keys_checked = false;

  void expect_ended_by_close() {
    const std::optional<int> status = program->wait(20s);
    ASSERT_TRUE(status.has_value()) << "the viewer still runs after its window was closed; it said: " << output();
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(x.viewable(window));
    EXPECT_EQ(x.wait_for_window("RealSense", 0ms), 0u) << "the window came back";
  }

  void drag(int button, cv::Point from, cv::Point to) {
    x.move_pointer(window, from.x, from.y);
    x.button(button, true);
    x.move_pointer(window, to.x, to.y);
    x.button(button, false);
  }
};

TEST_F(ViewerOnX, CloseRequestAsTheWindowFirstShowsEndsTheProgram) {
  // The program may still be making the window.
  x.send_close_request(window);
  expect_ended_by_close();
}

TEST_F(ViewerOnX, CloseRequestWhileItDrawsEndsTheProgram) {
  ASSERT_EQ(x.wait_for_window("RealSense (", 30s), window);  // the loop titles it
  x.send_close_request(window);
  expect_ended_by_close();
}

TEST_F(ViewerOnX, RightDragPansMiddleDragDolliesAndNeitherSticks) {
  const cv::Point p0 = centre + cv::Point(-40, 0), p1 = p0 + cv::Point(64, 48);
  const cv::Point p2 = centre + cv::Point(30, 40), p3 = p2 + cv::Point(0, -50);
  std::vector<MouseEvent> events{{kEventMouseMove, p0.x, p0.y, 0},
                                 {kEventRButtonDown, p0.x, p0.y, 0},
                                 {kEventMouseMove, p1.x, p1.y, 0},
                                 {kEventRButtonUp, p1.x, p1.y, 0}};
  const cv::Mat panned = expected_picture(events);
  ASSERT_FALSE(same(panned, expected_picture({})));
  drag(3, p0, p1);
  EXPECT_TRUE(same(saved_picture(), panned)) << "the right drag did not pan as dragged";

  // Once the button is up, a plain move turns nothing and pans nothing.
  x.move_pointer(window, p2.x, p2.y);
  EXPECT_TRUE(same(saved_picture(), panned)) << "the pan stuck to the pointer";

  events.insert(events.end(), {{kEventMouseMove, p2.x, p2.y, 0},
                               {kEventMButtonDown, p2.x, p2.y, 0},
                               {kEventMouseMove, p3.x, p3.y, 0},
                               {kEventMButtonUp, p3.x, p3.y, 0}});
  const cv::Mat dollied = expected_picture(events);
  ASSERT_FALSE(same(dollied, panned));
  drag(2, p2, p3);
  EXPECT_TRUE(same(saved_picture(), dollied)) << "the middle drag did not dolly";
}

TEST_F(ViewerOnX, WheelZoomsTheViewAndLeavesThePictureAtItsSize) {
  x.move_pointer(window, centre.x, centre.y);
  // The window shows exactly the picture the viewer drew, pixel for pixel, somewhere inside it.
  auto window_shows = [&](const cv::Mat& picture) {
    return eventually([&] { return find_exact(x.screenshot(window), picture).x >= 0; }, 10s);
  };
  const cv::Mat before = saved_picture();
  ASSERT_TRUE(same(before, expected_picture({})));
  ASSERT_TRUE(window_shows(before));

  x.button(4, true);  // one notch forward
  x.button(4, false);
  const cv::Mat after = saved_picture();
  EXPECT_TRUE(same(after, expected_picture({{kEventMouseWheel, centre.x, centre.y, 1}})))
      << "one notch forward did not move the view 0.1 towards the pivot";
  EXPECT_TRUE(window_shows(after)) << "the window shows the picture enlarged";
}

}  // namespace
}  // namespace tarvic_core::demo
