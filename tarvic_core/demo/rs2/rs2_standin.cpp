/*
 * Simulates a depth-camera SDK in memory: devices, pipelines, frames, point clouds, filters and
 * advanced-mode controls all read or change one shared Scenario behind g_mutex. The scenario is
 * parsed from JSON, either lazily from the environment by with_scenario or directly by the standin
 * functions. Devices, pipelines and advanced-mode handles share one DeviceState per camera, so
 * toggling advanced mode on one handle changes what query_devices and wait_for_frames see on the
 * others. Frames wrap a shared FrameData holding a cv::Mat, and each filter builds a new FrameData
 * rather than editing its input.
 */
#include "tarvic_core/demo/rs2/rs2_standin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tarvic_core::rs2 {

using Json = nlohmann::ordered_json;

namespace detail {

// Per-camera state, shared by pointer among every device, pipeline and rs400_advanced_mode made
// for the same camera.
struct DeviceState {
  std::optional<std::string> name, product_id;
  std::string product_line;
  std::vector<std::string> sensors;
  bool present = true;
  bool advanced = false;
  // Any value other than "enabled" or "gone" leaves the mode unchanged after a toggle.
  std::string after_toggle = "enabled";  // "enabled", "gone" or "disabled"
  // Bounds returned by get_depth_control modes 1 and 2; they are not enforced by
  // set_depth_control.
  std::int64_t score_min = 0, score_max = 2047;
  STDepthControlGroup depth_control;
  std::string controls_json = R"({"param-depthclampmax": "65536", "param-depthunits": "1000", "param-disableraucolor": 0})";
  std::string loaded_json;
};

// Pixels plus the intrinsics and depth scale they were produced with; filters copy and adjust
// these rather than mutate them.
struct FrameData {
  cv::Mat pixels;  // CV_16UC1 depth or CV_8UC3 colour
  intrinsics intrin;
  float units = 0.001f;
};

}  // namespace detail

