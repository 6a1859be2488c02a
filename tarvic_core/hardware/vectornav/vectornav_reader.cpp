#include "tarvic_core/hardware/vectornav/vectornav_reader.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"

namespace tarvic_core::vectornav {

VectorNavSender::VectorNavSender(std::string usb_imu, SerialPort& serial, net::UdpSocket& socket,
                                 net::Endpoint address, std::chrono::milliseconds error_line_interval)
    : usb_imu_(std::move(usb_imu)),
      serial_(serial),
      socket_(socket),
      address_(std::move(address)),
      error_line_interval_(error_line_interval) {}

FunctionResult VectorNavSender::step() {
  Logger& logger = Logger::instance();
  const auto waiting = serial_.in_waiting();
  if (!waiting.ok()) {
    logger.print_error(fmt::format("{}{} inWaiting error: {}", LOG_NAME, usb_imu_, waiting.error));
    port_lost_ = true;
    return FunctionResult::FAIL;
  }
  if (*waiting.value == 0) return FunctionResult::SUCCESS;
  // Exactly what is waiting: the read returns at once, and a line still arriving stays in the
  // reader for the next pass.
  const auto bytes = serial_.read(*waiting.value);
  if (!bytes.ok()) {
    logger.print_error(fmt::format("{}{} read error: {}", LOG_NAME, usb_imu_, bytes.error));
    port_lost_ = true;
    return FunctionResult::FAIL;
  }
  reader_.feed(*bytes.value);
  report_bad_lines();
  const auto record = reader_.take_newest();
  if (!record) return FunctionResult::SUCCESS;
  if (!socket_.send_to(vnymr_datagram_text(*record), address_)) {
    logger.print_error(fmt::format("{}{}socket sendto error: {}", LOG_NAME, usb_imu_, std::strerror(errno)));
    return FunctionResult::FAIL;
  }
  ++sent_;
  return FunctionResult::SUCCESS;
}

void VectorNavSender::report_bad_lines() {
  if (reader_.pending_bad_lines() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (error_line_written_ && now - last_error_line_ < error_line_interval_) return;
  std::string reason;
  const std::uint64_t count = reader_.take_bad_lines(reason);
  Logger::instance().print_error(
      fmt::format("{}{} line skipped: {} ({} bad lines)", LOG_NAME, usb_imu_, reason, count));
  error_line_written_ = true;
  last_error_line_ = now;
}

namespace {

// The scheduler's sleep, cut short by the process's exit request: a reader at 1 Hz ends as
// soon as it is asked to, not at its next tick.
class ExitAwareTime : public FixedIntervalScheduler::TimeSource {
 public:
  explicit ExitAwareTime(CallbackSystemExit& exit_request) : exit_request_(exit_request) {}
  FixedIntervalScheduler::Clock::time_point now() override { return FixedIntervalScheduler::Clock::now(); }
  void sleep_until(FixedIntervalScheduler::Clock::time_point deadline, std::stop_token stop) override {
    // The long part of a sleep waits on the request; the last stretch goes to the precise sleep.
    constexpr auto kPreciseStretch = std::chrono::milliseconds(2);
    const auto left = deadline - now();
    if (left > 2 * kPreciseStretch && exit_request_.wait_for(left - kPreciseStretch)) return;
    if (exit_request_.requested() || stop.stop_requested()) return;
    FixedIntervalScheduler::steady_time().sleep_until(deadline, stop);
  }

 private:
  CallbackSystemExit& exit_request_;
};

}  // namespace

FunctionResult process_usb_imu_vectornav_send(const std::string& usb_imu, std::uint16_t socket_port,
                                              double data_upload_period, const std::string& host,
                                              net::UdpSocket socket, std::stop_token stop) {
  Logger& logger = Logger::instance();
  const net::Endpoint address{host, socket_port};
  // This process serves one device and keeps no other entry.
  logger.print_info("子进程 usb_imu = " + usb_imu);
  logger.print_info("子进程 od = {" + py_repr(usb_imu) + ": {}}");
  logger.print_info("子进程 发送 socket_address = " + py_address(host, socket_port));

  auto opened = SerialPort::open(usb_imu, {.baud_rate = SERIAL_BAUD, .read_timeout = SERIAL_READ_TIMEOUT});
  if (!opened.ok()) {
    logger.print_error(fmt::format("{}{} init error: {}", LOG_NAME, usb_imu, opened.error));
    return FunctionResult::FAIL;
  }
  SerialPort serial = std::move(*opened.value);
  logger.print_info(fmt::format("{}{} is already opened.", LOG_NAME, usb_imu));
  logger.print_info("子进程 upload_period = " + py_repr(data_upload_period));

  VectorNavSender sender(usb_imu, serial, socket, address);
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  // Sleeps to each tick: a reader costs no core while it waits.
  ExitAwareTime time(exit_request);
  FixedIntervalScheduler scheduler(std::chrono::duration_cast<FixedIntervalScheduler::Clock::duration>(
                                       std::chrono::duration<double>(data_upload_period)),
                                   time);
  scheduler.run(stop, [&]() -> bool {
    if (exit_request.requested() || process_child_parent_gone()) return false;
    sender.step();
    // A port that cannot be read has lost its device: nothing more will come from it.
    return !sender.port_lost();
  });

  if (serial.is_open()) {
    serial.close();
  } else {
    logger.print_info(fmt::format("{}{} is already closed.", LOG_NAME, usb_imu));
  }
  socket = net::UdpSocket();
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core::vectornav
