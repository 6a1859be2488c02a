#pragma once
// Helpers of the smart actuator tests: a log capture that threads may write while the test
// reads it, and registration of actuators in the process-wide registries.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::zq_mvk_test {

// Captures the logger's lines at DEBUG and above; safe while other threads log.
class ThreadLog {
 public:
  struct Entry {
    std::string severity;
    std::string message;
    bool operator==(const Entry&) const = default;
  };

  ThreadLog() : previous_level_(Logger::instance().level()) {
    Logger::instance().set_level(LoggerLevel::DEBUG);
    Logger::instance().set_console_writer(&ThreadLog::write, this);
  }
  ~ThreadLog() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    Logger::instance().set_level(previous_level_);
  }
  ThreadLog(const ThreadLog&) = delete;
  ThreadLog& operator=(const ThreadLog&) = delete;

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Messages at one severity, in order.
  std::vector<std::string> at(std::string_view severity) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : entries_) {
      if (entry.severity == severity) out.push_back(entry.message);
    }
    return out;
  }
  std::vector<std::string> warnings() const { return at("WARNING"); }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // Waits until some line at `severity` holds `part`.
  bool wait_for(std::string_view severity, std::string_view part,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& entry : entries_) {
        if (entry.severity == severity && entry.message.find(part) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  static void write(std::string_view line, void* context) {
    static constexpr std::string_view kSeparator = "\033[0m | ";
    const auto split = line.rfind(kSeparator);
    if (split == std::string_view::npos) return;
    std::string_view head = line.substr(0, split);
    std::string_view message = line.substr(split + kSeparator.size());
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string severity;
    for (std::string_view name : {"CRITICAL", "ERROR", "WARNING", "SUCCESS", "INFO", "DEBUG", "TRACE"}) {
      if (head.ends_with(name)) {
        severity = name;
        break;
      }
    }
    auto* self = static_cast<ThreadLog*>(context);
    {
      std::lock_guard lock(self->mutex_);
      self->entries_.push_back({severity, std::string(message)});
    }
    self->changed_.notify_all();
  }

  LoggerLevel previous_level_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// Registers a fresh record for `ip` (communication on unless told otherwise) and `set` as its
// socket set, as a front module's init and comm do.
inline std::shared_ptr<zq_mvk::MVK> register_actuator(const std::string& ip, std::shared_ptr<zq_mvk::MVKSocket> set,
                                                      bool comm_enable = true) {
  auto record = std::make_shared<zq_mvk::MVK>(ip);
  record->comm_enable = comm_enable;
  zq_mvk::gl_mvk_group().add_mvk(ip, record);
  if (set) zq_mvk::gl_mvk_socket_group().add_socket(ip, std::move(set));
  return record;
}

// A socket set as the front modules build them (time-out floor 0.01 s). Exchange tests pass a
// longer time-out, so that a loaded machine cannot make a scripted reply miss its wait.
inline std::shared_ptr<zq_mvk::MVKSocket> make_set(double timeout_time = 0.01) {
  return std::make_shared<zq_mvk::MVKSocket>(zq_mvk::MVKSocketOptions{.timeout_time = timeout_time});
}
inline constexpr double kExchangeTimeout = 0.2;  // long enough for a fake on a loaded machine

}  // namespace tarvic_core::zq_mvk_test