namespace {

// One loaded scenario; the call log lives here too, so replacing the scenario empties it.
struct Scenario {
  std::vector<std::shared_ptr<detail::DeviceState>> devices;
  intrinsics depth{640, 480, 320, 240, 600, 600};
  intrinsics color{640, 480, 320, 240, 600, 600};
  float units = 0.001f;
  // Kept as raw JSON and turned into pictures only when wait_for_frames reaches each entry.
  Json frames = Json::array();
  bool repeat = false;
  // Recorded frames named by a relative path lie beside the scenario file.
  std::filesystem::path folder;
  std::vector<std::string> calls;
};

// g_env_read records whether the environment variable has already been consulted, so it is read at
// most once until reset().
std::mutex g_mutex;
std::unique_ptr<Scenario> g_scenario;
bool g_env_read = false;

// Calls made with no scenario loaded are not recorded; must not be called while g_mutex is held,
// as std::mutex is not recursive.
void log_call(const std::string& call) {
  std::lock_guard lock(g_mutex);
  if (g_scenario) g_scenario->calls.push_back(call);
}

// Missing keys fall back to `fallback` for the size, then to values derived from that size: a
// width of 640 gives fx = 640 * 0.9375 = 600 and ppx = 320, and fy copies fx.
intrinsics read_intrinsics(const Json& j, intrinsics fallback) {
  intrinsics i = fallback;
  i.width = j.value("width", fallback.width);
  i.height = j.value("height", fallback.height);
  i.fx = j.value("fx", static_cast<float>(i.width) * 0.9375f);
  i.fy = j.value("fy", i.fx);
  i.ppx = j.value("ppx", static_cast<float>(i.width) / 2);
  i.ppy = j.value("ppy", static_cast<float>(i.height) / 2);
  return i;
}

// Throws nlohmann::json exceptions on wrong types; callers wrap or pass them on.
std::unique_ptr<Scenario> parse(const Json& doc) {
  auto s = std::make_unique<Scenario>();
  for (const Json& d : doc.value("devices", Json::array())) {
    auto dev = std::make_shared<detail::DeviceState>();
    if (d.contains("name")) dev->name = d["name"].get<std::string>();
    if (d.contains("product_id")) dev->product_id = d["product_id"].get<std::string>();
    dev->product_line = d.value("product_line", std::string("D400"));
    dev->sensors = d.value("sensors", std::vector<std::string>{"Stereo Module", "RGB Camera"});
    dev->advanced = d.value("advanced_mode", false);
    dev->after_toggle = d.value("after_toggle", std::string("enabled"));
    if (d.contains("depth_control")) {
      const Json& c = d["depth_control"];
      dev->score_min = c.value("min", dev->score_min);
      dev->score_max = c.value("max", dev->score_max);
      // Only scoreThreshA of the depth-control group can be set from the scenario; the other
      // fields keep the struct defaults.
      dev->depth_control.scoreThreshA = c.value("score", dev->depth_control.scoreThreshA);
    }
    if (d.contains("controls_json")) dev->controls_json = d["controls_json"].get<std::string>();
    s->devices.push_back(dev);
  }
  if (doc.contains("depth")) {
    s->depth = read_intrinsics(doc["depth"], s->depth);
    s->units = doc["depth"].value("units", s->units);
  }
  // Colour defaults to the depth intrinsics when the scenario has no "color" object.
  s->color = read_intrinsics(doc.value("color", Json::object()), s->depth);
  if (doc.contains("color")) {
    // A colour stream of another size sees the same field of view.
    const float kx = static_cast<float>(s->color.width) / static_cast<float>(s->depth.width);
    const float ky = static_cast<float>(s->color.height) / static_cast<float>(s->depth.height);
    if (!doc["color"].contains("fx")) s->color.fx = s->depth.fx * kx;
    if (!doc["color"].contains("fy")) s->color.fy = s->depth.fy * ky;
  }
  s->frames = doc.value("frames", Json::array());
  s->repeat = doc.value("repeat", false);
  return s;
}

// Runs `f` on the scenario (read from TARVIC_RS2_SCENARIO on first use); null when none.
template <class F>
auto with_scenario(F&& f) {
  // The lambda runs under this lock, so it must not call log_call or any other function that takes
  // g_mutex. Because g_env_read is set before the file is opened, a failed read or parse is thrown
  // once and later calls behave as if no scenario were set.
  std::lock_guard lock(g_mutex);
  if (!g_env_read) {
    g_env_read = true;
    if (const char* path = std::getenv("TARVIC_RS2_SCENARIO"); path != nullptr && *path != '\0') {
      std::ifstream in(path);
      if (!in) throw error(std::string("Cannot read the camera scenario ") + path);
      try {
        g_scenario = parse(Json::parse(in));
        g_scenario->folder = std::filesystem::path(path).parent_path();
      } catch (const nlohmann::json::exception& e) {
        throw error(std::string("Bad camera scenario ") + path + ": " + e.what());
      }
    }
  }
  return f(g_scenario.get());
}

// Depths in the JSON are in metres and are stored as raw units: a background of 2.0 with units
// 0.001 becomes 2000.
cv::Mat synthetic_depth(const Json& f, const intrinsics& in, float units) {
  const double background = f.value("background", 0.0);
  cv::Mat depth(in.height, in.width, CV_16UC1, cv::Scalar(std::round(background / units)));
  for (const Json& b : f.value("boxes", Json::array())) {
    // Clipping to the image keeps boxes partly or wholly outside from writing out of range; an
    // empty intersection writes nothing.
    const cv::Rect r = cv::Rect(b.value("x", 0), b.value("y", 0), b.value("w", 0), b.value("h", 0)) &
                       cv::Rect(0, 0, in.width, in.height);
    depth(r).setTo(cv::Scalar(std::round(b.value("depth", 0.0) / units)));
  }
  return depth;
}

// Boxes are given in depth-pixel coordinates and scaled to the colour size, so the same box lands
// on the same scene area in both streams.
cv::Mat synthetic_color(const Json& f, const intrinsics& color, const intrinsics& depth) {
  cv::Mat img(color.height, color.width, CV_8UC3);
  for (int r = 0; r < img.rows; ++r) {
    for (int c = 0; c < img.cols; ++c) {
      // Background gradient: blue rises left to right, green top to bottom, red fixed at 128; the
      // max(1, …) avoids dividing by zero for a one-pixel image.
      img.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<std::uint8_t>(c * 255 / std::max(1, img.cols - 1)),
                                          static_cast<std::uint8_t>(r * 255 / std::max(1, img.rows - 1)), 128);
    }
  }
  const double kx = static_cast<double>(color.width) / depth.width, ky = static_cast<double>(color.height) / depth.height;
  for (const Json& b : f.value("boxes", Json::array())) {
    // BGR order, so the default {0, 0, 255} is pure red; a list shorter than three entries makes
    // bgr.at throw std::out_of_range.
    const std::vector<int> bgr = b.value("color", std::vector<int>{0, 0, 255});
    const cv::Rect r(static_cast<int>(b.value("x", 0) * kx), static_cast<int>(b.value("y", 0) * ky),
                     static_cast<int>(b.value("w", 0) * kx), static_cast<int>(b.value("h", 0) * ky));
    img(r & cv::Rect(0, 0, img.cols, img.rows)).setTo(cv::Scalar(bgr.at(0), bgr.at(1), bgr.at(2)));
  }
  return img;
}

