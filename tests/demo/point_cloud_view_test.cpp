/*
 * Checks the point-cloud viewer's camera state and mouse handling without a window. A fixture
 * viewer with a 640x480 output picture receives mouse events through mouse_cb, and the tests read
 * yaw, pitch, translation, distance and pivot back from its AppState. A drag is a press, a move
 * and a release, with prev_mouse keeping the last cursor position so that each move is measured
 * from it. The last test checks view, which places a point relative to the camera, and project,
 * which turns it into pixels or NaN, for one point and for a matrix of float points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

namespace tarvic_core::demo {
namespace {

struct View : ::testing::Test {
  PointCloudViewer viewer;
  // The output picture's size scales drags and sets the projection centre: 640 wide and 480 high,
  // so the centre is (320, 240).
  View() { viewer.out = cv::Mat(480, 640, CV_8UC3); }
  // A drag is exactly one move between the press and the release, so the whole offset is applied
  // in a single step.
  void drag(int button_down, int button_up, int x0, int y0, int x1, int y1) {
    viewer.mouse_cb(button_down, x0, y0, 0);
    viewer.mouse_cb(kEventMouseMove, x1, y1, 0);
    viewer.mouse_cb(button_up, x1, y1, 0);
  }
};

TEST_F(View, FreshStateLooksDownAndToTheSide) {
  const AppState& s = viewer.state;
  EXPECT_EQ(s.WIN_NAME, "RealSense");
  EXPECT_EQ(s.pivot(), cv::Vec3f(0, 0, 1));
  const cv::Matx33f r = s.rotation();
  // Row-major 3x3 values, each compared to within 5e-7; the failing index is printed.
  const double expected[9] = {0.965926, 0.044943, -0.254887, 0, 0.984808, 0.173648, 0.258819, -0.167731, 0.951251};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.val[i], expected[i], 5e-7) << i;
  EXPECT_EQ(s.decimate, 1);
  EXPECT_TRUE(s.scale && s.color && !s.paused);
}

TEST_F(View, ResetLooksStraightAheadAndKeepsModes) {
  AppState& s = viewer.state;
  s.paused = true;
  s.decimate = 2;
  s.color = false;
  s.mouse_btns = {true, false, true};
  s.prev_mouse = {7, 9};
  s.translation = {3, 4, 5};
  const cv::Vec3f* storage = &s.translation;
  // reset restores rotation and pivot in place, and the translation vector keeps its address.
  // Pause, decimation, colour, button and cursor state stay as they were.
  s.reset();
  EXPECT_EQ(s.rotation(), cv::Matx33f::eye());
  EXPECT_EQ(s.pivot(), cv::Vec3f(0, 0, 1));
  EXPECT_EQ(&s.translation, storage);
  EXPECT_TRUE(s.paused);
  EXPECT_EQ(s.decimate, 2);
  EXPECT_FALSE(s.color);
  EXPECT_EQ(s.mouse_btns, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(s.prev_mouse, cv::Point(7, 9));
}

TEST_F(View, WheelDolliesTowardsThePivot) {
  // Each case is wheel flags, expected z translation and expected distance, starting from a fresh
  // AppState with translation z -1 and distance 2. Positive and zero flags both move 0.1 forward,
  // to z -0.9 and distance 1.9, and a negative one moves 0.1 back. The pivot z stays at -0.9 + 1.9
  // = 1.
  for (const auto& [flags, z, distance] : std::vector<std::tuple<int, float, double>>{{120, -0.9f, 1.9}, {0, -0.9f, 1.9}, {-120, -1.1f, 2.1}}) {
    viewer.state = AppState();
    viewer.mouse_cb(kEventMouseWheel, 5, 6, flags);
    EXPECT_EQ(viewer.state.translation, cv::Vec3f(0, 0, z));
    EXPECT_DOUBLE_EQ(viewer.state.distance, distance);
    EXPECT_NEAR(viewer.state.pivot()[2], 1.0f, 1e-6);
    EXPECT_EQ(viewer.state.prev_mouse, cv::Point(5, 6));
  }
}

// A 320-pixel drag across the 640-wide picture adds 2 * 320 / 640 = 1 radian of yaw and no pitch.
// A 240-pixel drag down the 480-high picture takes 1 radian off pitch.
TEST_F(View, LeftDragRotatesByTwoRadiansPerImage) {
  const double yaw = viewer.state.yaw, pitch = viewer.state.pitch;
  drag(kEventLButtonDown, kEventLButtonUp, 100, 100, 420, 100);
  EXPECT_EQ(viewer.state.yaw, yaw + 1.0);
  EXPECT_EQ(viewer.state.pitch, pitch);
  drag(kEventLButtonDown, kEventLButtonUp, 100, 100, 100, 340);
  EXPECT_EQ(viewer.state.pitch, pitch - 1.0);
}

TEST_F(View, RightDragPansAndThePivotFollows) {
  viewer.state.reset();
  // A full-width right drag moves the translation one unit in -x, and the pivot shifts by the same
  // amount while keeping its z of 1.
  drag(kEventRButtonDown, kEventRButtonUp, 0, 10, 640, 10);
  EXPECT_EQ(viewer.state.translation, cv::Vec3f(-1, 0, -1));
  EXPECT_EQ(viewer.state.pivot(), cv::Vec3f(-1, 0, 1));
}

TEST_F(View, MiddleDragDolliesByTheDragLength) {
  struct Case {
    int dx, dy;
    double dz;
  };
  // The dolly is 0.01 per pixel of drag length and goes forward unless the drag goes down. (3, -4)
  // is 5 pixels, giving z -0.95 and distance 1.95, while (0, 10) moves back to -1.1 and 2.1.
  // Sideways drags go forward in either direction.
  for (const Case& c : {Case{3, -4, 0.05}, Case{10, 0, 0.1}, Case{-10, 0, 0.1}, Case{0, 10, -0.1}}) {
    viewer.state = AppState();
    drag(kEventMButtonDown, kEventMButtonUp, 50, 50, 50 + c.dx, 50 + c.dy);
    EXPECT_NEAR(viewer.state.translation[2], -1 + c.dz, 1e-7);
    EXPECT_NEAR(viewer.state.distance, 2 - c.dz, 1e-12);
  }
}

TEST_F(View, MovesWithoutButtonsOnlyTrackTheCursorAndLeftWinsOverRight) {
  const AppState before = viewer.state;
  viewer.mouse_cb(kEventMouseMove, 300, 200, 0);
  // Event 7 is neither a press nor a move, yet it still updates prev_mouse.
  viewer.mouse_cb(7 /* double click */, 310, 210, 0);
  EXPECT_EQ(viewer.state.prev_mouse, cv::Point(310, 210));
  EXPECT_EQ(viewer.state.yaw, before.yaw);
  EXPECT_EQ(viewer.state.translation, before.translation);
  viewer.mouse_cb(kEventLButtonDown, 310, 210, 0);
  // With left and right both held, the move rotates the view and does not pan it.
  viewer.mouse_cb(kEventRButtonDown, 310, 210, 0);
  viewer.mouse_cb(kEventMouseMove, 330, 210, 0);
  EXPECT_NE(viewer.state.yaw, before.yaw);
  EXPECT_EQ(viewer.state.translation, before.translation);
}

