/*
 * Builds a HiPNUC driver by turning its form into the shared loopback driver's form, and supplies
 * the reader child that runs in its own process. The child opens the IMU's serial port and asks
 * the IMU to stream its packet every period. It then decodes the arriving bytes into readings and
 * sends each one as a text datagram to the control side's loopback address.
 * hipnuc_reader_child_main is the entry point: run_reader_child unpacks the arguments and hands
 * them to the send routine.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_logger.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_receiver.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::hipnuc {

namespace {

constexpr const char* kLogName = "USB IMU Hipnuc ";
constexpr int kSerialBaud = 921600;
constexpr std::chrono::milliseconds kSerialTimeout{1000};

// Only the fields the loopback driver knows are copied; the reader-child settings stay in
// HipnucDriver's own copy. Every HiPNUC form gets log_init false and exit_on_authorize_fail true.
imu_reader::LoopbackDriverForm loopback_form_of(const HipnucDriverForm& form) {
  return {.name = form.name,
          .log_name = kLogName,
          .frequencies = form.frequencies,
          .receive_buffer = form.receive_buffer,
          .create_error = form.create_error,
          .always_count = form.always_count,
          .log_init = false,
          .exit_on_authorize_fail = true};
}

}  // namespace

// The base is built first from the still-intact form, taken by const reference, and only then is
// the form moved into form_.
HipnucDriver::HipnucDriver(HipnucDriverForm form) : LoopbackImuDriver(loopback_form_of(form)), form_(std::move(form)) {}

// ---- the reader child ------------------------------------------------------------------

namespace {

FunctionResult process_usb_imu_hipnuc_send(const HipnucDriverForm& form, const std::string& usb_imu,
                                           std::uint16_t socket_port, double data_upload_period,
                                           const std::string& host, net::UdpSocket socket) {
  Logger& logger = hipnuc_logger();
  const net::Endpoint address{host, socket_port};
  logger.print_info("子进程 usb_imu = " + usb_imu);
  logger.print_info("子进程 od = {" + py_repr(usb_imu) + ": {}}");
  logger.print_info("子进程 发送 socket_address = " + py_address(host, socket_port));

  auto port = imu_reader::ReaderPort::open(kLogName, usb_imu, {.baud_rate = kSerialBaud, .read_timeout = kSerialTimeout});
  if (!port) return FunctionResult::FAIL;
  const std::string period_text = py_repr(data_upload_period);
  // The command carries the same period text that is logged below; a failed write ends the child
  // with FAIL before any reading is taken.
  if (const auto written = port->serial().write("LOG IMU91 ONTIME " + period_text + "\r\n"); !written.ok()) {
    logger.print_error(fmt::format("{}{} init error: {}", kLogName, usb_imu, written.error));
    return FunctionResult::FAIL;
  }
  HipnucStreamReader reader(usb_imu, {.round_decimals = form.round_decimals,
                                      .error_frame_to_stdout = form.error_frame_to_stdout});
  logger.print_info("子进程 upload_period = " + period_text);

  // Each pass drains the bytes waiting on the port, then sends the decoded readings oldest first:
  // all pending readings, or one when one_record_per_pass is set. Returning false ends the passes.
  imu_reader::run_reader_passes(data_upload_period, [&]() -> bool {
    // A port that cannot count or read its bytes has lost its device: nothing more will come.
    const auto bytes = port->read_waiting();
    if (!bytes) return false;
    if (!bytes->empty()) reader.feed(*bytes);
    do {
      auto reading = reader.next_reading();
      if (!reading) break;
      // On a failed send the reader either ends (end_on_send_error) or leaves the remaining
      // readings for the next pass.
      if (!socket.send_to(imu_reader::imu_datagram_text(*reading), address)) {
        logger.print_error(fmt::format("{}{}socket sendto error: {}", kLogName, usb_imu, std::strerror(errno)));
        if (form.end_on_send_error) return false;
        break;
      }
    } while (!form.one_record_per_pass);
    return true;
  });

  port->close();
  return FunctionResult::SUCCESS;
}

}  // namespace

int hipnuc_reader_child_main(const HipnucDriverForm& form, const std::vector<std::string>& arguments) {
  return imu_reader::run_reader_child(form.name, arguments, [&form](imu_reader::ReaderChildArguments& child) {
    return process_usb_imu_hipnuc_send(form, child.usb_imu, child.port, child.period, child.host,
                                       std::move(child.socket));
  });
}

}  // namespace tarvic_core::hipnuc
