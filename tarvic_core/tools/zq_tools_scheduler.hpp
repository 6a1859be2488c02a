#pragma once
// A fixed-interval scheduler: runs a function at start, start + T, start + 2T, ... on the
// steady clock. Tick times come from the grid, not from "now + T", so the period does not
// drift; a tick that overruns skips the grid points it missed instead of bursting.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace tarvic_core {

class FixedIntervalScheduler {
 public:
  using Clock = std::chrono::steady_clock;

  // The clock and the sleep, replaceable by tests.
  class TimeSource {
   public:
    virtual ~TimeSource() = default;
    virtual Clock::time_point now() = 0;
    // Sleeps until `deadline` or until a stop is requested, whichever comes first.
    virtual void sleep_until(Clock::time_point deadline, std::stop_token stop) = 0;
  };
  static TimeSource& steady_time();
  // The steady clock for control loops: sleeps until a margin before the deadline, then
  // polls the clock, because a sleeping thread wakes late, by a few microseconds on an idle
  // machine and by a few hundred on a loaded or virtual one. The margin follows how late this
  // thread's sleeps actually wake (at once upwards, slowly downwards), between
  // PRECISE_SPIN_MARGIN_MIN and PRECISE_SPIN_MARGIN, so a tick costs little more CPU time
  // than the wake-up itself while the machine is quiet. The calling thread's timer slack is
  // set to its least, so its sleeps are not rounded up to let the kernel batch wake-ups.
  static constexpr std::chrono::microseconds PRECISE_SPIN_MARGIN{300};
  static constexpr std::chrono::microseconds PRECISE_SPIN_MARGIN_MIN{20};
  static TimeSource& precise_steady_time();

  explicit FixedIntervalScheduler(Clock::duration interval, TimeSource& time = steady_time());

  // Runs `tick` on the grid until `stop` is requested or `tick` returns false.
  void run(std::stop_token stop, const std::function<bool()>& tick);

  Clock::duration interval() const { return interval_; }
  // Grid points skipped because a tick ran past them.
  std::uint64_t overruns() const { return overruns_; }

 private:
  Clock::duration interval_;
  TimeSource& time_;
  std::uint64_t overruns_ = 0;
};

}  // namespace tarvic_core
