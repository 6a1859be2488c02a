/*
 * Test support for driving programs on a private X server. XvfbServer starts Xvfb with a cookie
 * file of its own and learns its display number. XEnvironment points DISPLAY, XAUTHORITY and the
 * Qt platform at that server for as long as it lives. XSession connects to it to find windows by
 * title, fake pointer, button and key input through XTEST, send close requests and take
 * screenshots. The server must be made before the environment and session that refer to it, and
 * each input call ends in XSync so the server has handled it on return. find_exact then locates a
 * picture inside a screenshot pixel for pixel.
 */
#include "x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The test process's environment is handed on unchanged to the spawned Xvfb.
extern char** environ;

namespace tarvic_core::testing_support {
namespace {

using namespace std::chrono_literals;

// An authority file entry that any display of this machine accepts (family "wild", no address,
// no display number), with a random MIT-MAGIC-COOKIE-1.
void write_cookie_file(const std::string& path) {
  // 16 random bytes form the cookie; random_device yields unsigned ints, of which only the low
  // byte is kept.
  std::random_device random;
  std::string cookie(16, '\0');
  for (char& c : cookie) c = static_cast<char>(random() & 0xFF);
  // Each field is a two-byte big-endian length followed by its bytes, as in the X authority file
  // format; the 18-byte cookie name gets the length bytes 0 and 18.
  auto field = [](std::string& out, const std::string& bytes) {
    out += static_cast<char>((bytes.size() >> 8) & 0xFF);
    out += static_cast<char>(bytes.size() & 0xFF);
    out += bytes;
  };
  // The entry is family, address, display number, protocol name and cookie: 2 + 2 + 2 + (2 + 18) +
  // (2 + 16) = 44 bytes.
  std::string entry;
  entry += '\xFF';
  entry += '\xFF';  // FamilyWild
  field(entry, "");
  field(entry, "");
  field(entry, "MIT-MAGIC-COOKIE-1");
  field(entry, cookie);
  // O_EXCL refuses an existing file, and mode 0600 keeps the cookie readable by its owner only. A
  // short write also counts as failure.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path);
}

void reap(pid_t pid) {
  // There is nothing to reap when no positive pid was set.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG returns at once, so the loop polls every 5 ms for up to 5 s before SIGKILL and a
    // blocking wait.
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// A window that vanished between two requests must not end the test process (Xlib's default
// handler exits).
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XvfbServer::XvfbServer(std::chrono::milliseconds timeout) {
  // mkdtemp replaces the Xs in place, so the buffer must be writable; afterwards it holds the
  // directory's name.
  char pattern[] = "/tmp/tarvic_xvfb_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a directory for the X server");
  directory_ = pattern;
  authority_ = directory_ + "/Xauthority";
  try {
    write_cookie_file(authority_);
  } catch (...) {
    std::filesystem::remove_all(directory_);
    throw;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    std::filesystem::remove_all(directory_);
    throw std::runtime_error("pipe failed");
  }
  // The server writes its display number to this descriptor once it accepts clients.
  const int child_fd = fds[1] == 3 ? 4 : 3;
  const std::string fd_text = std::to_string(child_fd);
  // -displayfd lets Xvfb pick a free display itself, -nolisten tcp keeps it to local connections,
  // and -auth makes it accept only the cookie just written.
  std::vector<std::string> args{"Xvfb", "-displayfd", fd_text, "-screen", "0", "1600x1200x24",
                                "-nolisten", "tcp", "-auth", authority_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], child_fd);
  // Xvfb's standard streams go to /dev/null, so it neither mixes into the test's output nor waits
  // on input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    std::filesystem::remove_all(directory_);
    // A pid of -1 marks that no server runs.
    pid_ = -1;
    throw std::runtime_error("cannot start Xvfb (is the xvfb package installed?)");
  }

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Reads until the text ends with a newline. Each poll waits only for the time left, and a
  // timeout, an error or end of file stops the loop.
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[16];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    number.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // Without a complete line the server is stopped and its directory removed, since no destructor
  // runs for a constructor that throws.
  if (number.empty() || number.back() != '\n') {
    reap(pid_);
    std::filesystem::remove_all(directory_);
    throw std::runtime_error("Xvfb did not come up");
  }
  // For an output of 99 followed by a newline the display becomes :99.
  number.pop_back();
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  reap(pid_);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(directory_, ec);
}

