/*
 * Draws a live point cloud from the camera in a window that the mouse can orbit and pan. AppState
 * holds the view (pitch, yaw, translation and a pivot distance) and the toggles, and
 * PointCloudViewer::mouse_cb changes it. view moves world points into the viewer's frame by
 * rotating them about the pivot, and project maps viewed points to pixels using viewer.out's size.
 * line3d, grid, axes, frustum and pointcloud draw with these two. run_point_cloud streams depth
 * and colour, decimates depth and computes vertices and texture coordinates. It redraws everything
 * into viewer.out on each pass and handles keys until q, Escape or a closed window.
 */
#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tarvic_core::demo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Line ends are brought into this box in floating point before they become integers.
constexpr double kLineLimit = 1 << 24;

// p is treated as a row vector: the result is p times r.
cv::Vec3d row_times(const cv::Vec3d& p, const cv::Matx33d& r) { return r.t() * p; }

// Liang-Barsky: clips a-b to the box [lo, hi]^2; false when nothing of it is inside.
bool clip_to_box(cv::Point2d& a, cv::Point2d& b, double lo, double hi) {
  // These are parameters along a to b: t0 is where the segment enters the box and t1 where it
  // leaves. With a = (-10, 0), b = (10, 0) and box [-5, 5], t0 = 0.25 and t1 = 0.75, giving (-5,
  // 0) to (5, 0).
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - lo, hi - a.x, a.y - lo, hi - a.y};
  for (int k = 0; k < 4; ++k) {
    // A zero p means the segment runs parallel to that edge: either it lies wholly outside (q < 0)
    // or that edge sets no limit.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // b is computed from the saved start because a may change on the next line.
  const cv::Point2d start = a;
  if (t1 < 1) b = start + cv::Point2d(dx, dy) * t1;
  if (t0 > 0) a = start + cv::Point2d(dx, dy) * t0;
  return true;
}

// Texture index of coordinate `t` over `n` pixels: nearest pixel, clamped into the picture.
int texel(float t, int n) {
  // Adding 0.5 then truncating rounds to the nearest pixel: t = 0.5 over 640 gives 320.5, index
  // 320, and t = 1 gives 640.5, clamped to 639.
  const double value = static_cast<double>(t) * n + 0.5;
  if (!(value >= 0)) return 0;  // left of the picture, or not a number
  if (value >= n) return n - 1;
  return static_cast<int>(value);
}

// The user closed the window: it is gone, or (with back ends that only hide a closed window,
// such as Qt's) it is no longer shown.
bool window_closed(WindowSystem& windows, const std::string& name) {
  // A negative property value is taken as the window no longer existing.
  if (windows.property(name, kWindowPropAutosize) < 0) return true;
  return windows.property(name, kWindowPropVisible) == 0;
}

}  // namespace

void AppState::reset() {
  pitch = 0;
  yaw = 0;
  // The pivot lies distance ahead of translation along z: after reset it is (0, 0, -1) + (0, 0, 2)
  // = (0, 0, 1).
  distance = 2;
  translation[0] = 0;
  translation[1] = 0;
  translation[2] = -1;
}

cv::Matx33f AppState::rotation() const {
  cv::Matx33d Rx, Ry;
  // The rotations are about x by pitch and about y by yaw, with pitch applied first in Ry * Rx;
  // they are computed in double and returned as float.
  cv::Rodrigues(cv::Vec3d(pitch, 0, 0), Rx);
  cv::Rodrigues(cv::Vec3d(0, yaw, 0), Ry);
  const cv::Matx33d product = Ry * Rx;
  cv::Matx33f out;
  for (int i = 0; i < 9; ++i) out.val[i] = static_cast<float>(product.val[i]);
  return out;
}

cv::Vec3f AppState::pivot() const { return translation + cv::Vec3f(0, 0, static_cast<float>(distance)); }

