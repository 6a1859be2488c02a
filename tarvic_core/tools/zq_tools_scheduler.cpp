#include "tarvic_core/tools/zq_tools_scheduler.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace tarvic_core {

namespace {

class SteadyTime final : public FixedIntervalScheduler::TimeSource {
 public:
  FixedIntervalScheduler::Clock::time_point now() override { return FixedIntervalScheduler::Clock::now(); }
  void sleep_until(FixedIntervalScheduler::Clock::time_point deadline, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, deadline, [] { return false; });
  }
};

using Clock = FixedIntervalScheduler::Clock;

// Sleeps on the clock that steady_clock reads, to an absolute time, so a late start of the
// sleep does not push its end.
void sleep_absolute(Clock::time_point until) {
  const auto since_epoch = until.time_since_epoch();
  if (since_epoch <= Clock::duration::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec at{};
  at.tv_sec = static_cast<time_t>(seconds.count());
  at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// How far before a deadline one thread wakes to poll: the lateness of its recent wake-ups
// with room to spare.
struct PreciseWakeMargin {
  Clock::duration margin = FixedIntervalScheduler::PRECISE_SPIN_MARGIN;
  bool slack_set = false;

  void learn(Clock::duration lateness) {
    const Clock::duration target = lateness + lateness / 2 + FixedIntervalScheduler::PRECISE_SPIN_MARGIN_MIN;
    if (target > margin) {
      margin = target;
    } else {
      margin -= (margin - target) / 32;
    }
    margin = std::clamp<Clock::duration>(margin, FixedIntervalScheduler::PRECISE_SPIN_MARGIN_MIN,
                                         FixedIntervalScheduler::PRECISE_SPIN_MARGIN);
  }
};

class PreciseSteadyTime final : public FixedIntervalScheduler::TimeSource {
 public:
  Clock::time_point now() override { return Clock::now(); }
  void sleep_until(Clock::time_point deadline, std::stop_token stop) override {
    thread_local PreciseWakeMargin wake;
    if (!wake.slack_set) {
      // Timer slack lets the kernel wake a sleeper up to 50 us late by default; a control
      // loop wants its wake-up on time instead.
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      wake.slack_set = true;
    }
    const Clock::time_point wake_at = deadline - wake.margin;
    if (Clock::now() < wake_at) {
      if (stop.stop_possible()) {
        coarse_.sleep_until(wake_at, stop);
      } else {
        sleep_absolute(wake_at);
      }
      wake.learn(Clock::now() - wake_at);
    }
    while (!stop.stop_requested() && Clock::now() < deadline) {
    }
  }

 private:
  SteadyTime coarse_;
};

}  // namespace

FixedIntervalScheduler::TimeSource& FixedIntervalScheduler::steady_time() {
  static SteadyTime time;
  return time;
}

FixedIntervalScheduler::TimeSource& FixedIntervalScheduler::precise_steady_time() {
  static PreciseSteadyTime time;
  return time;
}

FixedIntervalScheduler::FixedIntervalScheduler(Clock::duration interval, TimeSource& time)
    : interval_(interval > Clock::duration::zero() ? interval : Clock::duration(1)), time_(time) {}

void FixedIntervalScheduler::run(std::stop_token stop, const std::function<bool()>& tick) {
  Clock::time_point next = time_.now();
  while (!stop.stop_requested()) {
    if (!tick()) return;
    next += interval_;
    Clock::time_point now = time_.now();
    if (now >= next) {
      // Overran: continue on the next grid point still ahead, not immediately.
      auto missed = (now - next) / interval_ + 1;
      overruns_ += static_cast<std::uint64_t>(missed);
      next += missed * interval_;
    }
    time_.sleep_until(next, stop);
  }
}

}  // namespace tarvic_core