std::shared_ptr<detail::FrameData> make_frame(cv::Mat pixels, intrinsics in, float units) {
  auto data = std::make_shared<detail::FrameData>();
  data->pixels = std::move(pixels);
  data->intrin = in;
  data->units = units;
  return data;
}

// A zero width or height in a request matches any size; otherwise it must equal the scenario size,
// e.g. a 1280x720 depth request against 640x480 fails.
void check_streams(const config& cfg, const Scenario& s) {
  for (const StreamRequest& r : cfg.requests()) {
    const intrinsics& have = r.kind == stream::color ? s.color : s.depth;
    if ((r.width != 0 && r.width != have.width) || (r.height != 0 && r.height != have.height)) {
      throw error("Couldn't resolve requests");
    }
  }
}

}  // namespace

// Example: pixel x 920 with ppx 320, fx 600 and depth 2 gives x = 1 and point[0] = 2 metres.
void rs2_deproject_pixel_to_point(float point[3], const intrinsics* intrin, const float pixel[2], float depth) {
  const float x = (pixel[0] - intrin->ppx) / intrin->fx;
  const float y = (pixel[1] - intrin->ppy) / intrin->fy;
  point[0] = depth * x;
  point[1] = depth * y;
  point[2] = depth;
}

// Sensors report only their name; every other field throws.
std::string sensor::get_info(camera_info info) const {
  if (info != camera_info::name) throw error("object doesn't support this camera info");
  return name_;
}

// Name and product id depend on the scenario; product line always has a value, serial number never
// does.
bool device::supports(camera_info info) const {
  switch (info) {
    case camera_info::name: return state_->name.has_value();
    case camera_info::product_id: return state_->product_id.has_value();
    case camera_info::product_line: return true;
    case camera_info::serial_number: return false;
  }
  return false;
}

std::string device::get_info(camera_info info) const {
  if (!supports(info)) throw error("object doesn't support this camera info");
  switch (info) {
    case camera_info::name: return *state_->name;
    case camera_info::product_id: return *state_->product_id;
    default: return state_->product_line;
  }
}

// Sensors are rebuilt from the names on each call, so they carry no state of their own.
std::vector<sensor> device::query_sensors() const {
  std::vector<sensor> out;
  for (const std::string& n : state_->sensors) out.emplace_back(n);
  return out;
}

std::vector<device> context::query_devices() const {
  return with_scenario([](Scenario* s) {
    std::vector<device> out;
    if (s == nullptr) return out;
    for (const auto& d : s->devices) {
      // Devices marked absent after an advanced-mode toggle disappear from enumeration but keep
      // their state.
      if (d->present) out.emplace_back(d);
    }
    return out;
  });
}

const void* frame::get_data() const { return data_->pixels.data; }
int frame::get_width() const { return data_->pixels.cols; }
int frame::get_height() const { return data_->pixels.rows; }
// 2 for depth (CV_16UC1) and 3 for bgr8 colour (CV_8UC3).
int frame::get_bytes_per_pixel() const { return static_cast<int>(data_->pixels.elemSize()); }
video_stream_profile frame::get_profile() const { return video_stream_profile(data_->intrin); }

float depth_frame::get_distance(int x, int y) const {
  if (x < 0 || y < 0 || x >= data_->pixels.cols || y >= data_->pixels.rows) throw error("out of range value for argument \"x\"");
  // Example: a raw value of 1500 with units 0.001 returns 1.5.
  return static_cast<float>(data_->pixels.at<std::uint16_t>(y, x)) * data_->units;
}

