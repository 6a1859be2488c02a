// One synchronisation step of each side of the multi-process program through a real shared
// store (the parent pushes every 0.01 s and the child every 0.02 s, so a step must stay far
// below those periods), beside the same steps on local dictionaries: the difference is what
// the store itself (JSON text, the process-shared lock, the copies) costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "tarvic_core/process/zq_process_comm.hpp"

namespace {

using namespace tarvic_core;

struct StorePair {
  StorePair() {
    const std::string name = "/tarvic_bench_process_comm_" + std::to_string(getpid());
    auto created = SharedStore::create(name, ProcessCommDictionaries::layout());
    auto opened = SharedStore::open(name);
    parent = std::make_unique<ProcessCommDictionaries>(std::move(*created));
    child = std::make_unique<ProcessCommDictionaries>(std::move(*opened));
    parent->write(ProcessCommDictionary::REQUEST, parent_board.to_dict());
    parent->write(ProcessCommDictionary::RESPONSE, parent_board.to_dict());
  }
  CorvelInterface parent_board;
  CorvelInterface child_board;
  std::unique_ptr<ProcessCommDictionaries> parent;
  std::unique_ptr<ProcessCommDictionaries> child;
};

void BM_ParentStepThroughStore(benchmark::State& state) {
  StorePair pair;
  process_comm_child_update(pair.child_board, *pair.child);
  for (auto _ : state) {
    process_comm_parent_to_children_update(pair.parent_board, *pair.parent);
    process_comm_children_to_parent_update(pair.parent_board, *pair.parent);
  }
}
BENCHMARK(BM_ParentStepThroughStore)->Unit(benchmark::kMicrosecond);

void BM_ChildStepThroughStore(benchmark::State& state) {
  StorePair pair;
  process_comm_parent_to_children_update(pair.parent_board, *pair.parent);
  for (auto _ : state) process_comm_child_update(pair.child_board, *pair.child);
}
BENCHMARK(BM_ChildStepThroughStore)->Unit(benchmark::kMicrosecond);

void BM_ParentStepLocal(benchmark::State& state) {
  CorvelInterface board;
  ProcessCommDictionaries local;
  for (auto _ : state) {
    process_comm_parent_to_children_update(board, local);
    process_comm_children_to_parent_update(board, local);
  }
}
BENCHMARK(BM_ParentStepLocal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
