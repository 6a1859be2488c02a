#include "tarvic_core/demo/zq_demo_seams.hpp"

#include <map>

#include <opencv2/highgui.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

namespace tarvic_core::demo {
namespace {

static_assert(kWindowAutosize == cv::WINDOW_AUTOSIZE && kWindowPropAutosize == cv::WND_PROP_AUTOSIZE);
static_assert(kEventMouseMove == cv::EVENT_MOUSEMOVE && kEventLButtonDown == cv::EVENT_LBUTTONDOWN &&
              kEventRButtonDown == cv::EVENT_RBUTTONDOWN && kEventMButtonDown == cv::EVENT_MBUTTONDOWN &&
              kEventLButtonUp == cv::EVENT_LBUTTONUP && kEventRButtonUp == cv::EVENT_RBUTTONUP &&
              kEventMButtonUp == cv::EVENT_MBUTTONUP && kEventMouseWheel == cv::EVENT_MOUSEWHEEL);

class HighguiWindows final : public WindowSystem {
 public:
  void named_window(const std::string& name, int flags) override { cv::namedWindow(name, flags); }
  void resize_window(const std::string& name, int width, int height) override { cv::resizeWindow(name, width, height); }
  void set_title(const std::string& name, const std::string& title) override { cv::setWindowTitle(name, title); }
  void show(const std::string& name, const cv::Mat& image) override { cv::imshow(name, image); }
  int wait_key(int delay_ms) override { return cv::waitKey(delay_ms); }
  double property(const std::string& name, int prop) override {
    // With no window left, highgui's Qt back end throws instead of answering -1.
    try {
      return cv::getWindowProperty(name, prop);
    } catch (const cv::Exception&) {
      return -1;
    }
  }
  void set_mouse_callback(const std::string& name, MouseCallback callback) override {
    // The callbacks live as long as this object; highgui gets a pointer to each.
    auto& slot = callbacks_[name];
    slot = std::make_unique<MouseCallback>(std::move(callback));
    cv::setMouseCallback(
        name, [](int event, int x, int y, int flags, void* user) { (*static_cast<MouseCallback*>(user))(event, x, y, flags); },
        slot.get());
  }
  void destroy_all() override { cv::destroyAllWindows(); }

 private:
  std::map<std::string, std::unique_ptr<MouseCallback>> callbacks_;
};

class Capture final : public VideoSource {
 public:
  bool open(int device) override { return capture_.open(device); }
  bool set(int property, double value) override { return capture_.set(property, value); }
  bool is_opened() const override { return capture_.isOpened(); }
  bool read(cv::Mat& frame) override { return capture_.read(frame); }
  void release() override { capture_.release(); }

 private:
  cv::VideoCapture capture_;
};

class Cascade final : public FaceDetector {
 public:
  bool load(const std::string& file) override {
    try {
      return classifier_.load(file) && !classifier_.empty();
    } catch (const cv::Exception&) {
      return false;
    }
  }
  std::vector<cv::Rect> detect(const cv::Mat& gray) override {
    std::vector<cv::Rect> faces;
    classifier_.detectMultiScale(gray, faces, 1.3, 5);
    return faces;
  }

 private:
  cv::CascadeClassifier classifier_;
};

}  // namespace

std::unique_ptr<WindowSystem> make_highgui_windows() { return std::make_unique<HighguiWindows>(); }
std::unique_ptr<VideoSource> make_video_capture() { return std::make_unique<Capture>(); }
std::unique_ptr<FaceDetector> make_cascade_detector() { return std::make_unique<Cascade>(); }

}  // namespace tarvic_core::demo
