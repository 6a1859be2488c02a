#include "tarvic_core/tools/zq_tools_scheduler.hpp"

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

class PreciseSteadyTime final : public FixedIntervalScheduler::TimeSource {
 public:
  FixedIntervalScheduler::Clock::time_point now() override { return FixedIntervalScheduler::Clock::now(); }
  void sleep_until(FixedIntervalScheduler::Clock::time_point deadline, std::stop_token stop) override {
    coarse_.sleep_until(deadline - FixedIntervalScheduler::PRECISE_SPIN_MARGIN, stop);
    while (!stop.stop_requested() && FixedIntervalScheduler::Clock::now() < deadline) {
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