// Logged before the file is opened, so a failed open still appears in the call log.
void points::export_to_ply(const std::string& path, const video_frame& texture) const {
  log_call("export_to_ply " + path);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < size(); ++i) {
    // Points without depth are left out, so the vertex count in the header equals kept.size(), not
    // size().
    if ((*vertices_)[i].z != 0) kept.push_back(i);
  }
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw error("Cannot open " + path);
  out << "ply\nformat ascii 1.0\ncomment written by the camera stand-in\nelement vertex " << kept.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
         "property uchar blue\nend_header\n";
  // Without a usable colour texture, every point is written white.
  const cv::Mat* tex = texture ? &texture.data()->pixels : nullptr;
  for (std::size_t i : kept) {
    const vertex& v = (*vertices_)[i];
    cv::Vec3b bgr(255, 255, 255);
    if (tex != nullptr && tex->type() == CV_8UC3) {
      const texture_coordinate& t = (*texcoords_)[i];
      // u and v are fractions of the texture size; clamping maps u = 1.0 to the last column
      // instead of one past it.
      const int col = std::clamp(static_cast<int>(t.u * static_cast<float>(tex->cols)), 0, tex->cols - 1);
      const int row = std::clamp(static_cast<int>(t.v * static_cast<float>(tex->rows)), 0, tex->rows - 1);
      bgr = tex->at<cv::Vec3b>(row, col);
    }
    // Colours are stored BGR, but PLY expects red, green, blue, hence the reversed order.
    out << v.x << ' ' << v.y << ' ' << v.z << ' ' << int{bgr[2]} << ' ' << int{bgr[1]} << ' ' << int{bgr[0]} << '\n';
  }
}

// One vertex and texture coordinate is produced per pixel in row order, so index k equals y * cols
// + x even for pixels without depth.
points pointcloud::calculate(const depth_frame& depth) {
  const detail::FrameData& d = *depth.data();
  // Until map_to is called, texture coordinates refer to the depth frame itself.
  const intrinsics tex = mapped_ ? texture_ : d.intrin;
  auto verts = std::make_shared<std::vector<vertex>>(static_cast<std::size_t>(d.pixels.total()));
  auto coords = std::make_shared<std::vector<texture_coordinate>>(verts->size());
  std::size_t k = 0;
  for (int y = 0; y < d.pixels.rows; ++y) {
    const auto* row = d.pixels.ptr<std::uint16_t>(y);
    for (int x = 0; x < d.pixels.cols; ++x, ++k) {
      const float z = static_cast<float>(row[x]) * d.units;
      if (z == 0) {
        (*verts)[k] = {0, 0, 0};
        (*coords)[k] = {0, 0};
        continue;
      }
      // Projects the camera-space point back through the texture intrinsics and divides by the
      // texture size, giving normalised u and v.
      const float pixel[2] = {static_cast<float>(x), static_cast<float>(y)};
      float p[3];
      rs2_deproject_pixel_to_point(p, &d.intrin, pixel, z);
      (*verts)[k] = {p[0], p[1], p[2]};
      (*coords)[k] = {(p[0] / p[2] * tex.fx + tex.ppx) / static_cast<float>(tex.width),
                      (p[1] / p[2] * tex.fy + tex.ppy) / static_cast<float>(tex.height)};
    }
  }
  return points(verts, coords);
}

// Only the intrinsics are kept; the texture pixels are passed again to export_to_ply.
void pointcloud::map_to(const frame& texture) {
  texture_ = texture.data()->intrin;
  mapped_ = true;
}

decimation_filter::decimation_filter() = default;

// Accepts 1 to 8; fractional values are truncated, so 2.7 gives magnitude 2. Only the filter
// magnitude option exists, so the option argument is ignored.
void decimation_filter::set_option(option, float value) {
  if (value < 1 || value > 8) throw error("value not in range");
  magnitude_ = static_cast<int>(value);
  log_call("decimation_filter.set_option filter_magnitude " + std::to_string(magnitude_));
}

float decimation_filter::get_option(option) const { return static_cast<float>(magnitude_); }