void PointCloudViewer::mouse_cb(int event, int x, int y, int flags) {
  if (event == kEventLButtonDown) state.mouse_btns[0] = true;
  if (event == kEventLButtonUp) state.mouse_btns[0] = false;
  if (event == kEventRButtonDown) state.mouse_btns[1] = true;
  if (event == kEventRButtonUp) state.mouse_btns[1] = false;
  if (event == kEventMButtonDown) state.mouse_btns[2] = true;
  if (event == kEventMButtonUp) state.mouse_btns[2] = false;
  if (event == kEventMouseMove) {
    // Deltas are measured from the previous event's position, which is recorded at the end for
    // every event.
    const int h = out.rows, w = out.cols;
    const int dx = x - state.prev_mouse.x, dy = y - state.prev_mouse.y;
    if (state.mouse_btns[0]) {
      // A left drag orbits: moving 64 pixels across a 640-wide view adds 2 * 64 / 640 = 0.2 rad of
      // yaw.
      state.yaw += 2.0 * static_cast<double>(dx) / w;
      state.pitch -= 2.0 * static_cast<double>(dy) / h;
    } else if (state.mouse_btns[1]) {
      // A right drag pans by the pointer movement as a fraction of the view, turned by the current
      // rotation before being subtracted.
      const cv::Vec3f dp(static_cast<float>(static_cast<double>(dx) / w), static_cast<float>(static_cast<double>(dy) / h), 0);
      state.translation -= state.rotation() * dp;
    } else if (state.mouse_btns[2]) {
      // A purely horizontal drag counts as a step forward.
      const double dz = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * (dy <= 0 ? 0.01 : -0.01);
      // Translation z and distance change by opposite amounts, so the pivot (translation z +
      // distance) stays fixed while the viewer moves.
      state.translation[2] = static_cast<float>(state.translation[2] + dz);
      state.distance -= dz;
    }
  }
  if (event == kEventMouseWheel) {
    // The wheel direction is read from the sign of flags: non-negative steps +0.1 and negative
    // -0.1. Like the middle drag, the wheel keeps the pivot fixed.
    const double dz = flags >= 0 ? 0.1 : -0.1;
    state.translation[2] = static_cast<float>(state.translation[2] + dz);
    state.distance -= dz;
  }
  state.prev_mouse = cv::Point(x, y);
}

cv::Vec3d PointCloudViewer::view(const cv::Vec3d& p) const {
  const cv::Vec3d pivot(state.pivot());
  const cv::Vec3d translation(state.translation);
  // Rotates about the pivot, then subtracts translation: a point at the pivot lands at pivot -
  // translation, which after reset is (0, 0, 2).
  return row_times(p - pivot, cv::Matx33d(state.rotation())) + pivot - translation;
}

cv::Mat PointCloudViewer::view(const cv::Mat& v) const {
  // The rows hold three floats (x, y, z); an empty matrix is allowed and gives an empty result.
  CV_Assert(v.type() == CV_32F && (v.cols == 3 || v.empty()));
  const cv::Matx33f r = state.rotation();
  const cv::Vec3f pivot = state.pivot();
  const cv::Vec3f shift = pivot - state.translation;
  cv::Mat result(v.rows, 3, CV_32F);
  for (int i = 0; i < v.rows; ++i) {
    const float* p = v.ptr<float>(i);
    float* o = result.ptr<float>(i);
    const float q0 = p[0] - pivot[0], q1 = p[1] - pivot[1], q2 = p[2] - pivot[2];
    // Same arithmetic as the Vec3d overload, in float: the row vector q times r, plus pivot -
    // translation.
    for (int k = 0; k < 3; ++k) o[k] = q0 * r(0, k) + q1 * r(1, k) + q2 * r(2, k) + shift[k];
  }
  return result;
}

cv::Vec2d PointCloudViewer::project(const cv::Vec3d& p) const {
  const double h = out.rows, w = out.cols;
  // w * view_aspect equals h, so both axes use the height as focal length. In a 640x480 view,
  // (0.5, 0, 1) projects to (0.5 * 480 + 320, 240) = (560, 240).
  const double view_aspect = h / w;
  // Points nearer than 0.03, points behind the viewer and NaN points all give NaN pixels; the
  // negated test is what catches NaN.
  if (!(p[2] >= 0.03)) return {kNaN, kNaN};
  return {p[0] / p[2] * (w * view_aspect) + w / 2, p[1] / p[2] * h + h / 2};
}

