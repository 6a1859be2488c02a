#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The outcome of an operation. FAIL is -1 (also the exit status of a fatal stop).
enum class FunctionResult : int {
  SUCCESS = 0,
  FAIL = -1,
  RUNNING = 1,
  PREPARE = 2,
  EXECUTE = 3,
  NOT_EXECUTE = 4,
  TIMEOUT = 5,
};

template <>
struct EnumTable<FunctionResult> {
  static constexpr std::array<EnumEntry<FunctionResult>, 7> entries{{
      {FunctionResult::SUCCESS, "SUCCESS"},
      {FunctionResult::FAIL, "FAIL"},
      {FunctionResult::RUNNING, "RUNNING"},
      {FunctionResult::PREPARE, "PREPARE"},
      {FunctionResult::EXECUTE, "EXECUTE"},
      {FunctionResult::NOT_EXECUTE, "NOT_EXECUTE"},
      {FunctionResult::TIMEOUT, "TIMEOUT"},
  }};
};

}  // namespace tarvic_core
