#include "tarvic_core/peripheral/zq_peripheral_input_thread.hpp"

#include <condition_variable>
#include <stdexcept>

#include <fmt/format.h>

namespace tarvic_core {

PeripheralInputThread::PeripheralInputThread(InputDeviceKind kind, std::shared_ptr<InputEventReader> reader,
                                             EventHandler handler)
    : kind_(kind), reader_(std::move(reader)), handler_(std::move(handler)) {}

PeripheralInputThread::~PeripheralInputThread() {
  stop();
  // jthread's destructor requests the stop of its token and joins.
}

void PeripheralInputThread::start() {
  std::lock_guard guard(lock_);  // orders the launch against a concurrent stop()
  if (started_) return;
  started_ = true;
  alive_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void PeripheralInputThread::stop() {
  {
    std::lock_guard guard(lock_);
    running_ = false;
  }
  shutdown_flag_ = true;
  std::lock_guard guard(lock_);
  // Wakes a waiting read or a retry pause; the loop itself ends at its next flag test.
  if (started_) thread_.request_stop();
}

void PeripheralInputThread::run(std::stop_token stop) {
  while (running_.load()) {
    InputReadResult batch{FunctionResult::FAIL, {}};
    try {
      if (reader_) batch = reader_->read(kind_, stop);
    } catch (const std::exception&) {
      // Whatever the reader raised, the device could not be read: the failure path below.
    }
    if (batch.result != FunctionResult::SUCCESS) {
      report_unreadable_device();
      // Pause before the next attempt, so a missing device never spins the loop; a stop
      // request ends the pause at once.
      std::mutex pause_mutex;
      std::condition_variable_any pause;
      std::unique_lock pause_lock(pause_mutex);
      pause.wait_for(pause_lock, stop, retry_pause_, [] { return false; });
      continue;
    }
    for (const InputEvent& event : batch.events) {
      try {
        handler_(event);
      } catch (const std::invalid_argument&) {
        // A value that a record refuses (an auto-repeat 2 on a button) is dropped; the
        // record keeps its state and the reader goes on.
      }
    }
    if (shutdown_flag_.load()) break;
  }
  alive_ = false;
}

void PeripheralInputThread::report_unreadable_device() {
  std::string_view kind_name = enum_name(kind_);
  std::vector<InputDevice> found;
  try {
    if (reader_) found = reader_->devices(kind_);
  } catch (const std::exception&) {
    found.clear();  // reported as no device
  }
  if (found.empty()) {
    peripheral_print_line(fmt::format("No {} device found.", kind_name));
  } else {
    peripheral_print_line(fmt::format("Permission authorization to {} device: {}", kind_name, found.front().path));
  }
}

}  // namespace tarvic_core
