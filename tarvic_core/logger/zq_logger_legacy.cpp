/*
 * Writes the legacy logger's output: levelled and plain console lines, records in one dated log
 * file, and comma-separated data lines. Every field except the atomic state_ is guarded by mutex_.
 * The file side depends on log_initialisation. With the file flag set, it derives a folder and
 * file name from the environment clock, creates the folder and opens facility_file_ the first time
 * it succeeds. Methods that initialise (file_record, print_log_file_data) do so before taking the
 * lock. The Environment supplies the output stream, platform name, folder and clock, so each can
 * be fixed from outside.
 */
#include "tarvic_core/logger/zq_logger_legacy.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace tarvic_core::legacy {

namespace {

// Returns views of string literals, so they outlive the call; severities without a case of their
// own fall to the default tag.
std::string_view console_tag(LoggerLevel severity) {
  switch (severity) {
    case LoggerLevel::TRACE: return "\x1b[0m Info:   \x1b[0m";
    case LoggerLevel::DEBUG: return "\x1b[1;31m Debug: \x1b[0m";
    case LoggerLevel::SUCCESS: return "\x1b[1;30;42m HLight: \x1b[0m";
    case LoggerLevel::WARNING: return "\x1b[1;34;43m Warning: \x1b[0m";
    case LoggerLevel::ERROR: return "\x1b[1;37;41m Error: \x1b[0m";
    default: return "\x1b[1;37;41m Critical: \x1b[0m";
  }
}

// Reads the executable's path from the /proc/self/exe link; if that fails, uses the working
// directory, and if that also fails, returns an empty string.
std::string program_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path().string();
  return std::filesystem::current_path(ec).string();
}

// The remainder keeps the sign of a time before the epoch, so -1 us gives -1, which the correction
// turns into 999999; the result is always 0 to 999999.
int microsecond_of_second(std::chrono::system_clock::time_point when) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1000000;
  return static_cast<int>(us < 0 ? us + 1000000 : us);
}

}  // namespace

Logger& Logger::instance() {
  // The function-local static is built once, thread-safely, on first use; the initialisation below
  // still runs on every call.
  static Logger logger;
  logger.log_initialisation();
  return logger;
}

Logger::Logger() : Logger(Environment{}) {}

Logger::Logger(Environment environment) : environment_(std::move(environment)) {
  // Filled once here, so later reads see the program folder, or the working directory, instead of
  // an empty string.
  if (environment_.module_folder.empty()) environment_.module_folder = program_folder();
}

Logger::~Logger() {
  if (facility_file_) std::fclose(facility_file_);
}

void Logger::set_level(LoggerLevel level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

void Logger::set_flag_log_file(bool flag) {
  std::lock_guard lock(mutex_);
  flag_log_file_ = flag;
}

LoggerLevel Logger::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}
bool Logger::flag_log_file() const {
  std::lock_guard lock(mutex_);
  return flag_log_file_;
}
std::optional<bool> Logger::is_windows_flag() const {
  std::lock_guard lock(mutex_);
  return is_windows_flag_;
}
std::string Logger::log_dir_path() const {
  std::lock_guard lock(mutex_);
  return log_dir_path_;
}
std::string Logger::log_name() const {
  std::lock_guard lock(mutex_);
  return log_name_;
}
std::string Logger::log_dir() const {
  std::lock_guard lock(mutex_);
  return log_dir_;
}

