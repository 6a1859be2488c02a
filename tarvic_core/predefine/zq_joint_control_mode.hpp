/*
 * Declares the joint control modes with their numeric values and the table that names each one.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Joint control mode enumeration.
enum class JointControlMode : int {
  NONE = 0,
  CURRENT = 1,
  KINETIC = 2,
  VELOCITY = 3,
  POSITION = 4,
  TRAPEZOIDAL = 5,
  PD = 6,
  // Values 7 and 8 are unassigned, so code that converts an int to this enum cannot assume every
  // number from 0 to 10 is a member.
  POSITION_PSEUDO_PD = 9,
  OTHER = 10,
};

template <>
struct EnumTable<JointControlMode> {
  // Nine entries for nine members; a new mode needs both a member and an entry here, with the
  // array size raised to match.
  static constexpr std::array<EnumEntry<JointControlMode>, 9> entries{{
      {JointControlMode::NONE, "NONE"},
      {JointControlMode::CURRENT, "CURRENT"},
      {JointControlMode::KINETIC, "KINETIC"},
      {JointControlMode::VELOCITY, "VELOCITY"},
      {JointControlMode::POSITION, "POSITION"},
      {JointControlMode::TRAPEZOIDAL, "TRAPEZOIDAL"},
      {JointControlMode::PD, "PD"},
      {JointControlMode::POSITION_PSEUDO_PD, "POSITION_PSEUDO_PD"},
      {JointControlMode::OTHER, "OTHER"},
  }};
};

}  // namespace tarvic_core
