#pragma once
// The serial port of a USB IMU reader child, with the lines every make writes about it, and
// the frame of a reader child's life (signals, arguments, exit status).
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tarvic_core/hardware/imu_reader/imu_reader_driver.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::imu_reader {

class ReaderPort {
 public:
  // The open port and "<log_name><path> is already opened." at info level, or nullopt after
  // "<log_name><path> init error: <reason>" at error level.
  static std::optional<ReaderPort> open(std::string log_name, std::string usb_imu, SerialPortSettings settings);

  // The bytes waiting now (empty when none), or nullopt once the port can no longer be counted
  // or read: its device is gone, and "inWaiting error: " or "read error: " and the reason are
  // logged at error level.
  std::optional<std::string> read_waiting();
  // Closes the port, or logs "<log_name><path> is already closed." when it was not open.
  void close();

  SerialPort& serial() { return serial_; }

 private:
  ReaderPort(std::string log_name, std::string usb_imu, SerialPort serial);
  std::string log_name_;
  std::string usb_imu_;
  SerialPort serial_;
};

// Runs `pass` every `period` seconds, sleeping to each tick on the steady clock (a reader costs
// no core while it waits), until it returns false, `stop` or the process's exit request comes
// (a sleep ends at once then, however long the period), or the control process is gone.
void run_reader_passes(double period, const std::function<bool()>& pass, std::stop_token stop = {});

// A loopback reader child from start to exit: installs the stop signals, reads the arguments
// (status 2 when they are bad), runs `body`, flushes the log and standard output, and gives
// status 0 for SUCCESS, 1 otherwise.
int run_reader_child(const std::string& module, const std::vector<std::string>& arguments,
                     const std::function<FunctionResult(ReaderChildArguments&)>& body);

}  // namespace tarvic_core::imu_reader
