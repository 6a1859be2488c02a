/*
 * Declares the robot's error-state levels, NONE through FAULT, and the table that names each
 * level.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Same members and values as RobotState.
enum class RobotErrorState : int {
  NONE = 0,
  NORMAL = 1,
  WARNING = 2,
  FAULT = 3,
};

template <>
struct EnumTable<RobotErrorState> {
  static constexpr std::array<EnumEntry<RobotErrorState>, 4> entries{{
      {RobotErrorState::NONE, "NONE"},
      {RobotErrorState::NORMAL, "NORMAL"},
      {RobotErrorState::WARNING, "WARNING"},
      {RobotErrorState::FAULT, "FAULT"},
  }};
};

}  // namespace tarvic_core
