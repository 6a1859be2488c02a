#pragma once
// What the pacing benchmarks share: a bare clock_nanosleep(TIMER_ABSTIME) loop at the same
// period that runs beside the loop under test (the floor the kernel sets on this machine),
// the statistics of tick-to-tick periods, the CPU time of one thread, a run in a fresh child
// process, and the counters with their ratios to the floor.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace pacing_bench {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread, in seconds.
inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct PeriodStats {
  double p50_us = 0;
  double p99_us = 0;
  double max_us = 0;
  double ticks = 0;
  double cpu_s_per_s = 0;  // the loop thread's CPU time per second of wall time
};

inline double percentile(const std::vector<double>& sorted_values, double fraction) {
  if (sorted_values.empty()) return 0;
  const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted_values.size()))) - 1;
  return sorted_values[std::min(index, sorted_values.size() - 1)];
}

// Deviations of the tick-to-tick periods from `period_s`.
inline PeriodStats period_stats(const std::vector<Clock::time_point>& ticks, double period_s, double cpu_s,
                                double wall_s) {
  std::vector<double> deviations_us;
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double measured_s = std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count();
    deviations_us.push_back(std::abs(measured_s - period_s) * 1e6);
  }
  std::sort(deviations_us.begin(), deviations_us.end());
  PeriodStats stats;
  stats.p50_us = percentile(deviations_us, 0.5);
  stats.p99_us = percentile(deviations_us, 0.99);
  stats.max_us = deviations_us.empty() ? 0 : deviations_us.back();
  stats.ticks = static_cast<double>(ticks.size());
  stats.cpu_s_per_s = wall_s > 0 ? cpu_s / wall_s : 0;
  return stats;
}

// The floor: a thread that sleeps to each point of a fixed grid with clock_nanosleep on an
// absolute time and notes when it woke, until stopped.
class BareSleepLoop {
 public:
  explicit BareSleepLoop(double period_s) : period_s_(period_s) {
    thread_ = std::thread([this] { run(); });
  }
  ~BareSleepLoop() { stop(); }

  PeriodStats stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return period_stats(ticks_, period_s_, cpu_s_, wall_s_);
  }

 private:
  void run() {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_s_));
    ticks_.reserve(100000);
    const double cpu_before = thread_cpu_seconds();
    const auto wall_before = Clock::now();
    auto next = wall_before;
    while (!stop_.load()) {
      ticks_.push_back(Clock::now());
      next += period;
      const auto since_epoch = next.time_since_epoch();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
      timespec at{};
      at.tv_sec = static_cast<time_t>(seconds.count());
      at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
      }
    }
    wall_s_ = std::chrono::duration<double>(Clock::now() - wall_before).count();
    cpu_s_ = thread_cpu_seconds() - cpu_before;
  }

  double period_s_;
  std::atomic<bool> stop_{false};
  std::vector<Clock::time_point> ticks_;
  double cpu_s_ = 0;
  double wall_s_ = 0;
  std::thread thread_;
};

struct PacingResult {
  PeriodStats loop;
  PeriodStats floor;
  bool ok = false;
};

// Runs `body` in a fresh child process (nothing a previous run left behind, such as a set
// exit request, carries over) and hands back what it returned. nullopt when the child failed.
template <class Result, class Body>
std::optional<Result> run_in_child(Body&& body) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(pipe_ends[0]);
    const Result result = body();
    const auto* bytes = reinterpret_cast<const char*>(&result);
    std::size_t written = 0;
    while (written < sizeof result) {
      const auto n = write(pipe_ends[1], bytes + written, sizeof result - written);
      if (n <= 0) _exit(1);
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  Result result{};
  auto* bytes = reinterpret_cast<char*>(&result);
  std::size_t got = 0;
  while (got < sizeof result) {
    const auto n = read(pipe_ends[0], bytes + got, sizeof result - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

// The loop's figures, the floor's, and the loop's over the floor's (a floor of 0 counts as
// 0.1 us or 1e-6 CPU s/s, so a ratio stays finite).
inline void report(benchmark::State& state, const PacingResult& result) {
  const auto ratio = [](double loop, double floor, double least) { return loop / std::max(floor, least); };
  auto& c = state.counters;
  c["ticks"] = result.loop.ticks;
  c["dev_p50_us"] = result.loop.p50_us;
  c["dev_p99_us"] = result.loop.p99_us;
  c["dev_max_us"] = result.loop.max_us;
  c["cpu_s_per_s"] = result.loop.cpu_s_per_s;
  c["floor_dev_p50_us"] = result.floor.p50_us;
  c["floor_dev_p99_us"] = result.floor.p99_us;
  c["floor_dev_max_us"] = result.floor.max_us;
  c["floor_cpu_s_per_s"] = result.floor.cpu_s_per_s;
  c["p50_per_floor"] = ratio(result.loop.p50_us, result.floor.p50_us, 0.1);
  c["p99_per_floor"] = ratio(result.loop.p99_us, result.floor.p99_us, 0.1);
  c["max_per_floor"] = ratio(result.loop.max_us, result.floor.max_us, 0.1);
  c["cpu_per_floor"] = ratio(result.loop.cpu_s_per_s, result.floor.cpu_s_per_s, 1e-6);
}

}  // namespace pacing_bench
