/*
 * Each print_* call ends in log, which checks the atomic on/off state and then, under the one
 * mutex, picks the sinks, stamps the local time once, and writes and flushes a coloured console
 * line and a plain file line. set_level sets the console threshold, while the file takes INFO and
 * above. set_flag_log_file and update_id change the file and id under that mutex and report their
 * outcome only after releasing it, because logging takes the mutex again. Sink ids come from one
 * counter, and a file id of 0 means no file is attached.
 */
#include "tarvic_core/logger/zq_logger.hpp"

#include <ctime>

#include <fmt/format.h>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[64];
  // strftime returns 0 when the text does not fit in 64 bytes, which gives an empty string; n
  // excludes the terminator.
  std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

// Returns an ANSI escape sequence for each severity; a value without a case gets no colour.
std::string_view severity_colour(LoggerLevel severity) {
  switch (severity) {
    case LoggerLevel::TRACE: return "\033[36m";
    case LoggerLevel::DEBUG: return "\033[34m";
    case LoggerLevel::INFO: return "\033[1m";
    case LoggerLevel::SUCCESS: return "\033[32m";
    case LoggerLevel::WARNING: return "\033[33m";
    case LoggerLevel::ERROR: return "\033[31m";
    case LoggerLevel::CRITICAL: return "\033[41m";
    default: return "";
  }
}

// Compares underlying values, so the enum's numeric order is the severity order.
bool at_least(LoggerLevel severity, LoggerLevel threshold) { return enum_value(severity) >= enum_value(threshold); }

}  // namespace

// Function-local static: it is built on the first call (thread-safe since C++11) and destroyed at
// exit, where the destructor closes the file.
Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

// The console sink takes the first id, 0, so every file id is at least 1.
Logger::Logger() { logger_stdout_id_ = next_sink_id_++; }

Logger::~Logger() {
  std::lock_guard lock(mutex_);
  close_file_locked();
}

// The caller must hold mutex_.
void Logger::close_file_locked() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  logger_file_id_ = 0;
}

// Before any set_level the console shows DEBUG and above, so TRACE is dropped; NONE lets
// everything through; a value outside the enum falls back to ERROR.
LoggerLevel Logger::console_threshold() const {
  if (!level_set_) return LoggerLevel::DEBUG;
  if (level_ == LoggerLevel::NONE) return LoggerLevel::TRACE;
  if (!enum_from_value<LoggerLevel>(enum_value(level_))) return LoggerLevel::ERROR;
  return level_;
}

std::string Logger::format_line(const std::string& time, LoggerLevel severity, std::string_view message,
                                bool colour) const {
  // The extra part appears only once an id is bound, e.g. id "7" gives "<time> | {'id': '7'} |
  // INFO | message".
  std::string extra = id_ ? extra_text_ + " | " : std::string();
  std::string_view name = enum_name(severity);
  if (colour) {
    return fmt::format("\033[32m{}\033[0m | {}{}{}\033[0m | {}\n", time, extra, severity_colour(severity), name,
                       message);
  }
  return fmt::format("{} | {}{} | {}\n", time, extra, name, message);
}

