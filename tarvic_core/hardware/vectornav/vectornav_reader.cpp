/*
 * Runs one VectorNav device in a reader child: process_usb_imu_vectornav_send opens the serial
 * port and repeats VectorNavSender::step once per upload period until stopped or until the port
 * fails. Each step feeds the waiting bytes to the line reader, logs bad lines at a limited rate
 * and sends the newest whole record, if any, as one datagram.
 */
#include "tarvic_core/hardware/vectornav/vectornav_reader.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::vectornav {

// Only references to the port and socket are kept, so both must outlive the sender.
VectorNavSender::VectorNavSender(std::string usb_imu, imu_reader::ReaderPort& port, net::UdpSocket& socket,
                                 net::Endpoint address, std::chrono::milliseconds error_line_interval)
    : usb_imu_(std::move(usb_imu)),
      port_(port),
      socket_(socket),
      address_(std::move(address)),
      error_line_interval_(error_line_interval) {}

FunctionResult VectorNavSender::step() {
  // Exactly what is waiting: the read returns at once, and a line still arriving stays in the
  // reader for the next pass.
  const auto bytes = port_.read_waiting();
  if (!bytes) {
    port_lost_ = true;
    return FunctionResult::FAIL;
  }
  if (bytes->empty()) return FunctionResult::SUCCESS;
  reader_.feed(*bytes);
  report_bad_lines();
  const auto record = reader_.take_newest();
  // Several whole lines read in one pass still produce a single datagram, of the latest of them; a
  // pass holding only a partial line sends nothing.
  if (!record) return FunctionResult::SUCCESS;
  if (!socket_.send_to(vnymr_datagram_text(*record), address_)) {
    Logger::instance().print_error(
        fmt::format("{}{}socket sendto error: {}", LOG_NAME, usb_imu_, std::strerror(errno)));
    return FunctionResult::FAIL;
  }
  ++sent_;
  return FunctionResult::SUCCESS;
}

void VectorNavSender::report_bad_lines() {
  if (reader_.pending_bad_lines() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The first bad line is logged at once, then at most one report per error_line_interval_; the
  // count taken then covers every bad line since the previous report, with the latest reason.
  if (error_line_written_ && now - last_error_line_ < error_line_interval_) return;
  std::string reason;
  const std::uint64_t count = reader_.take_bad_lines(reason);
  Logger::instance().print_error(
      fmt::format("{}{} line skipped: {} ({} bad lines)", LOG_NAME, usb_imu_, reason, count));
  error_line_written_ = true;
  last_error_line_ = now;
}

FunctionResult process_usb_imu_vectornav_send(const std::string& usb_imu, std::uint16_t socket_port,
                                              double data_upload_period, const std::string& host,
                                              net::UdpSocket socket, std::stop_token stop) {
  Logger& logger = Logger::instance();
  const net::Endpoint address{host, socket_port};
  // This process serves one device and keeps no other entry.
  logger.print_info("子进程 usb_imu = " + usb_imu);
  logger.print_info("子进程 od = {" + py_repr(usb_imu) + ": {}}");
  logger.print_info("子进程 发送 socket_address = " + py_address(host, socket_port));

  auto port =
      imu_reader::ReaderPort::open(LOG_NAME, usb_imu, {.baud_rate = SERIAL_BAUD, .read_timeout = SERIAL_READ_TIMEOUT});
  if (!port) return FunctionResult::FAIL;
  logger.print_info("子进程 upload_period = " + py_repr(data_upload_period));

  VectorNavSender sender(usb_imu, *port, socket, address);
  imu_reader::run_reader_passes(
      data_upload_period,
      [&sender] {
        // The step's result is ignored: a failed send ends only this pass, while a lost port ends
        // the loop.
        sender.step();
        // A port that cannot be read has lost its device: nothing more will come from it.
        return !sender.port_lost();
      },
      stop);
  // Both are released only after the passes end, because the sender holds references to them.
  port->close();
  socket = net::UdpSocket();
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core::vectornav