cv::Mat PointCloudViewer::project(const cv::Mat& v) const {
  const double h = out.rows, w = out.cols;
  const double view_aspect = h / w;
  cv::Mat result(v.rows, 2, CV_64F);
  for (int i = 0; i < v.rows; ++i) {
    const float* p = v.ptr<float>(i);
    double* o = result.ptr<double>(i);
    if (!(p[2] >= 0.03f)) {
      o[0] = o[1] = kNaN;
      continue;
    }
    o[0] = static_cast<double>(p[0] / p[2]) * (w * view_aspect) + w / 2;
    o[1] = static_cast<double>(p[1] / p[2]) * h + h / 2;
  }
  return result;
}

void PointCloudViewer::line3d(cv::Mat& img, const cv::Vec3d& pt1, const cv::Vec3d& pt2, cv::Scalar color,
                              int thickness) const {
  const cv::Vec2d p0 = project(pt1), p1 = project(pt2);
  // If either end cannot be projected, the whole segment is dropped rather than cut at the near
  // limit.
  if (!std::isfinite(p0[0]) || !std::isfinite(p0[1])) return;
  if (!std::isfinite(p1[0]) || !std::isfinite(p1[1])) return;
  cv::Point2d a(p0[0], p0[1]), b(p1[0], p1[1]);
  // Clipping in floating point first keeps the int conversion below in range; cv::clipLine then
  // trims the segment to the image and refuses one that misses it.
  if (!clip_to_box(a, b, -kLineLimit, kLineLimit)) return;
  cv::Point i0(static_cast<int>(a.x), static_cast<int>(a.y)), i1(static_cast<int>(b.x), static_cast<int>(b.y));
  if (!cv::clipLine(cv::Rect(0, 0, img.cols, img.rows), i0, i1)) return;
  // line_log, when set, records the segments actually drawn, in pixel coordinates after clipping.
  if (line_log != nullptr) line_log->push_back({i0, i1, color, thickness});
  cv::line(img, i0, i1, color, thickness, cv::LINE_AA);
}

void PointCloudViewer::grid(cv::Mat& img, const cv::Vec3d& pos, const cv::Matx33d& rotation, double size, int n,
                            cv::Scalar color) const {
  // n is the cell count per side, giving n + 1 lines each way: size 1 and n 10 give 22 lines, 0.1
  // apart, from -0.5 to 0.5.
  if (n <= 0) throw std::invalid_argument("a grid needs at least one cell");
  const double s = size / n, s2 = 0.5 * size;
  for (int i = 0; i <= n; ++i) {
    const double x = -s2 + i * s;
    // Grid points are placed in world space around pos and passed through view, unlike axes, which
    // draws pos and its ends as given.
    line3d(img, view(pos + row_times({x, 0, -s2}, rotation)), view(pos + row_times({x, 0, s2}, rotation)), color);
  }
  for (int i = 0; i <= n; ++i) {
    const double z = -s2 + i * s;
    line3d(img, view(pos + row_times({-s2, 0, z}, rotation)), view(pos + row_times({s2, 0, z}, rotation)), color);
  }
}

void PointCloudViewer::axes(cv::Mat& img, const cv::Vec3d& pos, const cv::Matx33d& rotation, double size,
                            int thickness) const {
  // OpenCV colours are BGR, so z is drawn blue, y green and x red; callers pass a pos that is
  // already viewed.
  line3d(img, pos, pos + row_times({0, 0, size}, rotation), {255, 0, 0}, thickness);
  line3d(img, pos, pos + row_times({0, size, 0}, rotation), {0, 255, 0}, thickness);
  line3d(img, pos, pos + row_times({size, 0, 0}, rotation), {0, 0, 255}, thickness);
}

