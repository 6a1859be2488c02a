/*
 * Checks the drawing primitives of PointCloudViewer and two helpers directly, without a camera or
 * window. The fixture gives the viewer a black frame buffer, a reset state with zero translation,
 * and a line log. splat builds the vertex and texture-coordinate matrices so that point i takes
 * texture pixel i, coloured (i + 1, 200, 100), so channel 0 of a drawn pixel names the point that
 * landed there. The tests trace where points and lines project, how texture coordinates round and
 * clamp, which of two overlapping points wins, and the order and colours of grid, axes and frustum
 * lines.
 */
#include <gtest/gtest.h>

#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

namespace tarvic_core::demo {
namespace {

// A viewer whose view transform is the identity, over a frame buffer of the given size.
struct Render : ::testing::Test {
  PointCloudViewer viewer;
  std::vector<DrawnLine> lines;
  void buffer(int rows, int cols) {
    viewer.out = cv::Mat(rows, cols, CV_8UC3, cv::Scalar(0, 0, 0));
    // reset() comes first and the zero translation after it, which leaves the view transform as
    // the identity.
    viewer.state.reset();
    viewer.state.translation = {0, 0, 0};
    viewer.line_log = &lines;
  }
  // One point per row, each textured from its own pixel of a 1 x N texture.
  void splat(cv::Mat& target, const std::vector<cv::Vec3f>& points, bool painter = true) {
    cv::Mat verts(static_cast<int>(points.size()), 3, CV_32F), tex(verts.rows, 2, CV_32F);
    cv::Mat texture(1, std::max(1, verts.rows), CV_8UC3);
    for (int i = 0; i < verts.rows; ++i) {
      for (int k = 0; k < 3; ++k) verts.at<float>(i, k) = points[static_cast<std::size_t>(i)][k];
      // The quarter-pixel offset places coordinate i + 0.25 inside pixel i, so rounding picks
      // pixel i.
      tex.at<float>(i, 0) = (static_cast<float>(i) + 0.25f) / static_cast<float>(texture.cols);
      tex.at<float>(i, 1) = 0;
      // Channel 0 holds i + 1, so a 0 in the frame buffer always means no point landed there.
      texture.at<cv::Vec3b>(0, i) = cv::Vec3b(static_cast<std::uint8_t>(i + 1), 200, 100);
    }
    viewer.pointcloud(target, verts, tex, texture, painter);
  }
  static std::uint8_t mark(const cv::Mat& img, int row, int col) { return img.at<cv::Vec3b>(row, col)[0]; }
};

TEST_F(Render, SplatKeepsPointsInsideMinusOneToTheImageSize) {
  buffer(512, 512);
  viewer.state.scale = false;
  // With a 512 x 512 buffer, x_pix = 512 x/z + 256 exactly.
  const std::vector<cv::Vec3f> pts{{255.9f / 512, 0, 1}, {0.5f, 0.1f, 1},      {-256.5f / 512, 0.2f, 1}, {-257.f / 512, 0.3f, 1},
                                   {0, 255.9f / 512, 1}, {0.1f, 0.5f, 1},      {0.2f, -256.5f / 512, 1}, {0.3f, -257.f / 512, 1}};
  splat(viewer.out, pts);
  // x 255.9/512 maps to 511.9 and is kept in column 511, while x 0.5 maps to 512 and is dropped.
  EXPECT_EQ(mark(viewer.out, 256, 511), 1);
  EXPECT_EQ(mark(viewer.out, 256 + 102, 0), 3);  // x -0.5 lands in column 0
  EXPECT_EQ(mark(viewer.out, 511, 256), 5);
  EXPECT_EQ(mark(viewer.out, 0, 256 + 102), 7);
  // Four points are kept, with three nonzero channels each, while the two at -1 and the two at 512
  // draw nothing.
  EXPECT_EQ(cv::countNonZero(viewer.out.reshape(1)), 4 * 3);  // x 512, x -1, y 512, y -1 dropped
}

TEST_F(Render, NearLimitEmptyCloudAndScaling) {
  buffer(480, 640);
  splat(viewer.out, {});
  // Depths of 0.02, 0 and -1 all draw nothing.
  splat(viewer.out, {{0, 0, 0.02f}, {0, 0, 0}, {0, 0, -1}});
  EXPECT_EQ(cv::countNonZero(viewer.out.reshape(1)), 0);
  cv::Mat small = cv::Mat::zeros(240, 320, CV_8UC3);
  splat(small, {{0.125f, -0.25f, 2}});  // projects to (350, 180), halved with decimate 1
  EXPECT_EQ(mark(small, 90, 175), 1);
  viewer.state.scale = false;
  viewer.state.decimate = 2;
  cv::Mat full = cv::Mat::zeros(480, 640, CV_8UC3);
  splat(full, {{0.125f, -0.25f, 2}});
  // Unscaled with decimate 2, the point lands at its full-size position, row 180, column 350.
  EXPECT_EQ(mark(full, 180, 350), 1);
  viewer.state.scale = true;
  viewer.state.decimate = 0;
  full.setTo(0);
  splat(full, {{0.125f, -0.25f, 2}});
  // With scale on and decimate 0, the position is also left unhalved.
  EXPECT_EQ(mark(full, 180, 350), 1);
}

TEST_F(Render, TextureCoordinatesRoundAndClampIntoThePicture) {
  buffer(480, 640);
  viewer.state.scale = false;
  cv::Mat texture(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
  texture.at<cv::Vec3b>(120, 320) = {1, 1, 1};
  texture.at<cv::Vec3b>(479, 639) = {2, 2, 2};
  texture.at<cv::Vec3b>(240, 0) = {3, 3, 3};
  texture.at<cv::Vec3b>(0, 0) = {4, 4, 4};
  const cv::Mat verts = (cv::Mat_<float>(4, 3) << 0, 0, 1, 0.1f, 0, 1, 0.2f, 0, 1, 0.3f, 0, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // (0.5, 0.25) picks row 120, column 320, and (1, 1) clamps to the last pixel. -0.1 clamps to
  // column 0, NaN goes to column 0, and -5 clamps to row 0.
  const cv::Mat tex = (cv::Mat_<float>(4, 2) << 0.5f, 0.25f, 1.0f, 1.0f, -0.1f, 0.5f, nan, -5.0f);
  viewer.pointcloud(viewer.out, verts, tex, texture);
  EXPECT_EQ(mark(viewer.out, 240, 320), 1);
  // Points 0.1 apart at depth 1 land 48 columns apart, because 0.1 × 480 = 48.
  EXPECT_EQ(mark(viewer.out, 240, 320 + 48), 2);
  EXPECT_EQ(mark(viewer.out, 240, 320 + 96), 3);
  EXPECT_EQ(mark(viewer.out, 240, 320 + 144), 4);  // not a number: the first column
}

TEST_F(Render, PainterShowsTheNearestPointWhateverTheOrder) {
  buffer(480, 640);
  viewer.state.scale = false;
  for (const bool near_first : {true, false}) {
    viewer.out.setTo(0);
    std::vector<cv::Vec3f> pts{{0, 0, 1}, {0, 0, 2}};
    if (!near_first) std::swap(pts[0], pts[1]);
    splat(viewer.out, pts, true);
    // near_first puts z 1 at index 0, giving mark 1. Swapped, z 1 sits at index 1, giving mark 2.
    EXPECT_EQ(mark(viewer.out, 240, 320), near_first ? 1 : 2);
    viewer.out.setTo(0);
    splat(viewer.out, pts, false);
    EXPECT_EQ(mark(viewer.out, 240, 320), 2);  // without painter's ordering the later point wins
  }
}

TEST_F(Render, LinesNeedBothEndsVisibleAndAreClippedToTheImage) {
  buffer(480, 640);
  viewer.line3d(viewer.out, {0, 0, 1}, {0.1, 0, 0.01});
  viewer.line3d(viewer.out, {2, 0, 1}, {3, 0.1, 1});
  // The first line has an end at depth 0.01. The second lies wholly right of the image, because x
  // 2 projects to column 1280.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(cv::countNonZero(viewer.out.reshape(1)), 0);
  viewer.line3d(viewer.out, {0, 0, 1}, {2, 0, 1});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].p0, cv::Point(320, 240));
  // The far end projects to column 1280 and is clipped to 639.
  EXPECT_EQ(lines[0].p1, cv::Point(639, 240));
  // An end far off the axis: clipped in floating point first, then drawn to the border.
  viewer.line3d(viewer.out, {0, 0, 1}, {1e12, 0, 0.03});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].p1, cv::Point(639, 240));
}

