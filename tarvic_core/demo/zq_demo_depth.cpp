/*
 * Drives a depth camera through the rs2 calls in three console or window programs.
 * run_advance_mode finds the first device whose product id is in DS5_product_ids and switches
 * advanced mode on, toggling and finding the device again until it reports enabled. It then prints
 * every control group, rewrites one depth-control value and loads the serialized controls back as
 * JSON. run_read_depth_1 turns each depth frame into a character map of near pixels through
 * coverage_char. run_read_depth_2 streams depth and colour and shows each frame pair, built by
 * depth_colormap_of and side_by_side, in a window. Each program catches exceptions, prints their
 * message and returns 1.
 */
#include "tarvic_core/demo/zq_demo_depth.hpp"

#include <algorithm>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "tarvic_core/demo/rs2/rs2_standin.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::demo {

// Compared as exact strings with the device's product_id info, so the text must match what the
// device reports character for character.
const std::vector<std::string> DS5_product_ids{"0AD1", "0AD2", "0AD3", "0AD4", "0AD5", "0AF6", "0AFE",
                                               "0AFF", "0B00", "0B01", "0B03", "0B07", "0B3A", "0B5C"};

namespace {

constexpr const char* kNoD400 = "No D400 product line device that supports advanced mode was found";
constexpr const char* kNoColour = "The demo requires Depth camera with Color sensor";

// Python's print of a heading and an object: the two texts with one space between.
template <class T>
void print_pair(std::ostream& out, const std::string& heading, const T& value) {
  // The headings passed in end with a newline, so the space starts the value's own line: "RSM: \n"
  // gives "RSM: " on one line and a space plus the value on the next.
  out << heading << ' ' << value << '\n';
}

bool has_colour_sensor(const rs2::device& device) {
  for (const rs2::sensor& s : device.query_sensors()) {
    // Only a sensor whose name info is exactly "RGB Camera" counts; without one, run_read_depth_2
    // returns 1 before any stream starts.
    if (s.get_info(rs2::camera_info::name) == "RGB Camera") return true;
  }
  return false;
}

}  // namespace

rs2::device find_device_that_supports_advanced_mode(std::ostream& out) {
  rs2::context ctx;
  // Devices are tried in the context's order and the first match is returned, so with two listed
  // devices the earlier one wins.
  for (const rs2::device& dev : ctx.query_devices()) {
    // A device that does not report a product id is skipped rather than failing the search.
    if (!dev.supports(rs2::camera_info::product_id)) continue;
    const std::string id = dev.get_info(rs2::camera_info::product_id);
    if (std::find(DS5_product_ids.begin(), DS5_product_ids.end(), id) == DS5_product_ids.end()) continue;
    // The name is only printed, not required: a listed device without name info is still returned.
    if (dev.supports(rs2::camera_info::name)) {
      out << "Found device that supports advanced mode: " << dev.get_info(rs2::camera_info::name) << "\n" << std::flush;
    }
    return dev;
  }
  // Reached when nothing matched, including when no device is connected; run_advance_mode catches
  // it and prints its message.
  throw rs2::error(kNoD400);
}

std::string json_string_of(const std::string& serialized_string) {
  const Json as_json_object = Json::parse(serialized_string);
  // Parsing throws on malformed text; an empty object or any non-object value is refused here as
  // well, so load_json never receives a document without entries.
  if (!as_json_object.is_object() || as_json_object.empty()) {
    throw std::runtime_error("The camera's controls as JSON hold no entry");
  }
  return json_dumps(as_json_object);
}

