// Costs that the control loop pays every cycle: a PD conversion (remembered or not),
// a log line that no sink shows, a JSON datagram's text.
#include <benchmark/benchmark.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pd_conversion.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace {

using namespace tarvic_core;

void BM_PdConversionRemembered(benchmark::State& state) {
  // The same type and gains are passed on every iteration. The next benchmark changes kp each
  // time, so no two of its calls share gains.
  for (auto _ : state) benchmark::DoNotOptimize(pd_conversion(ActuatorZQMVKType::MVK_TYPE_R4410, 100.0, 5.0));
}
BENCHMARK(BM_PdConversionRemembered);

void BM_PdConversionNewGainsEveryCycle(benchmark::State& state) {
  double kp = 0.0;
  for (auto _ : state) {
    // kp rises by 0.001 per iteration and never repeats within a run: 0.001, 0.002, and so on.
    kp += 1e-3;
    benchmark::DoNotOptimize(pd_conversion(ActuatorZQMVKType::MVK_TYPE_R4410, kp, 5.0));
  }
}
BENCHMARK(BM_PdConversionNewGainsEveryCycle);

void BM_LogLineBelowLevel(benchmark::State& state) {
  Logger logger;
  // Only the level changes. The message is a fixed literal, so no formatting enters the loop.
  logger.set_level(LoggerLevel::ERROR);
  for (auto _ : state) logger.print_debug("joint 3 position 0.125");
}
BENCHMARK(BM_LogLineBelowLevel);

void BM_JsonDumps(benchmark::State& state) {
  // Parsed once, outside the loop, so only json_dumps is timed.
  const Json request = Json::parse(R"({"method": "SET", "reqTarget": "/m1/setPosition", "position": 12.5,
      "velocity": 0.0, "current_ff": 1e-05, "ips": ["10.0.0.1", "10.0.0.2"]})");
  for (auto _ : state) benchmark::DoNotOptimize(json_dumps(request));
}
BENCHMARK(BM_JsonDumps);

void BM_RoundHalfEven(benchmark::State& state) {
  double x = 1.1666666666666667;
  for (auto _ : state) {
    benchmark::DoNotOptimize(round_half_even(x, 4));
    // The argument moves by 1e-9 each time so the call is never given the same value twice.
    // Rounded to 4 places it stays near 1.1667, well clear of a tie.
    x += 1e-9;
  }
}
BENCHMARK(BM_RoundHalfEven);

}  // namespace

BENCHMARK_MAIN();
