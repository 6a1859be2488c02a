#pragma once
// The HFI-A9 IMU demo in a desktop window (Qt Widgets): a reader thread polls the port and
// decodes; each measurement text replaces the text area's content on the window's thread.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

class QWidget;

namespace tarvic_core::demo {

struct ImuWindowWorld {
  std::ostream& out;  // console messages
  std::ostream& err;  // errors that end only the reader
  std::string port = "/dev/ttyUSB1";
  std::chrono::milliseconds idle_wait{100};
  // Called on the window's thread: once the window is shown, and after each text change with
  // the text area's new content.
  std::function<void(QWidget& window)> on_shown;
  std::function<void(const std::string& text)> on_text;
};

// Builds the window, lists the ports, opens the IMU port and runs the window until the user
// closes it (status 0) or the port is lost (status 1); status 1 too when the port cannot be
// opened. Makes the application object when there is none (argc/argv go to it).
int run_hfi_a9_ui(int argc, char** argv, ImuWindowWorld& world);

}  // namespace tarvic_core::demo