int run_advance_mode(AdvanceModeWorld& world) {
  std::ostream& out = world.out;
  try {
    rs2::device dev = find_device_that_supports_advanced_mode(out);
    // Held through a pointer so that the loop below can replace it with an object built on the
    // device found again.
    auto advnc_mode = std::make_unique<rs2::rs400_advanced_mode>(dev);
    out << "Advanced mode is " << (advnc_mode->is_enabled() ? "enabled" : "disabled") << "\n" << std::flush;
    // Repeats until the newly built object reports enabled: toggle, wait through world.sleep, look
    // the device up again, rebuild the advanced-mode object on it, then check again.
    while (!advnc_mode->is_enabled()) {
      out << "Trying to enable advanced mode...\n";
      advnc_mode->toggle_advanced_mode(true);
      out << "Sleeping for 5 seconds...\n" << std::flush;
      world.sleep(std::chrono::seconds(5));
      dev = find_device_that_supports_advanced_mode(out);
      advnc_mode = std::make_unique<rs2::rs400_advanced_mode>(dev);
      out << "Advanced mode is " << (advnc_mode->is_enabled() ? "enabled" : "disabled") << "\n" << std::flush;
    }
    rs2::rs400_advanced_mode& a = *advnc_mode;
    // Each group is fetched and printed in this fixed order; a getter that throws ends the run
    // with status 1 before the later groups are printed.
    print_pair(out, "Depth Control: \n", a.get_depth_control());
    print_pair(out, "RSM: \n", a.get_rsm());
    print_pair(out, "RAU Support Vector Control: \n", a.get_rau_support_vector_control());
    print_pair(out, "Color Control: \n", a.get_color_control());
    print_pair(out, "RAU Thresholds Control: \n", a.get_rau_thresholds_control());
    print_pair(out, "SLO Color Thresholds Control: \n", a.get_slo_color_thresholds_control());
    print_pair(out, "SLO Penalty Control: \n", a.get_slo_penalty_control());
    print_pair(out, "HDAD: \n", a.get_hdad());
    print_pair(out, "Color Correction: \n", a.get_color_correction());
    print_pair(out, "Depth Table: \n", a.get_depth_table());
    print_pair(out, "Auto Exposure Control: \n", a.get_ae_control());
    print_pair(out, "Census: \n", a.get_census());

    // Passed as the mode argument of get_depth_control; the two results are printed as the minimum
    // and maximum groups.
    constexpr int query_min_values_mode = 1;
    constexpr int query_max_values_mode = 2;
    rs2::STDepthControlGroup current_std_depth_control_group = a.get_depth_control();
    const rs2::STDepthControlGroup min_std_depth_control_group = a.get_depth_control(query_min_values_mode);
    const rs2::STDepthControlGroup max_std_depth_control_group = a.get_depth_control(query_max_values_mode);
    print_pair(out, "Depth Control Min Values: \n ", min_std_depth_control_group);
    print_pair(out, "Depth Control Max Values: \n ", max_std_depth_control_group);
    // Only scoreThreshA changes, and the other fields keep the current values read above. The new
    // value is half the difference of the limits: with min 0 and max 2046 it is (2046 - 0) / 2 =
    // 1023.
    current_std_depth_control_group.scoreThreshA =
        (max_std_depth_control_group.scoreThreshA - min_std_depth_control_group.scoreThreshA) / 2;
    a.set_depth_control(current_std_depth_control_group);
    // Read back from the device rather than reprinting the local copy, so the output shows what
    // the device holds after the write.
    print_pair(out, "After Setting new value, Depth Control: \n", a.get_depth_control());

    const std::string serialized_string = a.serialize_json();
    // Printed and flushed before parsing, so a parse failure still leaves the JSON text on the
    // console ahead of the error message.
    print_pair(out, "Controls as JSON: \n", serialized_string);
    out << std::flush;
    const std::string json_string = json_string_of(serialized_string);
    a.load_json(json_string);
    return 0;
  } catch (const std::exception& e) {
    // Any failure from the device search through load_json lands here, including the rs2::error
    // thrown when no listed device is found.
    out << e.what() << "\n" << std::flush;
    return 1;
  }
}

char coverage_char(int count) {
  static constexpr const char* kRamp = " .:nhBXWW";
  // Each cell covers 10 columns by 20 rows, so count runs from 0 to 200; dividing by 25 picks one
  // of nine characters. For example 60 gives index 2, ':', and 200 gives 8, 'W'.
  return kRamp[std::clamp(count / 25, 0, 8)];
}

int run_read_depth_1(std::ostream& out) {
  try {
    rs2::pipeline pipeline;
    rs2::config config;
    // Fixed 640x480 depth; the loops below hard-code the same size.
    config.enable_stream(rs2::stream::depth, 640, 480, rs2::format::z16, 30);
    pipeline.start(config);
    // One counter per 10-pixel column band: 640 / 10 = 64 cells per printed line.
    int coverage[64] = {};
    // The loop has no exit of its own; the function returns only through the exception handler,
    // with status 1.
    for (;;) {
      const rs2::frameset frames = pipeline.wait_for_frames();
      const rs2::depth_frame depth = frames.get_depth_frame();
      if (!depth) continue;
      std::fill(std::begin(coverage), std::end(coverage), 0);
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          const float dist = depth.get_distance(x, y);
          // Only distances strictly between 0 and 1 count; 0 and anything from 1 up are left out.
          if (0 < dist && dist < 1) ++coverage[x / 10];
        }
        // After rows 19, 39, ..., 479: one line per 20 rows, 24 lines per frame, and each line
        // clears the cells it reads.
        if (y % 20 == 19) {
          std::string line;
          for (int& c : coverage) {
            line += coverage_char(c);
            c = 0;
          }
          out << line << "\n";
        }
      }
      out << std::flush;
    }
  } catch (const std::exception& e) {
    out << e.what() << "\n" << std::flush;
    return 1;
  }
}

