#pragma once
// Our own stand-in of the depth camera SDK: the classes and calls the depth-camera demo programs
// make, over a scenario of devices and frames. The scenario comes from the JSON file named by
// TARVIC_RS2_SCENARIO (read on first use) or from `standin::set_scenario`; without one no
// camera is connected. Every call that changes a camera (stream set-up, start and stop,
// filter options, advanced-mode switches and writes) is logged, in order, in `standin::calls()`.
//
// Frames are synthetic scenes (a background depth with rectangles at set depths) or recorded
// pictures (16-bit depth PNG and colour PNG; a relative file name is taken from the scenario
// file's folder). Intrinsics are pinhole without distortion; the
// colour stream is taken to share the depth stream's viewpoint.
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvic_core::rs2 {

class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class camera_info { name, product_id, product_line, serial_number };
enum class stream { any, depth, color };
enum class format { any, z16, bgr8 };
enum class option { filter_magnitude };

struct intrinsics {
  int width = 0;
  int height = 0;
  float ppx = 0, ppy = 0, fx = 1, fy = 1;
};
// Pinhole deprojection: the camera-space point seen at `pixel` at `depth` metres.
void rs2_deproject_pixel_to_point(float point[3], const intrinsics* intrin, const float pixel[2], float depth);

struct vertex {
  float x, y, z;
};
struct texture_coordinate {
  float u, v;
};

namespace detail {
struct DeviceState;
struct FrameData;
}  // namespace detail

class sensor {
 public:
  explicit sensor(std::string name) : name_(std::move(name)) {}
  bool supports(camera_info info) const { return info == camera_info::name; }
  std::string get_info(camera_info info) const;

 private:
  std::string name_;
};

class device {
 public:
  device() = default;
  explicit device(std::shared_ptr<detail::DeviceState> state) : state_(std::move(state)) {}
  bool supports(camera_info info) const;
  std::string get_info(camera_info info) const;  // throws rs2::error for an unsupported field
  std::vector<sensor> query_sensors() const;
  std::vector<sensor> sensors() const { return query_sensors(); }
  const std::shared_ptr<detail::DeviceState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::DeviceState> state_;
};

class context {
 public:
  std::vector<device> query_devices() const;
};

class video_stream_profile {
 public:
  video_stream_profile() = default;
  explicit video_stream_profile(intrinsics i) : intrinsics_(i) {}
  intrinsics get_intrinsics() const { return intrinsics_; }
  int width() const { return intrinsics_.width; }
  int height() const { return intrinsics_.height; }

 private:
  intrinsics intrinsics_;
};

// A frame: shared pixel data (depth z16, or bgr8 pictures) with its profile.
class frame {
 public:
  frame() = default;
  explicit frame(std::shared_ptr<detail::FrameData> data) : data_(std::move(data)) {}
  explicit operator bool() const { return data_ != nullptr; }
  const void* get_data() const;
  int get_width() const;
  int get_height() const;
  int get_bytes_per_pixel() const;
  int get_stride_in_bytes() const { return get_width() * get_bytes_per_pixel(); }
  video_stream_profile get_profile() const;
  const std::shared_ptr<detail::FrameData>& data() const { return data_; }

 protected:
  std::shared_ptr<detail::FrameData> data_;
};

class video_frame : public frame {
 public:
  using frame::frame;
};

class depth_frame : public video_frame {
 public:
  using video_frame::video_frame;
  // Metres at column x, row y; 0 where there is no depth.
  float get_distance(int x, int y) const;
};

class frameset {
 public:
  frameset() = default;
  frameset(depth_frame depth, video_frame color) : depth_(std::move(depth)), color_(std::move(color)) {}
  depth_frame get_depth_frame() const { return depth_; }
  video_frame get_color_frame() const { return color_; }

 private:
  depth_frame depth_;
  video_frame color_;
};

class points : public frame {
 public:
  points() = default;
  points(std::shared_ptr<std::vector<vertex>> v, std::shared_ptr<std::vector<texture_coordinate>> t)
      : vertices_(std::move(v)), texcoords_(std::move(t)) {}
  explicit operator bool() const { return vertices_ != nullptr; }
  std::size_t size() const { return vertices_ ? vertices_->size() : 0; }
  const vertex* get_vertices() const { return vertices_ ? vertices_->data() : nullptr; }
  const texture_coordinate* get_texture_coordinates() const { return texcoords_ ? texcoords_->data() : nullptr; }
  // An ASCII PLY file of the points with depth, coloured from `texture`.
  void export_to_ply(const std::string& path, const video_frame& texture) const;

 private:
  std::shared_ptr<std::vector<vertex>> vertices_;
  std::shared_ptr<std::vector<texture_coordinate>> texcoords_;
};

class pointcloud {
 public:
  points calculate(const depth_frame& depth);
  // Texture coordinates of later calculations refer to `texture`.
  void map_to(const frame& texture);

 private:
  intrinsics texture_{};
  bool mapped_ = false;
};

class decimation_filter {
 public:
  decimation_filter();
  void set_option(option opt, float value);
  float get_option(option opt) const;
  depth_frame process(const depth_frame& depth) const;

 private:
  int magnitude_ = 2;
};

class colorizer {
 public:
  video_frame colorize(const depth_frame& depth) const;
};

class pipeline;

class pipeline_profile {
 public:
  pipeline_profile() = default;
  pipeline_profile(device dev, intrinsics depth, intrinsics color) : device_(std::move(dev)), depth_(depth), color_(color) {}
  device get_device() const { return device_; }
  video_stream_profile get_stream(stream s) const { return video_stream_profile(s == stream::color ? color_ : depth_); }

 private:
  device device_;
  intrinsics depth_{}, color_{};
};

class pipeline_wrapper {
 public:
  explicit pipeline_wrapper(pipeline& p) : pipeline_(&p) {}
  pipeline* get() const { return pipeline_; }

 private:
  pipeline* pipeline_;
};

struct StreamRequest {
  stream kind;
  int width;  // 0: the device's own size
  int height;
  format fmt;
  int fps;
};

class config {
 public:
  void enable_stream(stream s, format f, int fps);
  void enable_stream(stream s, int width, int height, format f, int fps);
  // The profile of the first connected device, which must serve the enabled streams.
  pipeline_profile resolve(const pipeline_wrapper& wrapper) const;
  const std::vector<StreamRequest>& requests() const { return requests_; }

 private:
  std::vector<StreamRequest> requests_;
};

class pipeline {
 public:
  pipeline_profile start(const config& cfg);
  pipeline_profile start();
  pipeline_profile get_active_profile() const;
  // The next frame set; fails when the scenario has no more frames.
  frameset wait_for_frames(unsigned timeout_ms = 15000);
  void stop();

 private:
  bool started_ = false;
  pipeline_profile profile_;
  std::shared_ptr<detail::DeviceState> device_;
  std::size_t next_frame_ = 0;
};

// Advanced mode of D400-line cameras.
struct STDepthControlGroup {
  std::int64_t plusIncrement = 10;
  std::int64_t minusDecrement = 10;
  std::int64_t deepSeaMedianThreshold = 500;
  std::int64_t scoreThreshA = 1;
  std::int64_t scoreThreshB = 2047;
  std::int64_t textureDifferenceThreshold = 0;
  std::int64_t textureCountThreshold = 0;
  std::int64_t deepSeaSecondPeakThreshold = 325;
  std::int64_t deepSeaNeighborThreshold = 7;
  std::int64_t lrAgreeThreshold = 24;
};
std::ostream& operator<<(std::ostream& out, const STDepthControlGroup& group);

// Every other control group: named fields with their values.
struct control_group {
  std::string kind;
  std::vector<std::pair<std::string, double>> fields;
};
std::ostream& operator<<(std::ostream& out, const control_group& group);

class rs400_advanced_mode {
 public:
  explicit rs400_advanced_mode(const device& dev);
  bool is_enabled() const;
  void toggle_advanced_mode(bool enable);
  STDepthControlGroup get_depth_control(int mode = 0) const;
  void set_depth_control(const STDepthControlGroup& group);
  control_group get_rsm() const;
  control_group get_rau_support_vector_control() const;
  control_group get_color_control() const;
  control_group get_rau_thresholds_control() const;
  control_group get_slo_color_thresholds_control() const;
  control_group get_slo_penalty_control() const;
  control_group get_hdad() const;
  control_group get_color_correction() const;
  control_group get_depth_table() const;
  control_group get_ae_control() const;
  control_group get_census() const;
  std::string serialize_json() const;
  void load_json(const std::string& json);

 private:
  control_group group(const char* kind) const;
  std::shared_ptr<detail::DeviceState> state_;
};

namespace standin {
// Replaces the scenario (a JSON document, see the design notes) and clears the call log.
void set_scenario(const nlohmann::ordered_json& scenario);
void set_scenario_text(const std::string& json_text);
// No scenario: no camera connected.
void clear_scenario();
// Forgets the scenario; the next call reads TARVIC_RS2_SCENARIO again.
void reset();
std::vector<std::string> calls();
// The JSON text last given to load_json on the first device ("" when none).
std::string loaded_json();
}  // namespace standin

}  // namespace tarvic_core::rs2