// Each output pixel averages one m-by-m block; a trailing partial block is dropped, so 481 rows at
// m = 2 give 240.
depth_frame decimation_filter::process(const depth_frame& depth) const {
  const detail::FrameData& d = *depth.data();
  const int m = magnitude_;
  // Magnitude 1 returns the input frame itself, sharing its pixels.
  if (m == 1) return depth;
  cv::Mat out(d.pixels.rows / m, d.pixels.cols / m, CV_16UC1);
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) {
      // The mean of the block's valid depths.
      std::uint32_t sum = 0, count = 0;
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
          const std::uint16_t v = d.pixels.at<std::uint16_t>(r * m + i, c * m + j);
          if (v != 0) {
            sum += v;
            ++count;
          }
        }
      }
      // Rounded mean of the non-zero depths: 1000 and 1001 with two zeros give (2001 + 1) / 2 =
      // 1001; an all-zero block stays 0.
      out.at<std::uint16_t>(r, c) = static_cast<std::uint16_t>(count == 0 ? 0 : (sum + count / 2) / count);
    }
  }
  intrinsics in = d.intrin;
  in.width = out.cols;
  in.height = out.rows;
  // Scaling focal lengths and principal point by 1/m keeps deprojection consistent, e.g. fx 600
  // and width 640 at m = 2 become 300 and 320.
  in.fx /= static_cast<float>(m);
  in.fy /= static_cast<float>(m);
  in.ppx /= static_cast<float>(m);
  in.ppy /= static_cast<float>(m);
  return depth_frame(make_frame(out, in, d.units));
}

video_frame colorizer::colorize(const depth_frame& depth) const {
  const detail::FrameData& d = *depth.data();
  cv::Mat scaled, colored;
  // 0 to 4 m over the colour map; no depth stays black.
  d.pixels.convertTo(scaled, CV_8U, 255.0 * d.units / 4.0);
  // With units 0.001 the scale is 0.06375, so a raw 4000 (4 m) maps to 255, and anything farther
  // saturates at 255.
  cv::applyColorMap(scaled, colored, cv::COLORMAP_JET);
  // Without this mask, zero-depth pixels would take the colour map's lowest colour.
  colored.setTo(cv::Scalar(0, 0, 0), d.pixels == 0);
  return video_frame(make_frame(colored, d.intrin, d.units));
}

// Width and height 0 mean "any size" to check_streams.
void config::enable_stream(stream s, format f, int fps) { requests_.push_back({s, 0, 0, f, fps}); }
void config::enable_stream(stream s, int width, int height, format f, int fps) {
  requests_.push_back({s, width, height, f, fps});
}

// If no device is present, this throws before check_streams, so a null scenario is never
// dereferenced.
pipeline_profile config::resolve(const pipeline_wrapper&) const {
  return with_scenario([&](Scenario* s) {
    std::shared_ptr<detail::DeviceState> dev;
    if (s != nullptr) {
      for (const auto& d : s->devices) {
        if (d->present) {
          dev = d;
          break;
        }
      }
    }
    if (!dev) throw error("No device connected");
    check_streams(*this, *s);
    return pipeline_profile(device(dev), s->depth, s->color);
  });
}

pipeline_profile pipeline::start(const config& cfg) {
  pipeline_wrapper wrapper(*this);
  // Resolving first means a failed start logs nothing and leaves started_ and the frame position
  // as they were.
  profile_ = cfg.resolve(wrapper);
  device_ = profile_.get_device().state();
  for (const StreamRequest& r : cfg.requests()) {
    log_call(std::string("enable_stream ") + (r.kind == stream::color ? "color" : "depth") + " " +
             std::to_string(r.width) + "x" + std::to_string(r.height) + " " + (r.fmt == format::z16 ? "z16" : "bgr8") +
             " " + std::to_string(r.fps));
  }
  log_call("pipeline.start");
  started_ = true;
  // Each start replays the scenario frames from the first one.
  next_frame_ = 0;
  return profile_;
}

pipeline_profile pipeline::start() { return start(config()); }

pipeline_profile pipeline::get_active_profile() const {
  if (!started_) throw error("get_active_profile() can only be called between a start() and a following stop()");
  return profile_;
}

