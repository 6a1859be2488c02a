#pragma once
// Captures the logger's console lines for the life of the guard (at DEBUG and above), so a
// test can check which lines an operation wrote, at which severity.
//
//   CapturedLog log;
//   ... code under test ...
//   EXPECT_EQ(log.messages(), (std::vector<std::string>{"..."}));
//   EXPECT_EQ(log.entries().at(0).severity, "ERROR");
//
// Threads of the code under test may log while the test reads: every read takes the lock and
// hands back a copy, and `wait_for` waits for a line without polling.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/time_scale.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

class CapturedLog {
 public:
  struct Entry {
    std::string severity;  // "DEBUG", "ERROR", "CRITICAL" ...
    std::string message;
    bool operator==(const Entry&) const = default;
  };

  CapturedLog() : previous_level_(Logger::instance().level()) {
    Logger::instance().set_level(LoggerLevel::DEBUG);
    Logger::instance().set_console_writer(&CapturedLog::write, this);
  }
  ~CapturedLog() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    Logger::instance().set_level(previous_level_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.message);
    return out;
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
  // Waits until some line at `severity` holds `part` (the time-out scaled for the build).
  bool wait_for(std::string_view severity, std::string_view part,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing_support::scaled(timeout), [&] {
      for (const auto& entry : entries_) {
        if (entry.severity == severity && entry.message.find(part) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  // A console line: "<time> | <colour>SEVERITY<reset> | message\n".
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
    auto* self = static_cast<CapturedLog*>(context);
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

}  // namespace tarvic_core
