#pragma once
// The older logger, kept for applications that still write its dated log folders,
// coloured console tags and comma-separated data lines. It is a class of its own,
// tarvic_core::legacy::Logger, apart from the process logger tarvic_core::Logger;
// nothing in the system uses it.
//
// - Levelled console lines: "[2024.01.02 09:05:03.007.008] <tag> values..." while the
//   level lets them through (print_trace ... print_critical).
// - Plain console prints without time or tag (print, print_line).
// - With the file flag set: a log file ./log/<year>/<month>/<Y_M_D_H.M.S>.log written at
//   INFO and above as "2024/01/02 09:05:03.007 - WARNING - message" (print_log_file_*),
//   and data lines "[stamp],v1,v2,...," appended to the file named by the latest call.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/logger/zq_logger_level.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::legacy {

// How the console methods write their values, as a print() call would.
struct PrintOptions {
  std::string sep = " ";
  std::string end = "\n";
  std::FILE* file = nullptr;  // nullptr: the logger's standard output
  bool flush = false;
};

class Logger {
 public:
  static constexpr int STATE_OFF = 0;
  static constexpr int STATE_ON = 1;

  // What the logger takes from its host; tests replace these.
  struct Environment {
    std::FILE* standard_output = stdout;
    std::string platform_name = "Linux";
    // Printed by the log initialisation and the base of the Windows log folder;
    // empty: the folder of the running program.
    std::string module_folder;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  };

  // The one instance of the process; every call also runs the log initialisation.
  static Logger& instance();

  Logger();
  explicit Logger(Environment environment);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Stores the level; writes nothing.
  void set_level(LoggerLevel level);
  // Stores the flag; the file is set up by the next initialisation (instance(),
  // a file-only call or a data line).
  void set_flag_log_file(bool flag);

  int state() const { return state_.load(); }
  void set_state(int state) { state_.store(state); }
  LoggerLevel level() const;
  bool flag_log_file() const;
  std::optional<bool> is_windows_flag() const;
  std::string log_dir_path() const;
  std::string log_name() const;
  std::string log_dir() const;

  // Plain prints: the values' text forms joined by sep, then end; state only.
  template <class... Ts>
  void print(const Ts&... objects) { print(PrintOptions{}, objects...); }
  template <class... Ts>
  void print(const PrintOptions& options, const Ts&... objects) { write_plain(options, {py_str(objects)...}); }
  template <class... Ts>
  void print_line(const Ts&... objects) { print(objects...); }

#define TARVIC_LEGACY_LEVELLED(method, severity)                                         \
  template <class... Ts>                                                                \
  void method(const Ts&... objects) { method(PrintOptions{}, objects...); }             \
  template <class... Ts>                                                                \
  void method(const PrintOptions& options, const Ts&... objects) {                      \
    write_levelled(LoggerLevel::severity, options, {py_str(objects)...});               \
  }
  TARVIC_LEGACY_LEVELLED(print_trace, TRACE)
  TARVIC_LEGACY_LEVELLED(print_debug, DEBUG)
  TARVIC_LEGACY_LEVELLED(print_success, SUCCESS)
  TARVIC_LEGACY_LEVELLED(print_warning, WARNING)
  TARVIC_LEGACY_LEVELLED(print_error, ERROR)
  TARVIC_LEGACY_LEVELLED(print_critical, CRITICAL)
#undef TARVIC_LEGACY_LEVELLED

  // File-only records: run the log initialisation, then hand the message to the file
  // (records below INFO and records before any file was set up are dropped).
  void print_log_file_debug(std::string_view message);
  void print_log_file_info(std::string_view message);
  void print_log_file_warning(std::string_view message);
  void print_log_file_error(std::string_view message);
  void print_log_file_critical(std::string_view message);

  // Runs the log initialisation, then appends "[stamp],v1,v2,...,\n" to the file named
  // in log_dir (a list's elements in their text forms; any other value counts as a
  // one-element list). Nothing is written while no file has been named yet.
  void print_log_file_data(const Json& data_list);

  // "[2024.01.02 09:05:03.007.008]" for "us", "[2024.01.02 09:05:03.007]" for "ms",
  // "[2024-01-02 09:05:03]" for any other unit.
  std::string time_stamp(std::string_view unit = "us") const;
  static std::string format_time_stamp(const std::tm& local, int microsecond_of_second, std::string_view unit);
  // The log folder for a clock reading: "./log/2024/01/", or on Windows
  // "<module folder>\log\2024\01\".
  static std::string log_folder_for(bool is_windows, const std::string& module_folder, const std::tm& local);

 private:
  void log_initialisation();
  void write_plain(const PrintOptions& options, const std::vector<std::string>& texts);
  void write_levelled(LoggerLevel severity, const PrintOptions& options, const std::vector<std::string>& texts);
  void write_values(const PrintOptions& options, const std::vector<std::string>& texts);
  void file_record(std::string_view level_name, LoggerLevel severity, std::string_view message);
  std::tm local_time(std::chrono::system_clock::time_point when) const;

  Environment environment_;
  mutable std::mutex mutex_;
  std::atomic<int> state_ = STATE_ON;
  LoggerLevel level_ = LoggerLevel::NONE;
  bool flag_log_file_ = false;
  std::optional<bool> is_windows_flag_;
  std::string log_dir_path_;
  std::string log_name_;
  std::string log_dir_;
  std::FILE* facility_file_ = nullptr;  // configured once, by the first initialisation
};

}  // namespace tarvic_core::legacy
