#pragma once
// The one RAII layer over POSIX serial ports (termios) that every USB IMU reader uses.
//
// A port is opened raw, 8 data bits, no parity, one stop bit, no flow control, close-on-exec,
// at one of the baud rates the IMUs speak. Reads wait at most the port's read time-out, with
// poll() against a steady-clock deadline; failures come back as a text (errno's message),
// never as an exception.
//
// The listing of the machine's serial ports goes through a replaceable lister, because a
// pseudo-terminal that tests use as a device has no USB path.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {

struct SerialPortSettings {
  int baud_rate = 115200;                                 // 921600 or 115200 (and the usual lower rates)
  std::chrono::milliseconds read_timeout{1000};           // longest wait of a read
};

// The outcome of a serial operation: `error` empty on success, else the reason.
struct SerialStatus {
  std::string error;
  bool ok() const { return error.empty(); }
};

template <class T>
struct SerialValue {
  std::optional<T> value;  // set on success
  std::string error;       // the reason otherwise
  bool ok() const { return value.has_value(); }
};

class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(SerialPort&&) noexcept = default;
  SerialPort& operator=(SerialPort&&) noexcept = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures `path`. The reason on failure: "[Errno 2] could not open port
  // /dev/ttyUSB9: No such file or directory", or an unsupported baud rate.
  static SerialValue<SerialPort> open(const std::string& path, SerialPortSettings settings = {});

  bool is_open() const { return fd_.valid(); }
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // The number of received bytes waiting to be read.
  SerialValue<std::size_t> in_waiting() const;
  // Reads up to `count` bytes, waiting at most the read time-out for them all; fewer on a
  // time-out (possibly none). Fails when the device is gone.
  SerialValue<std::string> read(std::size_t count);
  // Reads up to and including "\n", at most `limit` bytes, within the read time-out; what came
  // so far on a time-out.
  SerialValue<std::string> read_line(std::size_t limit = 1024);
  // Writes every byte (waiting at most the read time-out for room).
  SerialStatus write(std::string_view bytes);
  void close() { fd_.reset(); }

 private:
  // Reads until `limit` bytes came (or, with `to_line_end`, a "\n"), within the read time-out.
  SerialValue<std::string> read_until(std::size_t limit, bool to_line_end);

  net::FileDescriptor fd_;
  std::string path_;
  SerialPortSettings settings_;
};

// Whether the termios layer knows `baud_rate`.
bool serial_baud_supported(int baud_rate);

// One serial port of the machine.
struct SerialPortInfo {
  std::string device;  // its path, e.g. "/dev/ttyUSB0"
};

using SerialPortLister = std::function<std::vector<SerialPortInfo>()>;

// The serial ports of the machine, through the installed lister (by default the tty devices
// the kernel lists under /sys/class/tty that have a device behind them).
std::vector<SerialPortInfo> serial_list_ports();
// Replaces the lister; an empty function restores the default. Returns the previous one.
SerialPortLister serial_set_port_lister(SerialPortLister lister);
// The default lister.
std::vector<SerialPortInfo> serial_list_system_ports();

// Why the running user may not read and write `path`, or nullopt when it may.
std::optional<std::string> serial_access_denied(const std::string& path);

}  // namespace tarvic_core
