/*
 * Opens a serial device raw and non-blocking, then reads and writes it against one steady-clock
 * deadline per call, built from the port's read time-out, and reports every failure as a text.
 * Each read or write is tried first, and the code waits in wait_until only when the port answers
 * EAGAIN. A read that finds nothing right after poll reported the port readable is taken as a gone
 * device. Port listing goes through a mutex-guarded lister, with the sysfs scan as the fallback.
 */
#include "tarvic_core/tools/zq_tools_serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

namespace tarvic_core {

namespace {

using Clock = std::chrono::steady_clock;

// Every failure text uses this form: errno 2 gives "[Errno 2] No such file or directory".
std::string errno_text(int error) { return fmt::format("[Errno {}] {}", error, std::strerror(error)); }

// Maps a numeric rate to its termios constant. Any rate not listed, such as 14400, gives nullopt,
// which both open and serial_baud_supported treat as unsupported.
std::optional<speed_t> speed_of(int baud_rate) {
  switch (baud_rate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

constexpr const char* kDisconnected = "device reports readiness to read but returned no data (device disconnected?)";

// Waits until `fd` is readable or writable, or the deadline passes. A hang-up or an error
// without data is an ERROR with errno EIO: a raw tty reads 0 bytes both when nothing waits
// and when the device is gone, and only poll tells the two apart.
net::WaitStatus wait_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    // The remaining time is rounded up so poll does not return before the deadline: 1.2 ms left
    // becomes 2 ms. A deadline already passed gives 0, so poll only checks and does not wait.
    const auto remaining = deadline > now ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now)
                                          : std::chrono::milliseconds(0);
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, static_cast<int>(remaining.count()));
    if (n > 0) {
      // Only the awaited event counts as ready. Revents holding just POLLHUP or POLLERR fall
      // through to the EIO error below.
      if ((entry.revents & events) != 0) return net::WaitStatus::READY;
      errno = EIO;
      return net::WaitStatus::ERROR;
    }
    if (n == 0) {
      // The poll time-out can end before the deadline by the steady clock, so the loop polls again
      // until the deadline has truly passed.
      if (Clock::now() >= deadline) return net::WaitStatus::TIMEOUT;
      continue;
    }
    // After a signal, the remaining time is worked out again from the same deadline, so the total
    // wait does not grow.
    if (errno == EINTR) continue;
    return net::WaitStatus::ERROR;
  }
}

// Guards installed_lister, which serial_list_ports and serial_set_port_lister may reach from
// different threads.
std::mutex lister_mutex;
SerialPortLister installed_lister;

}  // namespace

bool serial_baud_supported(int baud_rate) { return speed_of(baud_rate).has_value(); }

SerialValue<SerialPort> SerialPort::open(const std::string& path, SerialPortSettings settings) {
  SerialValue<SerialPort> out;
  const auto speed = speed_of(settings.baud_rate);
  if (!speed) {
    out.error = fmt::format("Invalid baud rate: {}", settings.baud_rate);
    return out;
  }
  // O_NONBLOCK makes read and write return EAGAIN instead of blocking, so every wait goes through
  // wait_until and its deadline.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.error = fmt::format("could not open port {}: {}", path, errno_text(errno));
    return out;
  }
  // From here on, every early return closes the descriptor through owned.
  net::FileDescriptor owned(fd);
  termios tty{};
  if (::tcgetattr(fd, &tty) != 0) {
    out.error = fmt::format("could not configure port {}: {}", path, errno_text(errno));
    return out;
  }
  ::cfmakeraw(&tty);
  tty.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tty.c_cflag |= CS8 | CLOCAL | CREAD;
  tty.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0, a read returns at once with whatever has arrived, possibly
  // nothing.
  tty.c_cc[VMIN] = 0;
  tty.c_cc[VTIME] = 0;
  ::cfsetispeed(&tty, *speed);
  ::cfsetospeed(&tty, *speed);
  if (::tcsetattr(fd, TCSANOW, &tty) != 0) {
    out.error = fmt::format("could not configure port {}: {}", path, errno_text(errno));
    return out;
  }
  SerialPort port;
  port.fd_ = std::move(owned);
  port.path_ = path;
  port.settings_ = settings;
  out.value = std::move(port);
  return out;
}

SerialValue<std::size_t> SerialPort::in_waiting() const {
  SerialValue<std::size_t> out;
  if (!is_open()) {
    out.error = "Attempting to use a port that is not open";
    return out;
  }
  int count = 0;
  if (::ioctl(fd_.get(), FIONREAD, &count) != 0) {
    out.error = errno_text(errno);
    return out;
  }
  // A device that has gone away (an unplugged adapter, a closed pty master) still answers
  // FIONREAD with 0; poll tells the hang-up apart.
  if (count == 0) {
    pollfd entry{fd_.get(), POLLIN, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      out.error = kDisconnected;
      return out;
    }
  }
  // FIONREAD fills an int, and a negative count becomes 0 rather than a huge size_t.
  out.value = static_cast<std::size_t>(std::max(count, 0));
  return out;
}

