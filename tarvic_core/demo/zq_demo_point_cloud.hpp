#pragma once
// The point-cloud viewer: its view state and mouse navigation, its software renderer and the
// program loop over the depth camera.
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tarvic_core/demo/rs2/rs2_standin.hpp"
#include "tarvic_core/demo/zq_demo_seams.hpp"

namespace tarvic_core::demo {

struct AppState {
  std::string WIN_NAME = "RealSense";
  double pitch = -0.17453292519943295;  // -10 degrees
  double yaw = -0.2617993877991494;     // -15 degrees
  cv::Vec3f translation{0, 0, -1};
  double distance = 2;
  cv::Point prev_mouse{0, 0};
  std::array<bool, 3> mouse_btns{false, false, false};  // left, right, middle
  bool paused = false;
  int decimate = 1;
  bool scale = true;
  bool color = true;

  void reset();
  // Ry · Rx, formed in double and rounded to float.
  cv::Matx33f rotation() const;
  // translation + (0, 0, distance).
  cv::Vec3f pivot() const;
};

// One drawn segment, for tests: its integer ends after clipping, colour and thickness.
struct DrawnLine {
  cv::Point p0, p1;
  cv::Scalar color;
  int thickness;
};

// The viewer's program-wide values (`state` and the frame buffer `out`) with the renderer and
// the mouse callback that work on them.
class PointCloudViewer {
 public:
  AppState state;
  cv::Mat out;  // the frame buffer; its size fixes the projection
  std::vector<DrawnLine>* line_log = nullptr;

  void mouse_cb(int event, int x, int y, int flags);

  cv::Vec3d view(const cv::Vec3d& p) const;
  cv::Mat view(const cv::Mat& v) const;  // N x 3 CV_32F
  // Pixel position, NaN for points nearer than 0.03.
  cv::Vec2d project(const cv::Vec3d& p) const;
  cv::Mat project(const cv::Mat& v) const;  // N x 3 CV_32F -> N x 2 CV_64F

  void line3d(cv::Mat& img, const cv::Vec3d& pt1, const cv::Vec3d& pt2, cv::Scalar color = {128, 128, 128},
              int thickness = 1) const;
  void grid(cv::Mat& img, const cv::Vec3d& pos, const cv::Matx33d& rotation = cv::Matx33d::eye(), double size = 1,
            int n = 10, cv::Scalar color = {128, 128, 128}) const;
  void axes(cv::Mat& img, const cv::Vec3d& pos, const cv::Matx33d& rotation = cv::Matx33d::eye(), double size = 0.075,
            int thickness = 2) const;
  void frustum(cv::Mat& img, const rs2::intrinsics& intrinsics, cv::Scalar color = {64, 64, 64}) const;
  // Splats `verts` (N x 3 CV_32F), coloured through `texcoords` (N x 2 CV_32F) from `color`.
  void pointcloud(cv::Mat& img, const cv::Mat& verts, const cv::Mat& texcoords, const cv::Mat& color,
                  bool painter = true) const;
};

// The scaled path's copy: every element of `out` whose counterpart in `tmp` enlarged to the size
// of `out` (nearest neighbour) is above 0 takes that value, channel by channel.
void merge_scaled(cv::Mat& out, const cv::Mat& tmp);

// The window title: "RealSense (%dx%d) %dFPS (%.2fms) %s"; a drawing time of 0 shows rate 0.
std::string point_cloud_title(int w, int h, double dt, bool paused);

struct PointCloudWorld {
  WindowSystem& windows;
  std::ostream& out;
  std::function<double()> now;  // seconds
};

// The viewer program. Status 0 on q, Esc or a closed window; 1 without a colour sensor or on a
// camera failure (after its message).
int run_point_cloud(PointCloudWorld& world);

}  // namespace tarvic_core::demo
