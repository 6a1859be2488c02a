/*
 * Makes a raw pseudo-terminal pair that code under test opens as a serial port, while the test
 * writes and reads the master side with deadlines. ScopedSerialPorts swaps the serial port lister
 * for one that reports fixed paths, and restores the old lister when destroyed.
 */
#include "pty_pair.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/time_scale.hpp"

namespace tarvic_core::testing_support {

PtyPair::PtyPair() {
  // Non-blocking, so a write to a device side nobody reads never hangs a test.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
  device_ = name;
  termios tty{};
  ::tcgetattr(master_, &tty);
  ::cfmakeraw(&tty);
  ::tcsetattr(master_, TCSANOW, &tty);
  // The slave side raw as well, before anyone opens it, so no byte is ever translated.
  const int slave = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    ::tcgetattr(slave, &tty);
    ::cfmakeraw(&tty);
    ::tcsetattr(slave, TCSANOW, &tty);
    ::close(slave);
  }
}

PtyPair::~PtyPair() {
  close_master();
  if (!link_dir_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(link_dir_, error);
  }
}

const std::string& PtyPair::usb_path() {
  if (usb_path_.empty()) {
    char pattern[] = "/tmp/tarvic_pty_XXXXXX";
    // mkdtemp fills in the XXXXXX in place. Later calls return the same path, and the destructor
    // removes the directory.
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary directory");
    link_dir_ = pattern;
    usb_path_ = link_dir_ + "/ttyUSB0";
    std::filesystem::create_symlink(device_, usb_path_);
  }
  return usb_path_;
}

bool PtyPair::write(std::string_view bytes, std::stop_token stop, std::chrono::milliseconds limit) {
  // Empty bytes return true at once. A partial write drops only what was taken. EAGAIN or a zero
  // count waits up to 5 ms for room, then the stop, the closed master and the deadline are checked
  // again.
  const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
  while (!bytes.empty()) {
    if (stop.stop_requested() || master_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // Full: nobody reads the device side right now. Wait in short slices, so a stop is seen.
    pollfd entry{master_, POLLOUT, 0};
    ::poll(&entry, 1, 5);
  }
  return true;
}

std::string PtyPair::read(std::size_t count, std::chrono::milliseconds timeout) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{master_, POLLIN, 0};
    // A timeout or an interrupted poll loops back to the deadline check. A remaining time under 1
    // ms truncates to 0 and ends the read.
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - out.size()));
    // End of file or an error returns what was read so far. Each read takes at most 512 bytes or
    // what is still missing.
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

void PtyPair::close_master() {
  if (master_ >= 0) ::close(master_);
  // Setting -1 means a second call, the destructor and write() all see the pty as gone.
  master_ = -1;
}

ScopedSerialPorts::ScopedSerialPorts(std::vector<std::string> devices) {
  // The lambda owns its copy of the paths, and each path becomes a SerialPortInfo with only its
  // first member given.
  previous_ = serial_set_port_lister([devices = std::move(devices)] {
    std::vector<SerialPortInfo> ports;
    for (const auto& device : devices) ports.push_back({device});
    return ports;
  });
}

ScopedSerialPorts::~ScopedSerialPorts() { serial_set_port_lister(std::move(previous_)); }

}  // namespace tarvic_core::testing_support