// Truncates to whole seconds first; localtime_r fills a tm owned by the caller rather than a
// shared static one, so concurrent callers do not clash.
std::tm Logger::local_time(std::chrono::system_clock::time_point when) const {
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(when));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string Logger::format_time_stamp(const std::tm& local, int microsecond_of_second, std::string_view unit) {
  if (unit != "ms" && unit != "us") {
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return "[" + std::string(buffer, n) + "]";
  }
  // For microsecond_of_second 7008: millisecond is 7, printed as 007, and "us" appends .008 from
  // 7008 % 1000.
  const int millisecond = (microsecond_of_second / 1000) % 1000;
  std::string text = fmt::format("{:>4}.{:02}.{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millisecond);
  if (unit == "us") text += fmt::format(".{:03}", microsecond_of_second % 1000);
  return "[" + text + "]";
}

std::string Logger::time_stamp(std::string_view unit) const {
  // One clock reading feeds both the calendar fields and the microseconds, so they cannot straddle
  // a second.
  const auto now = environment_.clock();
  return format_time_stamp(local_time(now), microsecond_of_second(now), unit);
}

std::string Logger::log_folder_for(bool is_windows, const std::string& module_folder, const std::tm& local) {
  const int year = local.tm_year + 1900;
  const int month = local.tm_mon + 1;
  // {:02} leaves the year as 2024 and pads month 1 to 01; only the Windows form is rooted at
  // module_folder, the other is relative to the working directory.
  if (is_windows) return fmt::format("{}\\log\\{:02}\\{:02}\\", module_folder, year, month);
  return fmt::format("./log/{:02}/{:02}/", year, month);
}

// Returns at once while the file flag is off. Otherwise each call recomputes the folder, log_name_
// and log_dir_ from the clock, but facility_file_ is opened only while still null.
void Logger::log_initialisation() {
  std::lock_guard lock(mutex_);
  if (!flag_log_file_) return;
  std::FILE* out = environment_.standard_output;
  std::fprintf(out, "%s\n", environment_.module_folder.c_str());
  // Only the exact name "Windows" counts; any other platform name gives the relative folder form.
  is_windows_flag_ = environment_.platform_name == "Windows";
  const std::tm local = local_time(environment_.clock());
  log_dir_path_ = log_folder_for(*is_windows_flag_, environment_.module_folder, local);
  std::error_code ec;
  if (!std::filesystem::is_directory(log_dir_path_, ec)) {
    // create_directories reports false when the folder appeared meanwhile; the second check counts
    // that as created.
    if (std::filesystem::create_directories(log_dir_path_, ec) || std::filesystem::is_directory(log_dir_path_)) {
      std::fprintf(out, "Log Created %s\n", log_dir_path_.c_str());
    } else {
      std::fprintf(out, "Log folder %s cannot be created: %s\n", log_dir_path_.c_str(), ec.message().c_str());
    }
  } else {
    std::fprintf(out, "Log Already Existed %s\n", log_dir_path_.c_str());
  }
  std::fflush(out);
  // For 2024-01-02 09:05:03 this gives "2024_01_02_09.05.03".
  log_name_ = fmt::format("{:02}_{:02}_{:02}_{:02}.{:02}.{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec);
  log_dir_ = log_dir_path_ + log_name_ + ".log";
  if (!facility_file_) {
    // "a" appends; "e" is a glibc mode letter that opens the file close-on-exec.
    facility_file_ = std::fopen(log_dir_.c_str(), "ae");
    // facility_file_ stays null, so file records are dropped and the next initialisation tries to
    // open it again.
    if (!facility_file_) {
      std::fprintf(out, "Log file %s cannot be opened\n", log_dir_.c_str());
      std::fflush(out);
      return;
    }
  }
  // The banner goes through the same path as any INFO record; the lock is held.
  const auto now = environment_.clock();
  const std::tm stamp = local_time(now);
  std::fprintf(facility_file_, "%04d/%02d/%02d %02d:%02d:%02d.%03d - INFO - %s\n", stamp.tm_year + 1900,
               stamp.tm_mon + 1, stamp.tm_mday, stamp.tm_hour, stamp.tm_min, stamp.tm_sec,
               microsecond_of_second(now) / 1000, "\n\n########## The robot is starting !!! ##########\n\n\n");
  std::fflush(facility_file_);
}

void Logger::file_record(std::string_view level_name, LoggerLevel severity, std::string_view message) {
  // Runs before taking mutex_, because log_initialisation locks it itself and std::mutex cannot be
  // locked twice by one thread.
  log_initialisation();
  // Compared with INFO by enum order, not with level_: DEBUG (2) is always dropped and WARNING (5)
  // kept, whatever set_level stored.
  if (enum_value(severity) < enum_value(LoggerLevel::INFO)) return;
  std::lock_guard lock(mutex_);
  if (!facility_file_) return;
  const auto now = environment_.clock();
  const std::tm stamp = local_time(now);
  std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}.{:03} - {} - {}\n", stamp.tm_year + 1900,
                                 stamp.tm_mon + 1, stamp.tm_mday, stamp.tm_hour, stamp.tm_min, stamp.tm_sec,
                                 microsecond_of_second(now) / 1000, level_name, message);
  std::fwrite(line.data(), 1, line.size(), facility_file_);
  std::fflush(facility_file_);
}

void Logger::print_log_file_debug(std::string_view m) { file_record("DEBUG", LoggerLevel::DEBUG, m); }
void Logger::print_log_file_info(std::string_view m) { file_record("INFO", LoggerLevel::INFO, m); }
void Logger::print_log_file_warning(std::string_view m) { file_record("WARNING", LoggerLevel::WARNING, m); }
void Logger::print_log_file_error(std::string_view m) { file_record("ERROR", LoggerLevel::ERROR, m); }
void Logger::print_log_file_critical(std::string_view m) { file_record("CRITICAL", LoggerLevel::CRITICAL, m); }

void Logger::print_log_file_data(const Json& data_list) {
  log_initialisation();
  // log_dir() takes and releases the lock itself, returning a copy before the lock below is taken.
  const std::string path = log_dir();
  if (path.empty()) return;
  std::string line = time_stamp() + ",";
  if (data_list.is_array()) {
    for (const auto& value : data_list) line += py_str(value) + ",";
  } else {
    line += py_str(data_list) + ",";
  }
  line += "\n";
  std::lock_guard lock(mutex_);
  // Opened by path and closed after each line, apart from facility_file_.
  if (std::FILE* file = std::fopen(path.c_str(), "ae")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

void Logger::write_values(const PrintOptions& options, const std::vector<std::string>& texts) {
  std::FILE* file = options.file ? options.file : environment_.standard_output;
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // sep goes only between values; an empty list writes just end.
    if (i) text += options.sep;
    text += texts[i];
  }
  text += options.end;
  std::fwrite(text.data(), 1, text.size(), file);
  if (options.flush) std::fflush(file);
}

void Logger::write_plain(const PrintOptions& options, const std::vector<std::string>& texts) {
  // state_ is atomic, so it is read before and without the lock.
  if (state_.load() != STATE_ON) return;
  std::lock_guard lock(mutex_);
  write_values(options, texts);
}

void Logger::write_levelled(LoggerLevel severity, const PrintOptions& options,
                            const std::vector<std::string>& texts) {
  if (state_.load() != STATE_ON) return;
  std::lock_guard lock(mutex_);
  // With level_ WARNING (5), a DEBUG (2) line returns here; level_ NONE (0) lets every severity
  // through.
  if (enum_value(level_) > enum_value(severity)) return;
  const auto now = environment_.clock();
  std::string prefix = format_time_stamp(local_time(now), microsecond_of_second(now), "us") + " " +
                       std::string(console_tag(severity)) + " ";
  // Prefix and values are written under one hold of the lock, so lines from concurrent threads do
  // not interleave.
  std::fwrite(prefix.data(), 1, prefix.size(), environment_.standard_output);
  write_values(options, texts);
}

}  // namespace tarvic_core::legacy