void PointCloudViewer::frustum(cv::Mat& img, const rs2::intrinsics& intrinsics, cv::Scalar color) const {
  const cv::Vec3d orig = view(cv::Vec3d(0, 0, 0));
  const float w = static_cast<float>(intrinsics.width), h = static_cast<float>(intrinsics.height);
  // Outlines at depths 1, 3 and 5: each draws a ray from the viewed origin to its four corner
  // points, then the rectangle joining them.
  for (const float d : {1.0f, 3.0f, 5.0f}) {
    auto get_point = [&](float x, float y) {
      const float pixel[2] = {x, y};
      float p[3];
      // Deprojects the pixel at depth d with the stream's intrinsics, so the corners (w, h) mark
      // the image's far edge.
      rs2::rs2_deproject_pixel_to_point(p, &intrinsics, pixel, d);
      const cv::Vec3d point(p[0], p[1], p[2]);
      line3d(img, orig, view(point), color);
      return point;
    };
    const cv::Vec3d top_left = get_point(0, 0);
    const cv::Vec3d top_right = get_point(w, 0);
    const cv::Vec3d bottom_right = get_point(w, h);
    const cv::Vec3d bottom_left = get_point(0, h);
    line3d(img, view(top_left), view(top_right), color);
    line3d(img, view(top_right), view(bottom_right), color);
    line3d(img, view(bottom_right), view(bottom_left), color);
    line3d(img, view(bottom_left), view(top_left), color);
  }
}

void PointCloudViewer::pointcloud(cv::Mat& img, const cv::Mat& verts, const cv::Mat& texcoords, const cv::Mat& color,
                                  bool painter) const {
  const int n = verts.rows;
  // Nothing is drawn without vertices, or without a colour picture, which is the case before the
  // first complete frame set.
  if (n == 0 || color.empty()) return;
  const cv::Mat v = view(verts);
  std::vector<std::pair<float, std::uint32_t>> order;
  if (painter) {
    order.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const float z = v.ptr<float>(i)[2];
      // NaN depths sort first as minus infinity; the far-to-near walk reaches them last, and the
      // depth test skips them.
      order[static_cast<std::size_t>(i)] = {std::isnan(z) ? -std::numeric_limits<float>::infinity() : z,
                                            static_cast<std::uint32_t>(i)};
    }
    std::sort(order.begin(), order.end());
  }
  const double H = out.rows, W = out.cols;
  // fx equals H, matching project. When scale is on, factor maps the full-size projection onto the
  // decimated picture: decimate 1 halves it and 2 quarters it.
  const double fx = W * (H / W), cx = W / 2, cy = H / 2;
  const double factor = state.scale ? std::pow(0.5, state.decimate) : 1.0;
  const int h = img.rows, w = img.cols, cw = color.cols, ch = color.rows;
  for (int k = 0; k < n; ++k) {
    // Far to near: the last of the ascending order first.
    const int i = painter ? static_cast<int>(order[static_cast<std::size_t>(n - 1 - k)].second) : k;
    const float* p = v.ptr<float>(i);
    if (!(p[2] >= 0.03f)) continue;
    const double x = (static_cast<double>(p[0] / p[2]) * fx + cx) * factor;
    const double y = (static_cast<double>(p[1] / p[2]) * H + cy) * factor;
    // The bound -1 admits x in (-1, 0), which the int conversion truncates to column 0; w and h
    // are the target image's own size.
    if (!(x > -1 && x < w && y > -1 && y < h)) continue;
    const float* t = texcoords.ptr<float>(i);
    // The texture coordinates pick the colour pixel: t[1] selects the row and t[0] the column,
    // each clamped by texel.
    img.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x)) = color.at<cv::Vec3b>(texel(t[1], ch), texel(t[0], cw));
  }
}

void merge_scaled(cv::Mat& out, const cv::Mat& tmp) {
  cv::Mat enlarged;
  // Nearest-neighbour enlargement keeps point colours unblended.
  cv::resize(tmp, enlarged, out.size(), 0, 0, cv::INTER_NEAREST);
  // The mask is per channel: only non-zero channel values of the enlarged cloud replace out, so
  // its black background leaves the grid and frustum showing.
  enlarged.copyTo(out, enlarged > 0);
}

