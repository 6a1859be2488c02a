#include "tarvic_core/logger/zq_logger.hpp"

#include <cstdio>
#include <ctime>

#include <fmt/format.h>

namespace tarvic_core {

struct Logger::Sink {
  std::uint64_t id;
  std::string path;
  std::FILE* file;
};

namespace {

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[64];
  std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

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

}  // namespace

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

Logger::Logger() { logger_stdout_id_ = next_sink_id_++; }

Logger::~Logger() {
  for (Sink* sink : file_sinks_) {
    std::fclose(sink->file);
    delete sink;
  }
}

LoggerLevel Logger::console_threshold() const {
  if (!level_set_) return LoggerLevel::DEBUG;
  if (level_ == LoggerLevel::NONE) return LoggerLevel::TRACE;
  if (!enum_from_value<LoggerLevel>(enum_value(level_))) return LoggerLevel::ERROR;
  return level_;
}

std::string Logger::format_line(LoggerLevel severity, std::string_view message, bool colour) const {
  std::string time = local_time("%Y-%m-%d %H:%M:%S");
  std::string extra;
  if (id_) extra = fmt::format("{{'id': '{}'}} | ", *id_);
  std::string_view name = enum_name(severity);
  if (colour) {
    return fmt::format("\033[32m{}\033[0m | {}{}{}\033[0m | {}\n", time, extra, severity_colour(severity), name,
                       message);
  }
  return fmt::format("{} | {}{} | {}\n", time, extra, name, message);
}

void Logger::log(LoggerLevel severity, std::string_view message) {
  std::lock_guard lock(mutex_);
  if (state_ != STATE_ON) return;
  if (enum_value(severity) >= enum_value(console_threshold())) {
    std::string line = format_line(severity, message, true);
    if (console_writer_) {
      console_writer_(line, console_context_);
    } else {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
  }
  if (!file_sinks_.empty() && enum_value(severity) >= enum_value(LoggerLevel::INFO)) {
    std::string line = format_line(severity, message, false);
    for (Sink* sink : file_sinks_) {
      std::fwrite(line.data(), 1, line.size(), sink->file);
      std::fflush(sink->file);
    }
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
  print_info("Logger: set level to " + enum_name_or_value(level));
}

void Logger::set_flag_log_file(bool flag, std::optional<std::string> log_file_name) {
  {
    std::lock_guard lock(mutex_);
    flag_log_file_ = flag;
    if (flag) {
      std::string name = (log_file_name ? *log_file_name : std::string("tarvic")) + "_" +
                         local_time("%Y%m%d_%H%M%S") + ".log";
      log_file_name_ = name;
      // A new file replaces the one attached before, so no line is written twice.
      for (Sink* sink : file_sinks_) {
        std::fclose(sink->file);
        delete sink;
      }
      file_sinks_.clear();
      logger_file_id_ = 0;
      if (std::FILE* file = std::fopen(name.c_str(), "ae")) {
        logger_file_id_ = next_sink_id_++;
        file_sinks_.push_back(new Sink{logger_file_id_, name, file});
      }
    } else if (logger_file_id_ != 0) {
      for (Sink* sink : file_sinks_) {
        std::fclose(sink->file);
        delete sink;
      }
      file_sinks_.clear();
      logger_file_id_ = 0;
    }
  }
  print_info("Logger: log to file " + log_file_name_.value_or("None"));
}

void Logger::update_id(std::optional<std::string> id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
  logger_stdout_id_ = next_sink_id_++;
  if (logger_file_id_ != 0) {
    logger_file_id_ = next_sink_id_++;
    file_sinks_.back()->id = logger_file_id_;
  }
}

void Logger::flush() {
  std::lock_guard lock(mutex_);
  std::fflush(stdout);
  for (Sink* sink : file_sinks_) std::fflush(sink->file);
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

void Logger::set_console_writer(ConsoleWriter writer, void* context) {
  std::lock_guard lock(mutex_);
  console_writer_ = writer;
  console_context_ = context;
}

}  // namespace tarvic_core