TEST_F(View, ViewAndProjection) {
  viewer.state.reset();
  // After reset the origin lands at z 1, so with the identity rotation view shifts a point by (0,
  // 0, 1).
  EXPECT_EQ(viewer.view(cv::Vec3d(0, 0, 0)), cv::Vec3d(0, 0, 1));
  EXPECT_EQ(viewer.view(cv::Vec3d(0.5, 0, 1)), cv::Vec3d(0.5, 0, 2));
  const cv::Vec2d p = viewer.project(cv::Vec3d(0.1, -0.2, 2.0));
  EXPECT_NEAR(p[0], 344, 1e-9);
  EXPECT_NEAR(p[1], 192, 1e-9);
  // Points on the axis project to the centre (320, 240) at any depth. Depth 0.03 is the nearest
  // visible one, and 0.0299, 0 and negative depths give NaN for both coordinates.
  EXPECT_EQ(viewer.project(cv::Vec3d(0, 0, 0.03)), cv::Vec2d(320, 240));
  EXPECT_EQ(viewer.project(cv::Vec3d(0, 0, 7)), cv::Vec2d(320, 240));
  for (const cv::Vec3d& hidden : {cv::Vec3d(1, 1, 0.0299), cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, -1)}) {
    const cv::Vec2d q = viewer.project(hidden);
    EXPECT_TRUE(std::isnan(q[0]) && std::isnan(q[1]));
  }
  // Three float points, one per row; the result has one double row per point, holding x then y.
  const cv::Mat pts = (cv::Mat_<float>(3, 3) << 0, 0, 0.03f, 0.1f, -0.2f, 2, 0, 0, 0);
  const cv::Mat proj = viewer.project(pts);
  EXPECT_EQ(proj.at<double>(0, 0), 320);  // a 32-bit z of 0.03 is visible
  // The float input no longer gives 344 exactly, hence the looser tolerance.
  EXPECT_NEAR(proj.at<double>(1, 0), 344, 1e-4);
  EXPECT_TRUE(std::isnan(proj.at<double>(2, 1)));
  // An empty 0x3 matrix gives an empty result instead of failing.
  EXPECT_EQ(viewer.project(cv::Mat(0, 3, CV_32F)).rows, 0);
}

}  // namespace
}  // namespace tarvic_core::demo
