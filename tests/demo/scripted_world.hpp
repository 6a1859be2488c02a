#pragma once
// Scripted windows, camera and face detector for the camera demo programs' tests.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarvic_core/demo/zq_demo_seams.hpp"

namespace tarvic_core::testing_support {

struct WindowCall {
  std::string call;  // "named_window", "resize", "title", "show", "destroy_all", "mouse_callback"
  std::string window;
  std::string text;  // the title
  cv::Mat image;     // a copy of what was shown
};

class ScriptedWindows : public demo::WindowSystem {
 public:
  // Keys returned by successive waits; after the script, `after_script` (q by default).
  std::deque<int> keys;
  int after_script = 113;
  // Runs inside wait number n (0-based) before its key is returned: mouse events go here.
  std::function<void(int)> during_wait;
  // The value property() reports; negative once a test "closes" the window.
  double property_value = 1.0;
  int close_after_waits = -1;  // property turns -1 after this many waits (-1: never)
  // What the visibility property reports (-1: a back end that cannot tell), and after how many
  // waits it turns 0, as when a back end only hides a window the user closed (-1: never).
  double visible_value = 1.0;
  int hide_after_waits = -1;

  std::vector<WindowCall> calls;
  std::vector<int> wait_delays;
  MouseCallback mouse;

  void named_window(const std::string& name, int) override { calls.push_back({"named_window", name, {}, {}}); }
  void resize_window(const std::string& name, int w, int h) override {
    calls.push_back({"resize", name, std::to_string(w) + "x" + std::to_string(h), {}});
  }
  void set_title(const std::string& name, const std::string& title) override { calls.push_back({"title", name, title, {}}); }
  void show(const std::string& name, const cv::Mat& image) override { calls.push_back({"show", name, {}, image.clone()}); }
  int wait_key(int delay_ms) override {
    const int n = static_cast<int>(wait_delays.size());
    wait_delays.push_back(delay_ms);
    if (during_wait) during_wait(n);
    if (close_after_waits >= 0 && n + 1 >= close_after_waits) property_value = -1;
    if (hide_after_waits >= 0 && n + 1 >= hide_after_waits) visible_value = 0;
    if (keys.empty()) return after_script;
    const int key = keys.front();
    keys.pop_front();
    return key;
  }
  double property(const std::string&, int prop) override {
    return prop == demo::kWindowPropVisible && property_value >= 0 ? visible_value : property_value;
  }
  void set_mouse_callback(const std::string& name, MouseCallback callback) override {
    calls.push_back({"mouse_callback", name, {}, {}});
    mouse = std::move(callback);
  }
  void destroy_all() override { calls.push_back({"destroy_all", {}, {}, {}}); }

  std::vector<WindowCall> of(const std::string& call) const {
    std::vector<WindowCall> out;
    for (const auto& c : calls) {
      if (c.call == call) out.push_back(c);
    }
    return out;
  }
};

// Replays frames; an empty Mat in the script is a failed read. After the script every read fails.
class ScriptedCamera : public demo::VideoSource {
 public:
  bool opens = true;
  std::deque<cv::Mat> frames;
  int closes_after_reads = -1;  // is_opened turns false after this many reads
  std::vector<std::pair<int, double>> settings;
  int reads = 0;
  bool released = false;
  bool opened = false;

  bool open(int) override {
    opened = opens;
    return opens;
  }
  bool set(int property, double value) override {
    settings.emplace_back(property, value);
    return false;
  }
  bool is_opened() const override { return opened && (closes_after_reads < 0 || reads < closes_after_reads); }
  bool read(cv::Mat& frame) override {
    ++reads;
    if (frames.empty()) {
      frame.release();
      return false;
    }
    frame = frames.front();
    frames.pop_front();
    return !frame.empty();
  }
  void release() override { released = true; }
};

// Answers each detection with the next list of boxes (none after the script).
class ScriptedDetector : public demo::FaceDetector {
 public:
  bool loads = true;
  std::vector<std::string> loaded;
  std::deque<std::vector<cv::Rect>> boxes;
  bool load(const std::string& file) override {
    loaded.push_back(file);
    return loads;
  }
  std::vector<cv::Rect> detect(const cv::Mat&) override {
    if (boxes.empty()) return {};
    auto out = boxes.front();
    boxes.pop_front();
    return out;
  }
};

}  // namespace tarvic_core::testing_support
