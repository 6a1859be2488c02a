// The multi-process program's control loop at 100 Hz (robot.control_period 0.01) for ten
// seconds, with the pacing and period-line rule of its parent's control thread, beside a bare
// clock_nanosleep(TIMER_ABSTIME) loop at the same period running at the same time. Counters:
// median, 99th percentile and largest deviation of the cycle-to-cycle period from 10 ms
// (microseconds) and the loop thread's CPU time per second of wall time, for both loops, and
// the ratios of the control loop's to the bare loop's. Every repetition runs in a fresh child
// process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "pacing_floor.hpp"
#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/main/zq_main_control_loop.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

constexpr double kPeriodS = 0.01;
constexpr std::uint64_t kCycles = 1000;  // ten seconds

pacing_bench::PacingResult parent_control_loop_run() {
  pacing_bench::PacingResult result;
  if (!RobotInterface::instance().robot) return result;
  CallbackSystemExit exit_request;
  std::vector<Clock::time_point> ticks;
  ticks.reserve(kCycles + 10);
  // As the parent's control thread runs it, bounded to a number of cycles.
  RobotControlLoopOptions options;
  options.pacing = RobotControlPacing::PACED;
  options.target_period_s = kPeriodS;
  options.period_line = RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S;
  options.start_line = "thread_robot_control start...";
  options.stop_line = "thread_robot_control stop...";
  options.start_stop_level = LoggerLevel::DEBUG;
  options.exit_request = &exit_request;
  options.max_cycles = kCycles;
  options.on_cycle = [&] { ticks.push_back(Clock::now()); };

  pacing_bench::BareSleepLoop floor(kPeriodS);
  const double cpu_before = pacing_bench::thread_cpu_seconds();
  const auto wall_before = Clock::now();
  run_robot_control_loop(ControlSystem::instance(), RobotInterface::instance(), options);
  const double wall_s = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const double cpu_s = pacing_bench::thread_cpu_seconds() - cpu_before;
  result.floor = floor.stop();
  result.loop = pacing_bench::period_stats(ticks, kPeriodS, cpu_s, wall_s);
  result.ok = ticks.size() > 1;
  return result;
}

void BM_MultiprocessParentControlPeriod(benchmark::State& state) {
  for (auto _ : state) {
    const auto result = pacing_bench::run_in_child<pacing_bench::PacingResult>(parent_control_loop_run);
    if (!result || !result->ok) {
      state.SkipWithError("the control loop did not run (no robot, or the child failed)");
      return;
    }
    pacing_bench::report(state, *result);
  }
}
BENCHMARK(BM_MultiprocessParentControlPeriod)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  set_process_arguments(argc, argv);
  gl_config_replace(TarvicConfig::from_document(Json{{"device_connected", false},
                                                     {"log_level", "warning"},
                                                     {"robot", {{"control_period", kPeriodS}}},
                                                     {"comm", {{"enable", true}}}}));
  Logger::instance().set_level(LoggerLevel::WARNING);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  return 0;
}