struct XEnvironment::Saved {
  // Each variable's previous value, or nullopt when it was unset, so the destructor can restore or
  // remove it.
  std::vector<std::pair<std::string, std::optional<std::string>>> values;
};

XEnvironment::XEnvironment(const XvfbServer& server) : saved_(std::make_unique<Saved>()) {
  const std::pair<const char*, std::string> values[] = {
      {"DISPLAY", server.display()}, {"XAUTHORITY", server.authority()}, {"QT_QPA_PLATFORM", "xcb"}};
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name);
    saved_->values.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
}

XEnvironment::~XEnvironment() {
  for (const auto& [name, value] : saved_->values) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

struct XSession::Impl {
  Display* display = nullptr;
  Window root = 0;
  Atom net_wm_name = 0, utf8_string = 0, wm_protocols = 0, wm_delete_window = 0;
};

XSession::XSession(const XvfbServer& server) : impl_(std::make_unique<Impl>()) {
  // The handler is process-wide and set before any request, so a request on a vanished window
  // yields a zero result instead of ending the process.
  XSetErrorHandler(ignore_x_errors);
  // The cookie file is read when the connection opens.
  const char* old = std::getenv("XAUTHORITY");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XAUTHORITY", server.authority().c_str(), 1);
  impl_->display = XOpenDisplay(server.display().c_str());
  if (saved) {
    ::setenv("XAUTHORITY", saved->c_str(), 1);
  } else {
    ::unsetenv("XAUTHORITY");
  }
  if (impl_->display == nullptr) throw std::runtime_error("cannot connect to " + server.display());
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Fake input needs XTEST. The display is closed here because a throwing constructor leaves no
  // destructor to close it.
  if (!XTestQueryExtension(impl_->display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(impl_->display);
    throw std::runtime_error("the X server has no XTEST extension");
  }
  impl_->root = DefaultRootWindow(impl_->display);
  // Passing False creates each atom if the server does not know it yet.
  impl_->net_wm_name = XInternAtom(impl_->display, "_NET_WM_NAME", False);
  impl_->utf8_string = XInternAtom(impl_->display, "UTF8_STRING", False);
  impl_->wm_protocols = XInternAtom(impl_->display, "WM_PROTOCOLS", False);
  impl_->wm_delete_window = XInternAtom(impl_->display, "WM_DELETE_WINDOW", False);
}

XSession::~XSession() { XCloseDisplay(impl_->display); }

std::string XSession::title(XWindow window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Asks for _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units; with 8-bit items, count is the
  // byte length.
  if (XGetWindowProperty(impl_->display, window, impl_->net_wm_name, 0, 1024, False, impl_->utf8_string, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  // A window without _NET_WM_NAME falls back to WM_NAME, and a window with neither gives an empty
  // title.
  if (text.empty()) {
    char* name = nullptr;
    if (XFetchName(impl_->display, window, &name) && name != nullptr) text = name;
    if (name != nullptr) XFree(name);
  }
  return text;
}

bool XSession::viewable(XWindow window) {
  XWindowAttributes attributes{};
  // A window that no longer exists fails the attribute request and counts as not viewable.
  return XGetWindowAttributes(impl_->display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

cv::Size XSession::size(XWindow window) {
  XWindowAttributes attributes{};
  // An empty size marks a window whose attributes could not be read.
  if (XGetWindowAttributes(impl_->display, window, &attributes) == 0) return {};
  return {attributes.width, attributes.height};
}

XWindow XSession::wait_for_window(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The do-while looks at least once, so a zero timeout means a single check. Only direct children
  // of the root that are viewable and whose title starts with prefix qualify, and the first in
  // XQueryTree's order is returned.
  do {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XWindow found = 0;
    if (XQueryTree(impl_->display, impl_->root, &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (viewable(children[i]) && title(children[i]).starts_with(prefix)) found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    if (found != 0) return found;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

void XSession::move_pointer(XWindow window, int x, int y) {
  int root_x = 0, root_y = 0;
  Window child = 0;
  // Window-relative coordinates become root coordinates, because the fake motion event places the
  // pointer absolutely on the screen.
  XTranslateCoordinates(impl_->display, window, impl_->root, x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(impl_->display, DefaultScreen(impl_->display), root_x, root_y, CurrentTime);
  sync();
}

void XSession::button(int button, bool down) {
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned int>(button), down ? True : False, CurrentTime);
  sync();
}

void XSession::key(const std::string& keysym) {
  // keysym is a name such as s; a keysym with no key on this keyboard throws.
  const KeyCode code = XKeysymToKeycode(impl_->display, XStringToKeysym(keysym.c_str()));
  if (code == 0) throw std::runtime_error("no key for " + keysym);
  // A press followed by a release types the key once.
  XTestFakeKeyEvent(impl_->display, code, True, CurrentTime);
  XTestFakeKeyEvent(impl_->display, code, False, CurrentTime);
  sync();
}

void XSession::send_close_request(XWindow window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = impl_->wm_protocols;
  event.xclient.format = 32;
  // This is the WM_PROTOCOLS message carrying WM_DELETE_WINDOW that a window manager sends when
  // the user closes a window. With an empty event mask it goes to the client that created the
  // window.
  event.xclient.data.l[0] = static_cast<long>(impl_->wm_delete_window);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(impl_->display, window, False, NoEventMask, &event);
  sync();
}

cv::Mat XSession::screenshot(XWindow window) {
  const cv::Size s = size(window);
  // A zero-area window, including a vanished one whose size comes back empty, gives an empty
  // picture.
  if (s.area() == 0) return {};
  XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  auto channel = [](unsigned long pixel, unsigned long mask) {
    // Shifts each masked channel down to bit 0; with a red mask of 0xFF0000 the shift is 16. The
    // cast keeps the low 8 bits.
    return static_cast<std::uint8_t>((pixel & mask) >> (mask == 0 ? 0 : __builtin_ctzl(mask)));
  };
  cv::Mat bgr(s, CV_8UC3);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Channels are stored blue, green, red to match the BGR pictures the programs draw.
      bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(channel(pixel, image->blue_mask), channel(pixel, image->green_mask),
                                          channel(pixel, image->red_mask));
    }
  }
  XDestroyImage(image);
  return bgr;
}

// XSync waits until the server has processed every request sent so far, without discarding queued
// events.
void XSession::sync() { XSync(impl_->display, False); }

cv::Point find_exact(const cv::Mat& whole, const cv::Mat& part) {
  // Returns (-1, -1) for empty pictures or a part larger than the whole. matchTemplate also needs
  // both pictures to have the same type.
  if (whole.empty() || part.empty() || whole.cols < part.cols || whole.rows < part.rows) return {-1, -1};
  cv::Mat difference;
  cv::matchTemplate(whole, part, difference, cv::TM_SQDIFF);
  double least = 0;
  cv::Point where;
  // With TM_SQDIFF the best match has the smallest score, so the minimum's location is the
  // candidate.
  cv::minMaxLoc(difference, &least, nullptr, &where);
  // The match score is summed in floating point: confirm it pixel for pixel.
  if (cv::norm(whole(cv::Rect(where, part.size())), part, cv::NORM_INF) != 0) return {-1, -1};
  return where;
}

}  // namespace tarvic_core::testing_support
