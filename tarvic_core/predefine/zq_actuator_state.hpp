/*
 * Gives the actuator states NONE, NORMAL, WARNING and FAULT as 0 to 3, with a name table for
 * lookups by value and by name.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ActuatorState : int {
  NONE = 0,
  NORMAL = 1,
  WARNING = 2,
  FAULT = 3,
};

template <>
struct EnumTable<ActuatorState> {
  static constexpr std::array<EnumEntry<ActuatorState>, 4> entries{{
      {ActuatorState::NONE, "NONE"},
      {ActuatorState::NORMAL, "NORMAL"},
      {ActuatorState::WARNING, "WARNING"},
      {ActuatorState::FAULT, "FAULT"},
  }};
};

}  // namespace tarvic_core