// The timeout is used only in the error text; nothing waits.
frameset pipeline::wait_for_frames(unsigned timeout_ms) {
  if (!started_) throw error("wait_for_frames cannot be called before start()");
  return with_scenario([&](Scenario* s) {
    const std::size_t n = s == nullptr ? 0 : s->frames.size();
    // Without "repeat", the call fails after the last frame; with it, frames cycle by next_frame_
    // modulo n. A device made absent by an advanced-mode toggle also ends the stream.
    if (n == 0 || (!s->repeat && next_frame_ >= n) || !device_->present) {
      throw error("Frame didn't arrive within " + std::to_string(timeout_ms));
    }
    const Json& f = s->frames[next_frame_ % n];
    ++next_frame_;
    cv::Mat depth, color;
    if (f.contains("depth_png")) {
      const std::string depth_png = (s->folder / f["depth_png"].get<std::string>()).string();
      // IMREAD_ANYDEPTH keeps 16-bit values; an 8-bit depth file fails the CV_16UC1 check below.
      depth = cv::imread(depth_png, cv::IMREAD_ANYDEPTH);
      if (f.contains("color_png")) color = cv::imread((s->folder / f["color_png"].get<std::string>()).string(), cv::IMREAD_COLOR);
      if (depth.empty() || depth.type() != CV_16UC1) throw error("Cannot read recorded depth " + depth_png);
      // A missing or unreadable colour file gives a black frame of the scenario colour size rather
      // than an error.
      if (color.empty()) color = cv::Mat(s->color.height, s->color.width, CV_8UC3, cv::Scalar(0, 0, 0));
    } else {
      depth = synthetic_depth(f, s->depth, s->units);
      color = synthetic_color(f, s->color, s->depth);
    }
    // "missing" set to "depth" or "color" yields an empty frame for that stream, whose operator
    // bool is false.
    const std::string missing = f.value("missing", std::string());
    // Sizes follow the actual images, which may differ from the scenario for recorded frames;
    // focal lengths and principal points are not rescaled.
    intrinsics din = s->depth, cin = s->color;
    din.width = depth.cols;
    din.height = depth.rows;
    cin.width = color.cols;
    cin.height = color.rows;
    depth_frame df = missing == "depth" ? depth_frame() : depth_frame(make_frame(depth, din, s->units));
    video_frame cf = missing == "color" ? video_frame() : video_frame(make_frame(color, cin, s->units));
    return frameset(df, cf);
  });
}

void pipeline::stop() {
  if (!started_) throw error("stop() cannot be called before start()");
  started_ = false;
  log_call("pipeline.stop");
}

// Prints every field as "name: value", separated by commas, in declaration order.
std::ostream& operator<<(std::ostream& out, const STDepthControlGroup& g) {
  return out << "plusIncrement: " << g.plusIncrement << ", minusDecrement: " << g.minusDecrement
             << ", deepSeaMedianThreshold: " << g.deepSeaMedianThreshold << ", scoreThreshA: " << g.scoreThreshA
             << ", scoreThreshB: " << g.scoreThreshB << ", textureDifferenceThreshold: " << g.textureDifferenceThreshold
             << ", textureCountThreshold: " << g.textureCountThreshold
             << ", deepSeaSecondPeakThreshold: " << g.deepSeaSecondPeakThreshold
             << ", deepSeaNeighborThreshold: " << g.deepSeaNeighborThreshold << ", lrAgreeThreshold: " << g.lrAgreeThreshold;
}

// Example: {"census", {{"uDiameter", 9}, {"vDiameter", 9}}} prints "uDiameter: 9, vDiameter: 9";
// the kind is not printed.
std::ostream& operator<<(std::ostream& out, const control_group& g) {
  for (std::size_t i = 0; i < g.fields.size(); ++i) {
    out << (i == 0 ? "" : ", ") << g.fields[i].first << ": " << g.fields[i].second;
  }
  return out;
}

// A default-constructed device has no state and is rejected here.
rs400_advanced_mode::rs400_advanced_mode(const device& dev) : state_(dev.state()) {
  if (!state_) throw error("Device does not support advanced mode");
}

bool rs400_advanced_mode::is_enabled() const { return state_->advanced; }

void rs400_advanced_mode::toggle_advanced_mode(bool enable) {
  log_call(std::string("toggle_advanced_mode ") + (enable ? "true" : "false"));
  // The camera resets: it comes back with the new mode, without it, or not at all.
  if (state_->after_toggle == "gone") {
    // The camera stays absent until the scenario is replaced; query_devices, resolve and
    // wait_for_frames all observe this.
    state_->present = false;
  } else if (state_->after_toggle == "enabled") {
    state_->advanced = enable;
  }
}

