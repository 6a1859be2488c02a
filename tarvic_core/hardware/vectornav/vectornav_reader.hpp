#pragma once
// The reader child of the VectorNav USB IMU: owns the serial port (115200 bit/s), and on a
// fixed interval takes every whole `$VNYMR` line already waiting and sends the newest record
// to the control process as one loopback datagram.
//
// A pass never waits for a line: it reads only the bytes the port already holds and keeps a
// line that is still arriving for the next pass, so a pass lasts microseconds whatever the
// period, and lines never queue up behind the step rate. Lines that are not whole are skipped
// and counted, with at most one error line per interval.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"
#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::vectornav {

inline constexpr const char* LOG_NAME = "USB IMU VectorNav ";
inline constexpr int SERIAL_BAUD = 115200;
inline constexpr std::chrono::milliseconds SERIAL_READ_TIMEOUT{1000};

// One device's reading pass (`schedule_usb_imu_vectornav_send`).
class VectorNavSender {
 public:
  VectorNavSender(std::string usb_imu, imu_reader::ReaderPort& port, net::UdpSocket& socket, net::Endpoint address,
                  std::chrono::milliseconds error_line_interval = std::chrono::milliseconds(1000));

  // Reads what is waiting and sends the newest whole record. FAIL when the port cannot be
  // read (then port_lost()) or the datagram cannot be sent; SUCCESS otherwise, also when
  // nothing was waiting or no line was whole.
  FunctionResult step();

  bool port_lost() const { return port_lost_; }
  std::uint64_t sent() const { return sent_; }
  const VectorNavLineReader& lines() const { return reader_; }

 private:
  void report_bad_lines();

  std::string usb_imu_;
  imu_reader::ReaderPort& port_;
  net::UdpSocket& socket_;
  net::Endpoint address_;
  std::chrono::milliseconds error_line_interval_;
  VectorNavLineReader reader_;
  bool port_lost_ = false;
  std::uint64_t sent_ = 0;
  bool error_line_written_ = false;
  std::chrono::steady_clock::time_point last_error_line_{};
};

// The reader process (`process_usb_imu_vectornav_send`): opens the port, then runs the pass
// every `data_upload_period` seconds until `stop` or the process's exit request, until the
// control process is gone, or until the port fails. FAIL when the port cannot be opened.
FunctionResult process_usb_imu_vectornav_send(const std::string& usb_imu, std::uint16_t socket_port,
                                              double data_upload_period, const std::string& host,
                                              net::UdpSocket socket, std::stop_token stop = {});

}  // namespace tarvic_core::vectornav
