#pragma once
// A private X server (Xvfb) and a client of it, for tests that use a program's windows the way
// a person does: real pointer, wheel and key events (XTEST), the close request that a window
// manager sends (WM_DELETE_WINDOW), and screenshots. Xlib stays in x_session.cpp.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace tarvic_core::testing_support {

// Xvfb on a display number it picks itself (-displayfd), so parallel tests never collide,
// reachable only with a fresh cookie. Stopped and cleaned up by the destructor.
class XvfbServer {
 public:
  // Throws std::runtime_error when the server does not come up within `timeout`.
  explicit XvfbServer(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }      // ":N"
  const std::string& authority() const { return authority_; }  // for XAUTHORITY

 private:
  pid_t pid_ = -1;
  std::string directory_;
  std::string authority_;
  std::string display_;
};

// Sets DISPLAY and XAUTHORITY (and the xcb platform for Qt) for this process and the programs it
// starts, and puts the previous values back at the end.
class XEnvironment {
 public:
  explicit XEnvironment(const XvfbServer& server);
  ~XEnvironment();
  XEnvironment(const XEnvironment&) = delete;
  XEnvironment& operator=(const XEnvironment&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

using XWindow = unsigned long;

// One client connection. Window operations on a window that has gone are ignored.
class XSession {
 public:
  explicit XSession(const XvfbServer& server);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // The first mapped top-level window whose title starts with `prefix`; 0 when none shows in time.
  XWindow wait_for_window(const std::string& prefix, std::chrono::milliseconds timeout);
  // Whether the window exists and is mapped.
  bool viewable(XWindow window);
  std::string title(XWindow window);
  cv::Size size(XWindow window);

  // Real input events, as from the devices: the pointer moves to (x, y) of `window`.
  void move_pointer(XWindow window, int x, int y);
  // 1 left, 2 middle, 3 right, 4 wheel forward, 5 wheel back.
  void button(int button, bool down);
  // A key press and release; `keysym` as XStringToKeysym names it ("s", "q", "Escape").
  void key(const std::string& keysym);
  // What a window manager sends when the user clicks the window's close button.
  void send_close_request(XWindow window);

  // The window's pixels, B, G, R.
  cv::Mat screenshot(XWindow window);
  // Waits until the server has handled everything sent so far.
  void sync();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where `part` lies exactly, pixel for pixel, inside `whole`; (-1, -1) when nowhere.
cv::Point find_exact(const cv::Mat& whole, const cv::Mat& part);

}  // namespace tarvic_core::testing_support
