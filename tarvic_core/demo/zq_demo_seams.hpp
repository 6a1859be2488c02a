#pragma once
// The outside world of the camera demo programs, behind small interfaces so that tests can
// script it: windows (OpenCV highgui), video device 0 (OpenCV video capture) and the face
// detector (Haar cascade). Only the core module of OpenCV shows here; highgui, videoio and
// objdetect stay in the .cpp files.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace tarvic_core::demo {

// Window and mouse constants, with highgui's values (checked against it where it is included).
inline constexpr int kWindowAutosize = 1;     // cv::WINDOW_AUTOSIZE
// Without the back end's own tool bar, status bar and context menu (cv::WINDOW_GUI_NORMAL).
inline constexpr int kWindowGuiNormal = 0x10;
inline constexpr int kWindowPropAutosize = 1; // cv::WND_PROP_AUTOSIZE
inline constexpr int kWindowPropVisible = 4;  // cv::WND_PROP_VISIBLE
inline constexpr int kEventMouseMove = 0;
inline constexpr int kEventLButtonDown = 1;
inline constexpr int kEventRButtonDown = 2;
inline constexpr int kEventMButtonDown = 3;
inline constexpr int kEventLButtonUp = 4;
inline constexpr int kEventRButtonUp = 5;
inline constexpr int kEventMButtonUp = 6;
inline constexpr int kEventMouseWheel = 10;

class WindowSystem {
 public:
  // event, x, y, flags; runs on the thread that waits for a key.
  using MouseCallback = std::function<void(int, int, int, int)>;
  virtual ~WindowSystem() = default;
  virtual void named_window(const std::string& name, int flags) = 0;
  virtual void resize_window(const std::string& name, int width, int height) = 0;
  virtual void set_title(const std::string& name, const std::string& title) = 0;
  virtual void show(const std::string& name, const cv::Mat& image) = 0;
  // The key code, -1 when none came within `delay_ms`.
  virtual int wait_key(int delay_ms) = 0;
  // A negative value once the window is gone. Some back ends only hide a window that the user
  // closed: its visibility then reads 0 (a back end that cannot tell answers -1).
  virtual double property(const std::string& name, int prop) = 0;
  virtual void set_mouse_callback(const std::string& name, MouseCallback callback) = 0;
  virtual void destroy_all() = 0;
};
std::unique_ptr<WindowSystem> make_highgui_windows();

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  virtual bool open(int device) = 0;
  virtual bool set(int property, double value) = 0;
  virtual bool is_opened() const = 0;
  virtual bool read(cv::Mat& frame) = 0;
  virtual void release() = 0;
};
std::unique_ptr<VideoSource> make_video_capture();

class FaceDetector {
 public:
  virtual ~FaceDetector() = default;
  virtual bool load(const std::string& file) = 0;
  // Frontal faces in a grey picture (scale factor 1.3, at least 5 neighbours).
  virtual std::vector<cv::Rect> detect(const cv::Mat& gray) = 0;
};
std::unique_ptr<FaceDetector> make_cascade_detector();

inline constexpr const char* kCascadeFile = "haarcascade_frontalface_default.xml";

}  // namespace tarvic_core::demo
