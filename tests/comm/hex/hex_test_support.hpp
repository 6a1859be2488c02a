#pragma once
// Helpers shared by the hex protocol tests: byte literals and a log line recorder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/comm/hex/zq_comm_tool.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::hex_test {

// "70 71 72 73" -> {0x70, 0x71, 0x72, 0x73}; blanks and bars are ignored.
inline ByteArray bytes(std::string_view text) {
  ByteArray out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '|') continue;
    digits += c;
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

inline ByteArray concat(std::initializer_list<ByteArray> parts) {
  ByteArray out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Records the messages of the lines of one level ("WARNING", "DEBUG", ...) that the logger
// writes to its console while the recorder lives.
class LogRecorder {
 public:
  explicit LogRecorder(std::string level_name = "WARNING") : level_name_(std::move(level_name)) {
    Logger::instance().set_console_writer(&LogRecorder::write, this);
  }
  ~LogRecorder() { Logger::instance().set_console_writer(nullptr, nullptr); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }

 private:
  static void write(std::string_view line, void* context) {
    auto* self = static_cast<LogRecorder*>(context);
    const auto level = line.find(self->level_name_);
    if (level == std::string_view::npos) return;
    const auto bar = line.find(" | ", level);
    if (bar == std::string_view::npos) return;
    std::string message(line.substr(bar + 3));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    self->messages_.push_back(message);
  }
  std::string level_name_;
  std::vector<std::string> messages_;
};

}  // namespace tarvic_core::hex_test
