/*
 * Numbers the stages of a task with a name table: STAGE_INIT -1, STAGE_START 0, twenty process
 * steps 1 to 20, and a separate band from 90 to 100 for warm-up, run, error, success and finish.
 * The gap from 21 to 89 holds no member, so enum_from_value gives nullopt there and
 * enum_name_or_value prints the bare number, for example "50".
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Task stage enumeration.
// STAGE_INIT: change from other task to this task.
// STAGE_START: change from this task to this task again.
enum class AlgorithmStage : int {
  // This is the only negative member; enum_from_value(-1) finds it because the lookup compares as
  // long long.
  STAGE_INIT = -1,
  STAGE_START = 0,
  // Each STAGE_PROCESS_nn equals nn, so enum_value(STAGE_PROCESS_07) is 7 and enum_from_value(7)
  // returns it.
  STAGE_PROCESS_01 = 1,
  STAGE_PROCESS_02 = 2,
  STAGE_PROCESS_03 = 3,
  STAGE_PROCESS_04 = 4,
  STAGE_PROCESS_05 = 5,
  STAGE_PROCESS_06 = 6,
  STAGE_PROCESS_07 = 7,
  STAGE_PROCESS_08 = 8,
  STAGE_PROCESS_09 = 9,
  STAGE_PROCESS_10 = 10,
  STAGE_PROCESS_11 = 11,
  STAGE_PROCESS_12 = 12,
  STAGE_PROCESS_13 = 13,
  STAGE_PROCESS_14 = 14,
  STAGE_PROCESS_15 = 15,
  STAGE_PROCESS_16 = 16,
  STAGE_PROCESS_17 = 17,
  STAGE_PROCESS_18 = 18,
  STAGE_PROCESS_19 = 19,
  STAGE_PROCESS_20 = 20,
  // The end band starts at 90, well above the last process step, 20.
  STAGE_WARM_UP = 90,
  STAGE_RUN = 91,
  // ERROR 98 and SUCCESS 99 sit just below FINISH 100, and 92 to 97 hold no member.
  STAGE_ERROR = 98,
  STAGE_SUCCESS = 99,
  STAGE_FINISH = 100,
};

template <>
struct EnumTable<AlgorithmStage> {
  // There are 27 entries: INIT, START, 20 process steps and 5 end stages.
  static constexpr std::array<EnumEntry<AlgorithmStage>, 27> entries{{
      {AlgorithmStage::STAGE_INIT, "STAGE_INIT"},
      {AlgorithmStage::STAGE_START, "STAGE_START"},
      {AlgorithmStage::STAGE_PROCESS_01, "STAGE_PROCESS_01"},
      {AlgorithmStage::STAGE_PROCESS_02, "STAGE_PROCESS_02"},
      {AlgorithmStage::STAGE_PROCESS_03, "STAGE_PROCESS_03"},
      {AlgorithmStage::STAGE_PROCESS_04, "STAGE_PROCESS_04"},
      {AlgorithmStage::STAGE_PROCESS_05, "STAGE_PROCESS_05"},
      {AlgorithmStage::STAGE_PROCESS_06, "STAGE_PROCESS_06"},
      {AlgorithmStage::STAGE_PROCESS_07, "STAGE_PROCESS_07"},
      {AlgorithmStage::STAGE_PROCESS_08, "STAGE_PROCESS_08"},
      {AlgorithmStage::STAGE_PROCESS_09, "STAGE_PROCESS_09"},
      {AlgorithmStage::STAGE_PROCESS_10, "STAGE_PROCESS_10"},
      {AlgorithmStage::STAGE_PROCESS_11, "STAGE_PROCESS_11"},
      {AlgorithmStage::STAGE_PROCESS_12, "STAGE_PROCESS_12"},
      {AlgorithmStage::STAGE_PROCESS_13, "STAGE_PROCESS_13"},
      {AlgorithmStage::STAGE_PROCESS_14, "STAGE_PROCESS_14"},
      {AlgorithmStage::STAGE_PROCESS_15, "STAGE_PROCESS_15"},
      {AlgorithmStage::STAGE_PROCESS_16, "STAGE_PROCESS_16"},
      {AlgorithmStage::STAGE_PROCESS_17, "STAGE_PROCESS_17"},
      {AlgorithmStage::STAGE_PROCESS_18, "STAGE_PROCESS_18"},
      {AlgorithmStage::STAGE_PROCESS_19, "STAGE_PROCESS_19"},
      {AlgorithmStage::STAGE_PROCESS_20, "STAGE_PROCESS_20"},
      {AlgorithmStage::STAGE_WARM_UP, "STAGE_WARM_UP"},
      {AlgorithmStage::STAGE_RUN, "STAGE_RUN"},
      {AlgorithmStage::STAGE_ERROR, "STAGE_ERROR"},
      {AlgorithmStage::STAGE_SUCCESS, "STAGE_SUCCESS"},
      {AlgorithmStage::STAGE_FINISH, "STAGE_FINISH"},
  }};
};

}  // namespace tarvic_core
