// The per-period joint paths: what a robot pays for each joint in every control period.
#include <benchmark/benchmark.h>

#include <memory>

#include "tarvic_core/joint/zq_joint.hpp"

namespace {

using namespace tarvic_core;

std::shared_ptr<JointBase> make_joint() {
  auto joint = std::make_shared<JointBase>(JointArgs{.actuator = std::make_shared<ActuatorMotor>(),
                                                     .direction = -1.0,
                                                     .home_position = 0.5,
                                                     .kinematic_reduction_ratio = 10.0,
                                                     .kinetic_reduction_ratio = 4.0,
                                                     .position_control_kp = 20.0});
  joint->actuator->measured_position = 12.0;
  joint->set_target_position_control(1.0, 0.5, 0.1);
  return joint;
}

void BM_JointUpload(benchmark::State& state) {
  auto joint = make_joint();
  for (auto _ : state) {
    joint->upload();
    benchmark::DoNotOptimize(joint->measured_position);
  }
}
BENCHMARK(BM_JointUpload);

void BM_JointDownload(benchmark::State& state) {
  auto joint = make_joint();
  for (auto _ : state) {
    joint->download();
    benchmark::DoNotOptimize(joint->actuator->output_position);
  }
}
BENCHMARK(BM_JointDownload);

// A gain download whose gains are unchanged: skipped without a log line or a send.
void BM_JointGainDownloadUnchanged(benchmark::State& state) {
  auto joint = make_joint();
  for (auto _ : state) benchmark::DoNotOptimize(joint->download_control_pid({}));
}
BENCHMARK(BM_JointGainDownloadUnchanged);

}  // namespace

BENCHMARK_MAIN();
