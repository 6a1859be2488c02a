#pragma once
// Captures the logger's console lines for the life of the guard (at DEBUG and above), so a
// test can check which lines an operation wrote, at which severity.
//
//   CapturedLog log;
//   ... code under test ...
//   EXPECT_EQ(log.messages(), (std::vector<std::string>{"..."}));
//   EXPECT_EQ(log.entries().at(0).severity, "ERROR");
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

class CapturedLog {
 public:
  struct Entry {
    std::string severity;  // "DEBUG", "ERROR", "CRITICAL" ...
    std::string message;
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

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.message);
    return out;
  }
  void clear() { entries_.clear(); }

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
    static_cast<CapturedLog*>(context)->entries_.push_back({severity, std::string(message)});
  }

  LoggerLevel previous_level_;
  std::vector<Entry> entries_;
};

}  // namespace tarvic_core
