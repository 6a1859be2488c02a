#pragma once
// The thread body shared by the gamepad and keyboard readers: read a batch of the first
// device of one kind, hand each event to the owner, repeat until stopped. The owner keeps
// its records; this object keeps the running flag, the shutdown flag, the lock that
// orders snapshots against stop requests, and the thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tarvic_core/peripheral/zq_peripheral_input_event.hpp"

namespace tarvic_core {

class PeripheralInputThread {
 public:
  using EventHandler = std::function<void(const InputEvent&)>;

  // How long a reader waits before it tries a missing or unreadable device again.
  static constexpr std::chrono::milliseconds DEFAULT_RETRY_PAUSE{1000};

  PeripheralInputThread(InputDeviceKind kind, std::shared_ptr<InputEventReader> reader, EventHandler handler);
  // Requests the stop and joins: the reader's read returns once the stop is requested.
  ~PeripheralInputThread();
  PeripheralInputThread(const PeripheralInputThread&) = delete;
  PeripheralInputThread& operator=(const PeripheralInputThread&) = delete;

  // Runs the loop on a new thread; a second call does nothing.
  void start();
  // Clears `running` under the lock, then sets the shutdown flag; does not wait.
  void stop();
  bool is_alive() const { return alive_.load(); }
  bool running() const { return running_.load(); }
  bool shutdown_flag() const { return shutdown_flag_.load(); }
  // Guards snapshots against stop requests; never held across a device read.
  std::mutex& lock() { return lock_; }

  void set_retry_pause(std::chrono::milliseconds pause) { retry_pause_ = pause; }
  std::chrono::milliseconds retry_pause() const { return retry_pause_; }

 private:
  void run(std::stop_token stop);
  void report_unreadable_device();

  InputDeviceKind kind_;
  std::shared_ptr<InputEventReader> reader_;
  EventHandler handler_;
  std::atomic<bool> running_{true};
  std::atomic<bool> shutdown_flag_{false};
  std::atomic<bool> alive_{false};
  std::atomic<bool> started_{false};
  std::chrono::milliseconds retry_pause_{DEFAULT_RETRY_PAUSE};
  std::mutex lock_;
  std::jthread thread_;  // last: joined before the members above go
};

}  // namespace tarvic_core
