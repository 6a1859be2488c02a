#pragma once
// A serial device for tests: a pseudo-terminal pair in raw mode. The code under test opens
// `device()` (the pty's slave side) like a serial port; the test plays the device on the
// master side. `ScopedSerialPorts` makes the port lister report the given paths, so a pty
// passes for a USB serial port.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::testing_support {

class PtyPair {
 public:
  PtyPair();  // throws std::runtime_error when the system gives no pty
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& device() const { return device_; }
  int master_fd() const { return master_; }
  // A path that contains "USB" and points at the device (a symbolic link in a fresh
  // temporary directory), for code that only accepts USB serial paths.
  const std::string& usb_path();

  // Writes all of `bytes` to the device side; false when it could not within `limit` (nobody
  // read the device side), when `stop` came first, or on an error.
  bool write(std::string_view bytes, std::stop_token stop = {},
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Reads what the code under test wrote, until `count` bytes came or `timeout` passed.
  std::string read(std::size_t count, std::chrono::milliseconds timeout);
  // Hangs the device up: the code under test sees the port fail.
  void close_master();

 private:
  int master_ = -1;
  std::string device_;
  std::string link_dir_;
  std::string usb_path_;
};

class ScopedSerialPorts {
 public:
  explicit ScopedSerialPorts(std::vector<std::string> devices);
  ~ScopedSerialPorts();
  ScopedSerialPorts(const ScopedSerialPorts&) = delete;
  ScopedSerialPorts& operator=(const ScopedSerialPorts&) = delete;

 private:
  SerialPortLister previous_;
};

}  // namespace tarvic_core::testing_support