TEST_F(Render, GridAxesAndFrustumDrawTheirLinesInOrder) {
  buffer(480, 640);
  viewer.state.translation = {0, 0, -1};  // the reset view
  viewer.grid(viewer.out, {0, 0.5, 1});
  // The default arguments give 22 grey lines.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0].color, cv::Scalar(128, 128, 128));
  // A call with 0 as its last argument throws before drawing anything, so the log stays at 22.
  EXPECT_THROW(viewer.grid(viewer.out, {0, 0.5, 1}, cv::Matx33d::eye(), 1, 0), std::invalid_argument);
  EXPECT_EQ(lines.size(), 22u);
  lines.clear();
  viewer.axes(viewer.out, {0, 0, 1});
  ASSERT_EQ(lines.size(), 3u);
  // OpenCV colours are BGR, so the order is blue, green, then red.
  EXPECT_EQ(lines[0].color, cv::Scalar(255, 0, 0));
  EXPECT_EQ(lines[1].color, cv::Scalar(0, 255, 0));
  EXPECT_EQ(lines[2].color, cv::Scalar(0, 0, 255));
  EXPECT_EQ(lines[0].p0, cv::Point(320, 240));
  EXPECT_EQ(lines[2].p1, cv::Point(356, 240));  // 0.075 / 1 * 480 = 36
  EXPECT_EQ(lines[0].thickness, 2);
  lines.clear();
  // The translation {0, 0, -1} set for the grid is still in force here.
  viewer.frustum(viewer.out, rs2::intrinsics{640, 480, 320, 240, 600, 600});
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0].p0, cv::Point(320, 240));  // rays start at the camera
  EXPECT_EQ(lines[0].color, cv::Scalar(64, 64, 64));
}

