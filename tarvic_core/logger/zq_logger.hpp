#pragma once
// The process logger: one instance per process, reached through Logger::instance().
// Every line goes to standard output (coloured) and, once switched on, to a log file.
// Each line is formatted, written whole and flushed under one lock, so lines of
// concurrent threads never mix and appear in the order they were logged.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/logger/zq_logger_level.hpp"

namespace tarvic_core {

class Logger {
 public:
  static constexpr int STATE_OFF = 0;
  static constexpr int STATE_ON = 1;

  // The process-wide logger. Its first use sets up the console sink.
  static Logger& instance();

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void print_trace(std::string_view message);
  void print_debug(std::string_view message);
  void print_info(std::string_view message);
  void print_success(std::string_view message);
  void print_warning(std::string_view message);
  void print_error(std::string_view message);
  void print_critical(std::string_view message);
  void print(std::string_view message) { print_info(message); }

  void set_level(LoggerLevel level);
  // Switches the time-stamped file sink on (flag true) or off (flag false). The file is
  // "<log_file_name>_%Y%m%d_%H%M%S.log" ("tarvic_..." without a name) in the working
  // directory and takes INFO and above whatever the level. A new file replaces the one
  // attached before, so no line is ever written twice.
  void set_flag_log_file(bool flag = false, std::optional<std::string> log_file_name = std::nullopt);
  // Binds an id shown between time and severity ({'id': '7'} | ); nullopt returns to the
  // plain line. An attached file is reopened for appending and keeps its earlier lines.
  void update_id(std::optional<std::string> id = std::nullopt);

  // Writes pending file output; used before the process ends.
  void flush();

  // Observers.
  int state() const { return state_.load(); }
  void set_state(int state) { state_.store(state); }
  LoggerLevel level() const;
  bool flag_log_file() const;
  std::optional<std::string> log_file_name() const;
  std::uint64_t logger_stdout_id() const;
  std::uint64_t logger_file_id() const;
  // The extra fields bound to every line, as printed in the extra format.
  std::string extra() const;

  // Redirects the console sink (tests capture lines this way). nullptr restores stdout.
  using ConsoleWriter = void (*)(std::string_view line, void* context);
  void set_console_writer(ConsoleWriter writer, void* context);

 private:
  void log(LoggerLevel severity, std::string_view message);
  std::string format_line(const std::string& time, LoggerLevel severity, std::string_view message,
                          bool colour) const;
  LoggerLevel console_threshold() const;
  void close_file_locked();

  mutable std::mutex mutex_;
  std::atomic<int> state_ = STATE_ON;
  LoggerLevel level_ = LoggerLevel::NONE;
  bool level_set_ = false;
  std::optional<std::string> id_;
  std::string extra_text_ = "{'id': None}";
  bool flag_log_file_ = false;
  std::optional<std::string> log_file_name_;
  std::uint64_t next_sink_id_ = 0;
  std::uint64_t logger_stdout_id_ = 0;
  std::uint64_t logger_file_id_ = 0;
  std::FILE* file_ = nullptr;
  ConsoleWriter console_writer_ = nullptr;
  void* console_context_ = nullptr;
};

}  // namespace tarvic_core