std::string point_cloud_title(int w, int h, double dt, bool paused) {
  // A dt of 0 or less shows 0 FPS, and a very small dt is capped at INT_MAX before the conversion.
  // A dt of 0.02 gives "50FPS (20.00ms)".
  const int fps = dt > 0 ? static_cast<int>(std::min(1.0 / dt, static_cast<double>(INT_MAX))) : 0;
  char title[160];
  std::snprintf(title, sizeof title, "RealSense (%dx%d) %dFPS (%.2fms) %s", w, h, fps, dt * 1000, paused ? "PAUSED" : "");
  return title;
}

int run_point_cloud(PointCloudWorld& world) {
  PointCloudViewer viewer;
  AppState& state = viewer.state;
  rs2::pipeline pipeline;
  bool started = false;
  try {
    rs2::config config;
    rs2::pipeline_wrapper pipeline_wrapper(pipeline);
    // Resolving the config only identifies the device; no stream is enabled yet.
    const rs2::device device = config.resolve(pipeline_wrapper).get_device();
    bool found_rgb = false;
    for (const rs2::sensor& s : device.query_sensors()) {
      if (s.get_info(rs2::camera_info::name) == "RGB Camera") {
        found_rgb = true;
        break;
      }
    }
    if (!found_rgb) {
      world.out << "The demo requires Depth camera with Color sensor\n" << std::flush;
      return 1;
    }
    // No size is requested, so w and h come from the active depth profile below.
    config.enable_stream(rs2::stream::depth, rs2::format::z16, 30);
    config.enable_stream(rs2::stream::color, rs2::format::bgr8, 30);
    pipeline.start(config);
    started = true;
    rs2::intrinsics depth_intrinsics = pipeline.get_active_profile().get_stream(rs2::stream::depth).get_intrinsics();
    int w = depth_intrinsics.width, h = depth_intrinsics.height;
    rs2::pointcloud pc;
    rs2::decimation_filter decimate;
    // The magnitude is 1 << decimate: 1, 2 or 4 for decimate 0, 1 or 2.
    decimate.set_option(rs2::option::filter_magnitude, static_cast<float>(1 << state.decimate));
    rs2::colorizer colorizer;

    // No tool bar and no context menu of the back end's own: the menu would take the right
    // button (and hold the pointer), and its zoom would take the wheel from the view.
    world.windows.named_window(state.WIN_NAME, kWindowAutosize | kWindowGuiNormal);
    // Making and first showing the window runs the back end's event handling: a close that came
    // then has hidden the window already, and sizing it would show it again.
    if (window_closed(world.windows, state.WIN_NAME)) {
      pipeline.stop();
      return 0;
    }
    // The window is sized to the undecimated depth resolution, which is also viewer.out's size.
    world.windows.resize_window(state.WIN_NAME, w, h);
    world.windows.set_mouse_callback(state.WIN_NAME,
                                     [&viewer](int event, int x, int y, int flags) { viewer.mouse_cb(event, x, y, flags); });
    // project and pointcloud take their scale from out's rows and columns, so out must be set
    // before drawing begins.
    viewer.out = cv::Mat(h, w, CV_8UC3);
    cv::Mat& out = viewer.out;

    // The last processed frame's data, held while paused.
    rs2::depth_frame depth_frame;
    rs2::video_frame color_frame, colorized, mapped_frame;
    rs2::points points;
    // verts and texcoords start empty, so pointcloud draws nothing until a complete frame set
    // arrives. Mats built on frame or point memory don't copy, which is why the frames and points
    // they read are held here, outside the loop.
    cv::Mat verts(0, 3, CV_32F), texcoords(0, 2, CV_32F), color_source;
    for (;;) {
      if (!state.paused) {
        const rs2::frameset frames = pipeline.wait_for_frames();
        rs2::depth_frame depth = frames.get_depth_frame();
        const rs2::video_frame color = frames.get_color_frame();
        // A frame set missing a frame is skipped; the last processed cloud stays.
        if (depth && color) {
          // The decimated frame replaces the last one, and w and h follow its intrinsics, so they
          // shrink with decimation.
          depth_frame = decimate.process(depth);
          color_frame = color;
          depth_intrinsics = depth_frame.get_profile().get_intrinsics();
          w = depth_intrinsics.width;
          h = depth_intrinsics.height;
          const cv::Mat color_image(color_frame.get_height(), color_frame.get_width(), CV_8UC3,
                                    const_cast<void*>(color_frame.get_data()));
          colorized = colorizer.colorize(depth_frame);
          const cv::Mat depth_colormap(colorized.get_height(), colorized.get_width(), CV_8UC3,
                                       const_cast<void*>(colorized.get_data()));
          // The c key switches the texture between the colour stream and the colourised depth.
          if (state.color) {
            mapped_frame = color_frame;
            color_source = color_image;
          } else {
            mapped_frame = colorized;
            color_source = depth_colormap;
          }
          points = pc.calculate(depth_frame);
          // The points' texture coordinates refer to mapped_frame, the same picture kept in
          // color_source.
          pc.map_to(mapped_frame);
          const int count = static_cast<int>(points.size());
          verts = cv::Mat(count, 3, CV_32F, const_cast<rs2::vertex*>(points.get_vertices()));
          texcoords = cv::Mat(count, 2, CV_32F, const_cast<rs2::texture_coordinate*>(points.get_texture_coordinates()));
        }
      }
      // dt measures only the drawing below, not the wait for frames.
      const double now = world.now();
      out.setTo(cv::Scalar(0, 0, 0));
      viewer.grid(out, {0, 0.5, 1}, cv::Matx33d::eye(), 1, 10);
      viewer.frustum(out, depth_intrinsics);
      viewer.axes(out, viewer.view(cv::Vec3d(0, 0, 0)), cv::Matx33d(state.rotation()), 0.1, 1);
      // The cloud is drawn straight into out when scaling is off or the decimated size already
      // matches. Otherwise it goes into a picture of the decimated size, which merge_scaled
      // enlarges.
      if (!state.scale || (out.rows == h && out.cols == w)) {
        viewer.pointcloud(out, verts, texcoords, color_source);
      } else {
        cv::Mat tmp = cv::Mat::zeros(h, w, CV_8UC3);
        viewer.pointcloud(tmp, verts, texcoords, color_source);
        merge_scaled(out, tmp);
      }
      // While any mouse button is held, a larger axis cross marks the pivot.
      if (state.mouse_btns[0] || state.mouse_btns[1] || state.mouse_btns[2]) {
        viewer.axes(out, viewer.view(cv::Vec3d(state.pivot())), cv::Matx33d(state.rotation()), 0.075, 4);
      }
      const double dt = world.now() - now;
      // The back end may also handle events outside the key wait: a window closed then must not
      // be brought back by the title or the picture.
      if (window_closed(world.windows, state.WIN_NAME)) break;
      world.windows.set_title(state.WIN_NAME, point_cloud_title(w, h, dt, state.paused));
      world.windows.show(state.WIN_NAME, out);
      const int key = world.windows.wait_key(1);
      // The key codes are ASCII: r resets the view, p pauses, d cycles decimation through 0, 1, 2
      // and z toggles scaling. c switches the texture source, s writes out.png and e writes
      // out.ply; Escape and q quit.
      if (key == 114) {
        state.reset();
      } else if (key == 112) {
        state.paused = !state.paused;
      } else if (key == 100) {
        state.decimate = (state.decimate + 1) % 3;
        // Setting the filter option at once makes the next processed frame use the new magnitude.
        decimate.set_option(rs2::option::filter_magnitude, static_cast<float>(1 << state.decimate));
      } else if (key == 122) {
        state.scale = !state.scale;
      } else if (key == 99) {
        state.color = !state.color;
      } else if (key == 115) {
        try {
          cv::imwrite("./out.png", out);
        } catch (const cv::Exception&) {
          // The result of the write is not reported.
        }
      } else if (key == 101) {
        // Only once a point cloud exists; its texture comes from the same mapped_frame.
        if (points) points.export_to_ply("./out.ply", mapped_frame);
      }
      if (key == 27 || key == 113) break;
      // Checked again after the key wait, because the wait also handles window events.
      if (window_closed(world.windows, state.WIN_NAME)) break;
    }
    pipeline.stop();
    return 0;
  } catch (const std::exception& e) {
    if (started) pipeline.stop();
    world.out << e.what() << "\n" << std::flush;
    return 1;
  }
}

}  // namespace tarvic_core::demo