cv::Mat depth_colormap_of(const cv::Mat& depth_image) {
  cv::Mat scaled, colormap;
  // convertScaleAbs multiplies by 0.03 and saturates to 8 bits: a depth value of 1000 becomes 30,
  // and anything from 8500 up becomes 255 before JET colours it.
  cv::convertScaleAbs(depth_image, scaled, 0.03);
  cv::applyColorMap(scaled, colormap, cv::COLORMAP_JET);
  return colormap;
}

cv::Mat side_by_side(const cv::Mat& color_image, const cv::Mat& depth_colormap) {
  cv::Mat images;
  // When the shapes differ, the colour picture is resized to the colormap's columns and rows with
  // INTER_AREA. For example, a 960x540 colour frame beside a 640x480 map becomes 640x480, giving a
  // 1280x480 result.
  if (color_image.size != depth_colormap.size || color_image.channels() != depth_colormap.channels()) {
    cv::Mat resized_color_image;
    cv::resize(color_image, resized_color_image, cv::Size(depth_colormap.cols, depth_colormap.rows), 0, 0, cv::INTER_AREA);
    cv::hconcat(resized_color_image, depth_colormap, images);
  } else {
    cv::hconcat(color_image, depth_colormap, images);
  }
  return images;
}

int run_read_depth_2(DepthViewerWorld& world) {
  rs2::pipeline pipeline;
  // Records whether stop() is owed, so that the handler never stops a pipeline that did not start.
  bool started = false;
  try {
    rs2::config config;
    rs2::pipeline_wrapper pipeline_wrapper(pipeline);
    // The config is resolved against the pipeline only to learn the device before any stream is
    // enabled.
    const rs2::pipeline_profile pipeline_profile = config.resolve(pipeline_wrapper);
    const rs2::device device = pipeline_profile.get_device();
    const std::string device_product_line = device.get_info(rs2::camera_info::product_line);
    if (!has_colour_sensor(device)) {
      world.out << kNoColour << "\n" << std::flush;
      return 1;
    }
    config.enable_stream(rs2::stream::depth, 640, 480, rs2::format::z16, 30);
    // L500 devices get a 960x540 colour stream and all others 640x480; side_by_side evens out the
    // difference.
    if (device_product_line == "L500") {
      config.enable_stream(rs2::stream::color, 960, 540, rs2::format::bgr8, 30);
    } else {
      config.enable_stream(rs2::stream::color, 640, 480, rs2::format::bgr8, 30);
    }
    pipeline.start(config);
    started = true;
    for (;;) {
      // Checked once per pass, before the blocking wait, so an interruption is seen only after the
      // current wait returns; the pipeline is stopped before status 130.
      if (world.interrupted()) {
        pipeline.stop();
        return 130;
      }
      const rs2::frameset frames = pipeline.wait_for_frames();
      const rs2::depth_frame depth_frame = frames.get_depth_frame();
      const rs2::video_frame color_frame = frames.get_color_frame();
      // A picture needs both frames; incomplete frame sets are skipped.
      if (!depth_frame || !color_frame) continue;
      // These Mats wrap the frames' buffers without copying, so they are valid only while
      // depth_frame and color_frame live, which covers this pass's show.
      const cv::Mat depth_image(depth_frame.get_height(), depth_frame.get_width(), CV_16UC1,
                                const_cast<void*>(depth_frame.get_data()));
      const cv::Mat color_image(color_frame.get_height(), color_frame.get_width(), CV_8UC3,
                                const_cast<void*>(color_frame.get_data()));
      const cv::Mat images = side_by_side(color_image, depth_colormap_of(depth_image));
      world.windows.named_window("RealSense", kWindowAutosize);
      world.windows.show("RealSense", images);
      // The 1 ms key wait lets the window handle its events; the key itself is ignored.
      world.windows.wait_key(1);
    }
  } catch (const std::exception& e) {
    if (started) pipeline.stop();
    world.out << e.what() << "\n" << std::flush;
    return 1;
  }
}

}  // namespace tarvic_core::demo
