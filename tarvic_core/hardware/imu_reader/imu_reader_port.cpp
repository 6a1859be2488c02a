/*
 * Opens a reader child's serial port and reads whatever bytes are waiting on it, logging each
 * failure under the family's log name and the device path. It also paces a child's read passes on
 * a fixed interval and frames a child's whole run. run_reader_passes gives a
 * FixedIntervalScheduler an ExitAwareTime built on the CallbackSystemExit singleton, so a long
 * sleep ends as soon as exit is requested. Before each pass, it also checks the exit request and
 * whether the parent is gone. run_reader_child installs signals, parses arguments, runs the body
 * and maps its result to 0, 1 or 2.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"

#include <iostream>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"

namespace tarvic_core::imu_reader {

// The constructor is private, so a ReaderPort comes into being only through a successful open.
ReaderPort::ReaderPort(std::string log_name, std::string usb_imu, SerialPort serial)
    : log_name_(std::move(log_name)), usb_imu_(std::move(usb_imu)), serial_(std::move(serial)) {}

std::optional<ReaderPort> ReaderPort::open(std::string log_name, std::string usb_imu, SerialPortSettings settings) {
  auto opened = SerialPort::open(usb_imu, settings);
  if (!opened.ok()) {
    Logger::instance().print_error(fmt::format("{}{} init error: {}", log_name, usb_imu, opened.error));
    return std::nullopt;
  }
  Logger::instance().print_info(fmt::format("{}{} is already opened.", log_name, usb_imu));
  // The opened SerialPort is moved out of the result into the new ReaderPort; the info line is
  // written only on this path.
  return ReaderPort(std::move(log_name), std::move(usb_imu), std::move(*opened.value));
}

std::optional<std::string> ReaderPort::read_waiting() {
  const auto waiting = serial_.in_waiting();
  if (!waiting.ok()) {
    Logger::instance().print_error(fmt::format("{}{} inWaiting error: {}", log_name_, usb_imu_, waiting.error));
    return std::nullopt;
  }
  // A count of zero returns an empty string without calling read, so callers must treat empty
  // (nothing yet) and nullopt (port failed) differently.
  if (*waiting.value == 0) return std::string();
  auto bytes = serial_.read(*waiting.value);
  if (!bytes.ok()) {
    Logger::instance().print_error(fmt::format("{}{} read error: {}", log_name_, usb_imu_, bytes.error));
    return std::nullopt;
  }
  return std::move(*bytes.value);
}

// Closing a port that is not open only logs at info level, so calling close twice does no harm.
void ReaderPort::close() {
  if (serial_.is_open()) {
    serial_.close();
  } else {
    Logger::instance().print_info(fmt::format("{}{} is already closed.", log_name_, usb_imu_));
  }
}

namespace {

// The scheduler's sleep, cut short by the process's exit request: a reader at 1 Hz ends as
// soon as it is asked to, not at its next tick.
class ExitAwareTime : public FixedIntervalScheduler::TimeSource {
 public:
  explicit ExitAwareTime(CallbackSystemExit& exit_request) : exit_request_(exit_request) {}
  FixedIntervalScheduler::Clock::time_point now() override { return FixedIntervalScheduler::Clock::now(); }
  // Example: with 1000 ms left, it waits on the exit request for 998 ms and returns at once if the
  // request arrives. If 4 ms or less is left, that wait is skipped. The final stretch goes to the
  // steady clock's precise sleep unless exit or stop has already been asked for.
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

void run_reader_passes(double period, const std::function<bool()>& pass, std::stop_token stop) {
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  ExitAwareTime time(exit_request);
  FixedIntervalScheduler scheduler(
      std::chrono::duration_cast<FixedIntervalScheduler::Clock::duration>(std::chrono::duration<double>(period)), time);
  scheduler.run(stop, [&]() -> bool {
    // Returning false here ends scheduler.run before `pass` is called, so no pass runs after an
    // exit request or once the control process is gone.
    if (exit_request.requested() || process_child_parent_gone()) return false;
    return pass();
  });
}

int run_reader_child(const std::string& module, const std::vector<std::string>& arguments,
                     const std::function<FunctionResult(ReaderChildArguments&)>& body) {
  // Signals are installed first, before the arguments are read or the body runs.
  process_child_install_signals();
  auto parsed = parse_reader_child_arguments(module, arguments);
  // parse_reader_child_arguments has already written the error line, so only the status is
  // returned here.
  if (!parsed) return 2;
  const FunctionResult result = body(*parsed);
  // Both standard output and the log are flushed before the status is handed back.
  std::cout.flush();
  Logger::instance().flush();
  return result == FunctionResult::SUCCESS ? 0 : 1;
}

}  // namespace tarvic_core::imu_reader
