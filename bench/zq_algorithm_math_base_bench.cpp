// The rotation helpers that run every control period, single and batched.
#include <benchmark/benchmark.h>

#include <iostream>

#include "tarvic_core/algorithm/zq_algorithm.hpp"

namespace {

using namespace tarvic_core;

// Times one call on a fixed unit quaternion and vector; both are built once before the loop, so
// only the rotation itself is measured.
void BM_QuatRotateInverse(benchmark::State& state) {
  const Quat q = Eigen::Vector4d(0.1, -0.2, 0.3, 0.9).normalized();
  const Eigen::Vector3d v(0.4, -1.2, 2.5);
  for (auto _ : state) benchmark::DoNotOptimize(quat_rotate_inverse(q, v));
}
BENCHMARK(BM_QuatRotateInverse);

void BM_TorchQuatRotateInverse(benchmark::State& state) {
  // The batch size comes from Arg below: 1, 64 or 4096 rows, each row one quaternion and one
  // vector.
  const Eigen::Index n = state.range(0);
  const Eigen::MatrixXd q = normalize(Eigen::MatrixXd::Random(n, 4));
  const Eigen::MatrixXd v = Eigen::MatrixXd::Random(n, 3);
  for (auto _ : state) benchmark::DoNotOptimize(torch_quat_rotate_inverse(q, v));
  // Items are rows, so the report gives rotations per second across batch sizes; 4096 rows count
  // as 4096 items per iteration.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TorchQuatRotateInverse)->Arg(1)->Arg(64)->Arg(4096);

void BM_StateUpdateChain(benchmark::State& state) {
  // The simulator binding's per-update chain: matrix -> rpy -> quaternion -> body frame.
  const Eigen::Matrix3d R = radian_rpy_to_tmatrix({0.1, -0.2, 1.3});
  const Eigen::Vector3d velocity(0.5, 0.1, -0.2);
  for (auto _ : state) {
    // The rotation matrix is built once, so each iteration times only the matrix-to-angles,
    // angles-to-quaternion and rotation steps.
    const Quat q = radian_ypr_to_quat(radian_tmatrix_to_rpy(R));
    benchmark::DoNotOptimize(quat_rotate_inverse(q, velocity));
  }
}
BENCHMARK(BM_StateUpdateChain);

void BM_QuinticSpline(benchmark::State& state) {
  const Eigen::Index points = state.range(0);
  // With 3 points, p is 0, 0.5, 1 and h holds the two intervals 0.5, 0.5.
  const Eigen::VectorXd p = Eigen::VectorXd::LinSpaced(points, 0, 1);
  const Eigen::VectorXd h = Eigen::VectorXd::Constant(points - 1, 0.5);
  std::cout.setstate(std::ios::failbit);  // the solver lists its inner segments on stdout
  for (auto _ : state) benchmark::DoNotOptimize(wuciX(p, h));
  // Clearing the fail state restores stdout for the benchmark's own report.
  std::cout.clear();
}
BENCHMARK(BM_QuinticSpline)->Arg(3)->Arg(10)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