TEST(PointCloudHelpers, ScaledCopyTakesOnlyChannelsAboveZero) {
  cv::Mat out(4, 4, CV_8UC3, cv::Scalar(10, 10, 10));
  cv::Mat tmp = cv::Mat::zeros(2, 2, CV_8UC3);
  tmp.at<cv::Vec3b>(0, 0) = {0, 5, 0};
  merge_scaled(out, tmp);
  // tmp pixel (0,0) covers the 2 × 2 block at the top left of out. Only its green channel, 5, is
  // above zero, so blue and red keep 10.
  EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(10, 5, 10));
  // tmp pixel (1,1) is all zero, so that block stays untouched.
  EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 10, 10));
}

TEST(PointCloudHelpers, Title) {
  // 1 / 0.03 = 33.3, which prints as 33.
  EXPECT_EQ(point_cloud_title(320, 240, 0.03, false), "RealSense (320x240) 33FPS (30.00ms) ");
  EXPECT_EQ(point_cloud_title(640, 480, 0.03, true), "RealSense (640x480) 33FPS (30.00ms) PAUSED");
  // A zero frame time prints 0FPS.
  EXPECT_EQ(point_cloud_title(160, 120, 0.0, false), "RealSense (160x120) 0FPS (0.00ms) ");
}

}  // namespace
}  // namespace tarvic_core::demo