SerialValue<std::string> SerialPort::read(std::size_t count) { return read_until(count, false); }

SerialValue<std::string> SerialPort::read_line(std::size_t limit) { return read_until(limit, true); }

SerialValue<std::string> SerialPort::read_until(std::size_t limit, bool to_line_end) {
  SerialValue<std::string> out;
  if (!is_open()) {
    out.error = "Attempting to use a port that is not open";
    return out;
  }
  std::string data;
  data.reserve(to_line_end ? 128 : limit);
  // One deadline covers the whole call, so many partial reads together still wait at most
  // read_timeout.
  const auto deadline = Clock::now() + settings_.read_timeout;
  bool was_ready = false;
  while (data.size() < limit && !(to_line_end && !data.empty() && data.back() == '\n')) {
    char chunk[4096];
    // A line is read a byte at a time, so nothing after its end is taken from the port.
    const std::size_t want = to_line_end ? 1 : std::min(sizeof chunk, limit - data.size());
    const ssize_t n = ::read(fd_.get(), chunk, want);
    if (n > 0) {
      data.append(chunk, static_cast<std::size_t>(n));
      // Arriving data resets the flag, so only an empty read directly after a READY poll counts as
      // a disconnect.
      was_ready = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      out.error = errno_text(errno);
      return out;
    }
    // Readable, yet nothing to read: the end of the device, not a pause.
    if (was_ready) {
      out.error = kDisconnected;
      return out;
    }
    was_ready = true;
    const auto status = wait_until(fd_.get(), POLLIN, deadline);
    // A time-out is not an error: the bytes read so far, possibly none, come back as the value.
    if (status == net::WaitStatus::TIMEOUT) break;
    if (status == net::WaitStatus::ERROR) {
      // wait_until sets EIO for a hang-up or error event. Any other errno comes from poll itself.
      out.error = errno == EIO ? kDisconnected : errno_text(errno);
      return out;
    }
  }
  out.value = std::move(data);
  return out;
}

SerialStatus SerialPort::write(std::string_view bytes) {
  if (!is_open()) return {"Attempting to use a port that is not open"};
  // Writes use read_timeout as their deadline, because the settings hold no separate write
  // time-out.
  const auto deadline = Clock::now() + settings_.read_timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Only EAGAIN, EWOULDBLOCK or a zero-byte write lead to waiting for room.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {errno_text(errno)};
    const auto status = wait_until(fd_.get(), POLLOUT, deadline);
    if (status == net::WaitStatus::TIMEOUT) return {"Write timeout"};
    if (status == net::WaitStatus::ERROR) return {errno_text(errno)};
  }
  return {};
}

std::vector<SerialPortInfo> serial_list_system_ports() {
  std::vector<SerialPortInfo> ports;
  std::error_code error;
  // A missing or unreadable sysfs directory gives an empty list, not an error.
  std::filesystem::directory_iterator it("/sys/class/tty", error);
  if (error) return ports;
  for (const auto& entry : it) {
    // Virtual consoles and ptys have no device behind them; serial adapters do.
    if (!std::filesystem::exists(entry.path() / "device", error)) continue;
    const std::string name = entry.path().filename().string();
    // The legacy 8250 ports are listed whether a UART is fitted or not.
    if (name.rfind("ttyS", 0) == 0) continue;
    ports.push_back({"/dev/" + name});
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.device < b.device; });
  return ports;
}

std::vector<SerialPortInfo> serial_list_ports() {
  SerialPortLister lister;
  {
    std::lock_guard lock(lister_mutex);
    // The lister is copied under the lock and called outside it, so a slow lister does not hold up
    // serial_set_port_lister.
    lister = installed_lister;
  }
  // An empty function tests false, and the call then falls back to the sysfs scan.
  return lister ? lister() : serial_list_system_ports();
}

SerialPortLister serial_set_port_lister(SerialPortLister lister) {
  std::lock_guard lock(lister_mutex);
  // After the swap, `lister` holds the previous function, which is returned to the caller.
  std::swap(installed_lister, lister);
  return lister;
}

std::optional<std::string> serial_access_denied(const std::string& path) {
  if (::access(path.c_str(), R_OK | W_OK) == 0) return std::nullopt;
  // The errno from access is kept, for example "[Errno 13] Permission denied: /dev/ttyUSB0".
  return fmt::format("{}: {}", errno_text(errno), path);
}

}  // namespace tarvic_core
