#include "tarvic_core/demo/zq_demo_seams.hpp"

#include <map>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <opencv2/highgui.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

namespace tarvic_core::demo {
namespace {

static_assert(kWindowAutosize == cv::WINDOW_AUTOSIZE && kWindowGuiNormal == cv::WINDOW_GUI_NORMAL &&
              kWindowPropAutosize == cv::WND_PROP_AUTOSIZE && kWindowPropVisible == cv::WND_PROP_VISIBLE);
static_assert(kEventMouseMove == cv::EVENT_MOUSEMOVE && kEventLButtonDown == cv::EVENT_LBUTTONDOWN &&
              kEventRButtonDown == cv::EVENT_RBUTTONDOWN && kEventMButtonDown == cv::EVENT_MBUTTONDOWN &&
              kEventLButtonUp == cv::EVENT_LBUTTONUP && kEventRButtonUp == cv::EVENT_RBUTTONUP &&
              kEventMButtonUp == cv::EVENT_MBUTTONUP && kEventMouseWheel == cv::EVENT_MOUSEWHEEL);

// highgui's Qt back end zooms the picture itself on every wheel turn, whatever flags the window
// was made with. Over a window with a mouse callback the wheel goes to the callback alone, in
// highgui's form: event code, position in the window, wheel delta in the upper half of the flags.
class WheelToCallback final : public QObject {
 public:
  WheelToCallback(std::string window, const WindowSystem::MouseCallback* callback)
      : window_(std::move(window)), callback_(callback) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(watched);
    if (widget->window()->objectName() != QString::fromStdString(window_)) return false;
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    const bool horizontal = angle.y() == 0 && angle.x() != 0;
    const int delta = horizontal ? angle.x() : angle.y();
    int flags = static_cast<int>(static_cast<unsigned>(delta) << 16);
    const Qt::KeyboardModifiers keys = wheel->modifiers();
    if (keys & Qt::ControlModifier) flags |= cv::EVENT_FLAG_CTRLKEY;
    if (keys & Qt::ShiftModifier) flags |= cv::EVENT_FLAG_SHIFTKEY;
    if (keys & Qt::AltModifier) flags |= cv::EVENT_FLAG_ALTKEY;
    const QPoint at = wheel->position().toPoint();
    (*callback_)(horizontal ? cv::EVENT_MOUSEHWHEEL : cv::EVENT_MOUSEWHEEL, at.x(), at.y(), flags);
    // Accepted, or Qt offers the turn to the widgets around this one as well.
    event->accept();
    return true;
  }

 private:
  std::string window_;
  const WindowSystem::MouseCallback* callback_;
};

// Whether highgui made `name` as a Qt window (its back end names the window's widget so).
bool is_qt_window(const std::string& name) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QString::fromStdString(name)) return true;
  }
  return false;
}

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
    if (is_qt_window(name)) {
      auto& filter = wheel_filters_[name];
      if (filter) QCoreApplication::instance()->removeEventFilter(filter.get());
      filter = std::make_unique<WheelToCallback>(name, slot.get());
      QCoreApplication::instance()->installEventFilter(filter.get());
    }
  }
  void destroy_all() override { cv::destroyAllWindows(); }

 private:
  // Declared after the callbacks they call, so they go first.
  std::map<std::string, std::unique_ptr<MouseCallback>> callbacks_;
  std::map<std::string, std::unique_ptr<WheelToCallback>> wheel_filters_;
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
