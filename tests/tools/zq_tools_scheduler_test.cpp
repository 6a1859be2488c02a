#include "tarvic_core/tools/zq_tools_scheduler.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>
#include <vector>

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using Clock = FixedIntervalScheduler::Clock;

// A manual clock: sleeping jumps straight to the deadline; each tick may cost time.
class ManualTime final : public FixedIntervalScheduler::TimeSource {
 public:
  Clock::time_point now() override { return current; }
  void sleep_until(Clock::time_point deadline, std::stop_token) override {
    if (deadline > current) current = deadline;
  }
  Clock::time_point current{};
};

TEST(FixedIntervalScheduler, TicksStayOnTheGridWhateverTheTickCosts) {
  ManualTime time;
  FixedIntervalScheduler scheduler(10ms, time);
  std::vector<Clock::duration> starts;
  const Clock::time_point origin = time.current;
  scheduler.run(std::stop_token{}, [&] {
    starts.push_back(time.current - origin);
    time.current += 3ms;  // work inside the tick must not push later ticks back
    return starts.size() < 5;
  });
  EXPECT_EQ(starts, (std::vector<Clock::duration>{0ms, 10ms, 20ms, 30ms, 40ms}));
  EXPECT_EQ(scheduler.overruns(), 0u);
}

TEST(FixedIntervalScheduler, AnOverrunSkipsMissedPointsWithoutBursting) {
  ManualTime time;
  FixedIntervalScheduler scheduler(10ms, time);
  std::vector<Clock::duration> starts;
  const Clock::time_point origin = time.current;
  scheduler.run(std::stop_token{}, [&] {
    starts.push_back(time.current - origin);
    if (starts.size() == 2) time.current += 25ms;  // runs past two grid points
    return starts.size() < 4;
  });
  EXPECT_EQ(starts, (std::vector<Clock::duration>{0ms, 10ms, 40ms, 50ms}));
  EXPECT_EQ(scheduler.overruns(), 2u);
}

TEST(FixedIntervalScheduler, StopRequestEndsALongSleepPromptly) {
  FixedIntervalScheduler scheduler(10s);
  std::atomic<int> ticks = 0;
  auto started = Clock::now();
  {
    std::jthread runner([&](std::stop_token stop) {
      scheduler.run(stop, [&] {
        ++ticks;
        return true;
      });
    });
    while (ticks.load() == 0) std::this_thread::yield();
  }  // jthread requests stop and joins
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_LT(Clock::now() - started, 2s);
}

// Both real clocks: a tick never comes before its deadline, and a stop ends the wait, also
// during the precise source's spin.
TEST(FixedIntervalScheduler, RealTimeSourcesNeverWakeEarlyAndHonourAStop) {
  for (auto* time : {&FixedIntervalScheduler::steady_time(), &FixedIntervalScheduler::precise_steady_time()}) {
    for (auto ahead : {50us, 1000us}) {
      const auto deadline = Clock::now() + ahead;
      time->sleep_until(deadline, {});
      EXPECT_GE(Clock::now(), deadline);
    }
    std::stop_source stop;
    stop.request_stop();
    const auto started = Clock::now();
    time->sleep_until(started + 10s, stop.get_token());
    EXPECT_LT(Clock::now() - started, 1s);
  }
}

}  // namespace
}  // namespace tarvic_core
