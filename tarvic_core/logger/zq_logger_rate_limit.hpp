#pragma once
// Rate limits for log lines that outside peers can cause at will (a refused datagram, a
// text that is not JSON): a flood of junk must not fill the disk, yet no kind of event may
// vanish from the log.
//
// Lines are grouped by kind (a fixed name of the event) and source (the peer's address).
// Each group writes at most `lines_per_window` lines per window, each with its own text; the
// rest are counted, and once the window is over one line tells how many were left out.
//
//   LogRateLimiter::instance().print(LoggerLevel::WARNING, "json not an object", source, text);
//
// The source of the bytes a thread is handling is kept per thread by LogSourceScope, so a
// parser deep below a server can name the peer without being handed it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "tarvic_core/logger/zq_logger_level.hpp"

namespace tarvic_core {

class Logger;

struct LogRateLimitOptions {
  std::size_t lines_per_window = 5;
  std::chrono::milliseconds window{1000};
  // Groups tracked at once; beyond it the groups of sources seen least recently are closed
  // (their counts told) to make room.
  std::size_t max_groups = 256;
  // The clock (a seam for tests); empty: std::chrono::steady_clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

class LogRateLimiter {
 public:
  explicit LogRateLimiter(LogRateLimitOptions options = {}, Logger* logger = nullptr);

  // The limiter of the process, with the default options, writing to Logger::instance().
  static LogRateLimiter& instance();

  // Writes `text` at `level` unless the group (kind, source) has written its lines for the
  // current window; true when written. Also tells the counts of every window that is over.
  bool print(LoggerLevel level, std::string_view kind, std::string_view source, std::string_view text);
  // The same with the source of the calling thread (LogSourceScope).
  bool print(LoggerLevel level, std::string_view kind, std::string_view text);
  // For a module that prints its lines instead of logging them: the group's lines, and its
  // count, go to `sink`.
  using LineSink = void (*)(std::string_view text);
  bool print_to(LineSink sink, std::string_view kind, std::string_view source, std::string_view text);
  // As print, building the text only when it is written: a flood costs no formatting.
  template <class Build>
  bool print_with(LoggerLevel level, std::string_view kind, std::string_view source, Build&& build) {
    std::lock_guard lock(mutex_);
    if (!admit_locked(level, nullptr, kind, source)) return false;
    emit(level, nullptr, build());
    return true;
  }
  // Tells the counts of every window that is over (servers call it while idle, so the count
  // of the last burst is not held back until the next line).
  void flush();
  // Lines left out so far and not yet told, over all groups.
  std::size_t pending() const;
  // New limits; the current groups are told and forgotten (tests that count every line of a
  // few refusals raise the limit of the process's limiter, and put the defaults back).
  void set_options(LogRateLimitOptions options);

 private:
  struct Group {
    std::chrono::steady_clock::time_point window_start;
    std::chrono::steady_clock::time_point last_seen;
    std::size_t written = 0;
    std::size_t left_out = 0;
    LoggerLevel level = LoggerLevel::WARNING;
    LineSink sink = nullptr;  // set: lines go there instead of the logger
  };
  using Key = std::pair<std::string, std::string>;

  std::chrono::steady_clock::time_point now() const;
  void tell_locked(const Key& key, Group& group);
  void flush_locked(std::chrono::steady_clock::time_point now);
  void make_room_locked();
  void write(LoggerLevel level, std::string_view text);
  // Counts one line of the group (kind, source); true when it may be written.
  bool admit_locked(LoggerLevel level, LineSink sink, std::string_view kind, std::string_view source);
  void emit(LoggerLevel level, LineSink sink, std::string_view text);

  LogRateLimitOptions options_;
  Logger* logger_;
  mutable std::mutex mutex_;
  std::map<Key, Group> groups_;
};

// The peer whose bytes this thread is handling, for the life of the scope ("127.0.0.1:5000").
class LogSourceScope {
 public:
  explicit LogSourceScope(std::string source);
  ~LogSourceScope();
  LogSourceScope(const LogSourceScope&) = delete;
  LogSourceScope& operator=(const LogSourceScope&) = delete;

 private:
  std::string previous_;
};

// The calling thread's current source; empty outside any scope.
const std::string& current_log_source();

}  // namespace tarvic_core
