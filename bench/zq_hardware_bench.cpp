// The platform is fetched for every device request of every control period: reaching it
// must cost no more than a load, and a device-free answer no more than a return.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace {

void BM_HardwareInterfaceInstance(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(&tarvic_core::HardwareInterface::instance().platform());
  }
}
BENCHMARK(BM_HardwareInterfaceInstance);

void BM_DeviceFreeFeedbackRead(benchmark::State& state) {
  const std::string ip = "192.168.100.100";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvic_core::hardware().zq_mvk().zq_mvk_get_pvct({.ip = ip}));
  }
}
BENCHMARK(BM_DeviceFreeFeedbackRead);

void BM_DeviceFreeGroupCommand(benchmark::State& state) {
  const std::vector<std::string> ips(12, "192.168.100.100");
  const std::vector<double> positions(12, 0.5);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvic_core::hardware().zq_mvk().zq_mvk_set_position_control_fast_group(
        {.ips = ips, .command_positions = positions}));
  }
}
BENCHMARK(BM_DeviceFreeGroupCommand);

}  // namespace

int main(int argc, char** argv) {
  // The device-free platform, without a configuration file.
  tarvic_core::gl_config_replace(tarvic_core::TarvicConfig::from_document(tarvic_core::Json::object()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
