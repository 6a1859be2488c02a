/*
 * Declares the robot's overall states, whose values match RobotErrorState's, and the table that
 * names each state.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class RobotState : int {
  NONE = 0,
  NORMAL = 1,
  WARNING = 2,
  FAULT = 3,
};

template <>
struct EnumTable<RobotState> {
  static constexpr std::array<EnumEntry<RobotState>, 4> entries{{
      {RobotState::NONE, "NONE"},
      {RobotState::NORMAL, "NORMAL"},
      {RobotState::WARNING, "WARNING"},
      {RobotState::FAULT, "FAULT"},
  }};
};

}  // namespace tarvic_core