// Mode 0 (or any other value) returns the current values; mode 1 and mode 2 replace only
// scoreThreshA with the scenario minimum or maximum.
STDepthControlGroup rs400_advanced_mode::get_depth_control(int mode) const {
  STDepthControlGroup g = state_->depth_control;
  if (mode == 1) g.scoreThreshA = state_->score_min;
  if (mode == 2) g.scoreThreshA = state_->score_max;
  return g;
}

// Requires advanced mode to be enabled; a rejected write is not logged.
void rs400_advanced_mode::set_depth_control(const STDepthControlGroup& group) {
  if (!state_->advanced) throw error("Advanced mode is not enabled");
  log_call("set_depth_control scoreThreshA " + std::to_string(group.scoreThreshA));
  state_->depth_control = group;
}

// Fixed placeholder values; none of these groups can be changed.
control_group rs400_advanced_mode::group(const char* kind) const { return {kind, {{"value", 1}, {"enabled", 1}}}; }
control_group rs400_advanced_mode::get_rsm() const { return {"rsm", {{"rsmBypass", 0}, {"diffThresh", 4}, {"sloRauDiffThresh", 1}, {"removeThresh", 63}}}; }
control_group rs400_advanced_mode::get_rau_support_vector_control() const { return group("rau_support_vector_control"); }
control_group rs400_advanced_mode::get_color_control() const { return {"color_control", {{"disableSADColor", 0}, {"disableRAUColor", 0}}}; }
control_group rs400_advanced_mode::get_rau_thresholds_control() const { return group("rau_thresholds_control"); }
control_group rs400_advanced_mode::get_slo_color_thresholds_control() const { return group("slo_color_thresholds_control"); }
control_group rs400_advanced_mode::get_slo_penalty_control() const { return group("slo_penalty_control"); }
control_group rs400_advanced_mode::get_hdad() const { return {"hdad", {{"lambdaCensus", 26}, {"lambdaAD", 800}, {"ignoreSAD", 0}}}; }
control_group rs400_advanced_mode::get_color_correction() const { return group("color_correction"); }
control_group rs400_advanced_mode::get_depth_table() const { return {"depth_table", {{"depthUnits", 1000}, {"depthClampMin", 0}, {"depthClampMax", 65536}}}; }
control_group rs400_advanced_mode::get_ae_control() const { return {"ae_control", {{"meanIntensitySetPoint", 1536}}}; }
control_group rs400_advanced_mode::get_census() const { return {"census", {{"uDiameter", 9}, {"vDiameter", 9}}}; }

// Returns the scenario text verbatim; load_json does not alter what is returned here.
std::string rs400_advanced_mode::serialize_json() const { return state_->controls_json; }

void rs400_advanced_mode::load_json(const std::string& json) {
  // Rejects invalid JSON before logging, so only accepted texts appear in the call log.
  if (!Json::accept(json)) throw error("Failed to parse the JSON controls");
  log_call("load_json " + json);
  state_->loaded_json = json;
}

namespace standin {

void set_scenario(const Json& scenario) {
  // Parsing happens outside the lock, so a parse error leaves the current scenario and its log
  // untouched.
  auto parsed = parse(scenario);
  std::lock_guard lock(g_mutex);
  // Marking the environment as read keeps TARVIC_RS2_SCENARIO from replacing this scenario later.
  g_env_read = true;
  g_scenario = std::move(parsed);
}

void set_scenario_text(const std::string& json_text) { set_scenario(Json::parse(json_text)); }

// Unlike reset, this keeps the environment from being consulted, so no camera is connected until a
// new scenario is set.
void clear_scenario() {
  std::lock_guard lock(g_mutex);
  g_env_read = true;
  g_scenario.reset();
}

void reset() {
  std::lock_guard lock(g_mutex);
  g_env_read = false;
  g_scenario.reset();
}

// Returns a copy, so later calls do not change the returned list.
std::vector<std::string> calls() {
  std::lock_guard lock(g_mutex);
  return g_scenario ? g_scenario->calls : std::vector<std::string>{};
}

// Reads only the first scenario device, whether or not it is present.
std::string loaded_json() {
  std::lock_guard lock(g_mutex);
  return g_scenario && !g_scenario->devices.empty() ? g_scenario->devices.front()->loaded_json : std::string();
}

}  // namespace standin
}  // namespace tarvic_core::rs2