void Logger::log(LoggerLevel severity, std::string_view message) {
  // Checked before locking, so a logger that is switched off costs no lock.
  if (state_.load() != STATE_ON) return;
  std::lock_guard lock(mutex_);
  const bool to_console = at_least(severity, console_threshold());
  const bool to_file = file_ && at_least(severity, LoggerLevel::INFO);
  if (!to_console && !to_file) return;
  // One stamp serves both sinks, so console and file lines match.
  const std::string time = local_time("%Y-%m-%d %H:%M:%S");
  if (to_console) {
    std::string line = format_line(time, severity, message, true);
    if (console_writer_) {
      console_writer_(line, console_context_);
    } else {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
  }
  if (to_file) {
    std::string line = format_line(time, severity, message, false);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
}

void Logger::print_trace(std::string_view m) { log(LoggerLevel::TRACE, m); }
void Logger::print_debug(std::string_view m) { log(LoggerLevel::DEBUG, m); }
void Logger::print_info(std::string_view m) { log(LoggerLevel::INFO, m); }
void Logger::print_success(std::string_view m) { log(LoggerLevel::SUCCESS, m); }
void Logger::print_warning(std::string_view m) { log(LoggerLevel::WARNING, m); }
void Logger::print_error(std::string_view m) { log(LoggerLevel::ERROR, m); }
void Logger::print_critical(std::string_view m) { log(LoggerLevel::CRITICAL, m); }

void Logger::set_level(LoggerLevel level) {
  {
    std::lock_guard lock(mutex_);
    level_ = level;
    level_set_ = true;
  }
  // Logged after the lock is released, because log takes the same non-recursive mutex; the message
  // itself must pass the new threshold.
  print_info("Logger: set level to " + enum_name_or_value(level));
}

void Logger::set_flag_log_file(bool flag, std::optional<std::string> log_file_name) {
  std::optional<std::string> open_failure;
  {
    std::lock_guard lock(mutex_);
    flag_log_file_ = flag;
    if (flag) {
      // E.g. name "robot" gives "robot_<YYYYmmdd_HHMMSS>.log"; two calls within one second yield
      // the same name and, in append mode, the same file.
      std::string name = (log_file_name ? *log_file_name : std::string("tarvic")) + "_" +
                         local_time("%Y%m%d_%H%M%S") + ".log";
      log_file_name_ = name;
      // The new file takes the place of the one attached before: two attached files
      // would write every line twice when they share a name, and pile up otherwise.
      close_file_locked();
      // "a" appends; "e" is the glibc close-on-exec flag.
      file_ = std::fopen(name.c_str(), "ae");
      if (file_) {
        logger_file_id_ = next_sink_id_++;
      } else {
        open_failure = name;
      }
    } else {
      close_file_locked();
    }
  }
  if (open_failure) print_error("Logger: cannot open log file " + *open_failure);
  print_info("Logger: log to file " + log_file_name_.value_or("None"));
}

void Logger::update_id(std::optional<std::string> id) {
  std::optional<std::string> reopen_failure;
  {
    std::lock_guard lock(mutex_);
    id_ = std::move(id);
    Json extra = Json::object();
    extra["id"] = id_ ? *id_ : std::string("None");
    extra_text_ = py_repr(extra);
    // Each id change counts as a new console sink and takes a fresh id.
    logger_stdout_id_ = next_sink_id_++;
    if (file_ && log_file_name_) {
      // Reopen for appending: the lines written so far stay in the file.
      std::fclose(file_);
      file_ = std::fopen(log_file_name_->c_str(), "ae");
      if (file_) {
        logger_file_id_ = next_sink_id_++;
      } else {
        // A failed reopen leaves file_ null with file id 0, so file output stops until
        // set_flag_log_file is called again.
        logger_file_id_ = 0;
        reopen_failure = *log_file_name_;
      }
    }
  }
  if (reopen_failure) print_error("Logger: cannot open log file " + *reopen_failure);
}

void Logger::flush() {
  std::lock_guard lock(mutex_);
  std::fflush(stdout);
  if (file_) std::fflush(file_);
}

LoggerLevel Logger::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}
bool Logger::flag_log_file() const {
  std::lock_guard lock(mutex_);
  return flag_log_file_;
}
std::optional<std::string> Logger::log_file_name() const {
  std::lock_guard lock(mutex_);
  return log_file_name_;
}
std::uint64_t Logger::logger_stdout_id() const {
  std::lock_guard lock(mutex_);
  return logger_stdout_id_;
}
std::uint64_t Logger::logger_file_id() const {
  std::lock_guard lock(mutex_);
  return logger_file_id_;
}
std::string Logger::extra() const {
  std::lock_guard lock(mutex_);
  return extra_text_;
}

// A null writer makes log fall back to stdout; context is handed back to the writer with each
// line.
void Logger::set_console_writer(ConsoleWriter writer, void* context) {
  std::lock_guard lock(mutex_);
  console_writer_ = writer;
  console_context_ = context;
}

}  // namespace tarvic_core
