/*
 * Times enum_name on one fixed FunctionResult value, TIMEOUT, repeated in a loop.
 */
#include <benchmark/benchmark.h>

#include "tarvic_core/predefine/zq_function_result.hpp"

static void BM_EnumNameLookup(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvic_core::enum_name(tarvic_core::FunctionResult::TIMEOUT));
  }
}
BENCHMARK(BM_EnumNameLookup);

BENCHMARK_MAIN();
