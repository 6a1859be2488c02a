/*
 * Limits log lines per (kind, source) group. admit_locked lets up to lines_per_window lines
 * through in each window, which starts at a group's first line, and counts the rest as left out. A
 * group's count is told in one summary line when the next admission or flush finds its window
 * over, when the group is evicted to keep under max_groups, or when set_options replaces the
 * limits. All group state is guarded by mutex_, and lines are emitted while it is held.
 */
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {
// One per thread, so scopes on different threads never see each other's source.
thread_local std::string thread_source;
}  // namespace

LogRateLimiter::LogRateLimiter(LogRateLimitOptions options, Logger* logger)
    : options_(std::move(options)), logger_(logger) {
  // Zero lines would drop every line, and zero groups would keep make_room_locked evicting from an
  // empty map.
  options_.lines_per_window = std::max<std::size_t>(options_.lines_per_window, 1);
  options_.max_groups = std::max<std::size_t>(options_.max_groups, 1);
}

LogRateLimiter& LogRateLimiter::instance() {
  static LogRateLimiter limiter;
  return limiter;
}

std::chrono::steady_clock::time_point LogRateLimiter::now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

void LogRateLimiter::write(LoggerLevel level, std::string_view text) {
  Logger& logger = logger_ != nullptr ? *logger_ : Logger::instance();
  switch (level) {
    case LoggerLevel::NONE:
    case LoggerLevel::TRACE: logger.print_trace(text); break;
    case LoggerLevel::DEBUG: logger.print_debug(text); break;
    case LoggerLevel::INFO: logger.print_info(text); break;
    case LoggerLevel::SUCCESS: logger.print_success(text); break;
    case LoggerLevel::WARNING: logger.print_warning(text); break;
    case LoggerLevel::ERROR: logger.print_error(text); break;
    case LoggerLevel::CRITICAL: logger.print_critical(text); break;
  }
}

void LogRateLimiter::tell_locked(const Key& key, Group& group) {
  if (group.left_out == 0) return;
  const auto& [kind, source] = key;
  const std::string text =
      fmt::format("{}{}{}: {} more line{} left out in {} ms", kind, source.empty() ? "" : " from ", source,
                  group.left_out, group.left_out == 1 ? "" : "s", options_.window.count());
  emit(group.level, group.sink, text);
  group.left_out = 0;
}

void LogRateLimiter::flush_locked(std::chrono::steady_clock::time_point now) {
  for (auto& [key, group] : groups_) {
    // Tells the count without restarting the window; the group's next admission sees the window
    // over and restarts it.
    if (group.left_out > 0 && now - group.window_start >= options_.window) tell_locked(key, group);
  }
  // Groups quiet for a whole window hold nothing worth keeping.
  std::erase_if(groups_, [&](const auto& entry) {
    return entry.second.left_out == 0 && now - entry.second.last_seen >= options_.window;
  });
}

void LogRateLimiter::make_room_locked() {
  // Evicts the least recently seen group, telling its count first, until one slot is free.
  while (groups_.size() >= options_.max_groups) {
    auto oldest = std::min_element(groups_.begin(), groups_.end(), [](const auto& a, const auto& b) {
      return a.second.last_seen < b.second.last_seen;
    });
    tell_locked(oldest->first, oldest->second);
    groups_.erase(oldest);
  }
}

void LogRateLimiter::emit(LoggerLevel level, LineSink sink, std::string_view text) {
  if (sink != nullptr) {
    sink(text);
  } else {
    write(level, text);
  }
}

bool LogRateLimiter::print(LoggerLevel level, std::string_view kind, std::string_view source, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The logger or sink runs with mutex_ held, so it must not call back into this limiter.
  if (!admit_locked(level, nullptr, kind, source)) return false;
  emit(level, nullptr, text);
  return true;
}

bool LogRateLimiter::print_to(LineSink sink, std::string_view kind, std::string_view source, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!admit_locked(LoggerLevel::INFO, sink, kind, source)) return false;
  emit(LoggerLevel::INFO, sink, text);
  return true;
}

bool LogRateLimiter::admit_locked(LoggerLevel level, LineSink sink, std::string_view kind, std::string_view source) {
  const auto time = now();
  flush_locked(time);
  Key key{std::string(kind), std::string(source)};
  auto found = groups_.find(key);
  if (found == groups_.end()) {
    make_room_locked();
    found = groups_.emplace(std::move(key), Group{time, time, 0, 0, level, sink}).first;
  }
  Group& group = found->second;
  group.last_seen = time;
  // The latest call's level and sink are the ones the count is told with.
  group.level = level;
  group.sink = sink;
  if (time - group.window_start >= options_.window) {
    tell_locked(found->first, group);
    group.window_start = time;
    group.written = 0;
  }
  // With the default 5 lines, the sixth line in a window only raises left_out and returns false.
  if (group.written >= options_.lines_per_window) {
    ++group.left_out;
    return false;
  }
  ++group.written;
  return true;
}

bool LogRateLimiter::print(LoggerLevel level, std::string_view kind, std::string_view text) {
  return print(level, kind, current_log_source(), text);
}

void LogRateLimiter::flush() {
  std::lock_guard lock(mutex_);
  flush_locked(now());
}

std::size_t LogRateLimiter::pending() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [key, group] : groups_) count += group.left_out;
  return count;
}

void LogRateLimiter::set_options(LogRateLimitOptions options) {
  std::lock_guard lock(mutex_);
  // Counts are told with the old window length, before options_ is replaced.
  for (auto& [key, group] : groups_) tell_locked(key, group);
  groups_.clear();
  options_ = std::move(options);
  options_.lines_per_window = std::max<std::size_t>(options_.lines_per_window, 1);
  options_.max_groups = std::max<std::size_t>(options_.max_groups, 1);
}

// Keeps the previous source so that nested scopes restore it on exit.
LogSourceScope::LogSourceScope(std::string source) : previous_(std::exchange(thread_source, std::move(source))) {}

LogSourceScope::~LogSourceScope() { thread_source = std::move(previous_); }

const std::string& current_log_source() { return thread_source; }

}  // namespace tarvic_core
