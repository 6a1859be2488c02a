#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/predefine/zq_actuator_control_mode.hpp"

namespace tarvic_core {

// Actuator mode of operation enumeration.
//
// In the CiA 402 standard, the value of mode of operation can be customized.
// So we define the mode of operation enumeration here (match with ActuatorControlMode).
// Each member takes the value of the ActuatorControlMode member of the same name.
enum class ActuatorModeOfOperation : int {
  NONE = enum_value(ActuatorControlMode::NONE),
  CURRENT = enum_value(ActuatorControlMode::CURRENT),
  KINETIC = enum_value(ActuatorControlMode::KINETIC),
  VELOCITY = enum_value(ActuatorControlMode::VELOCITY),
  POSITION = enum_value(ActuatorControlMode::POSITION),
  TRAPEZOIDAL = enum_value(ActuatorControlMode::TRAPEZOIDAL),
  PD = enum_value(ActuatorControlMode::PD),
  TRAJECTORY = enum_value(ActuatorControlMode::TRAJECTORY),
};

template <>
struct EnumTable<ActuatorModeOfOperation> {
  static constexpr std::array<EnumEntry<ActuatorModeOfOperation>, 8> entries{{
      {ActuatorModeOfOperation::NONE, "NONE"},
      {ActuatorModeOfOperation::CURRENT, "CURRENT"},
      {ActuatorModeOfOperation::KINETIC, "KINETIC"},
      {ActuatorModeOfOperation::VELOCITY, "VELOCITY"},
      {ActuatorModeOfOperation::POSITION, "POSITION"},
      {ActuatorModeOfOperation::TRAPEZOIDAL, "TRAPEZOIDAL"},
      {ActuatorModeOfOperation::PD, "PD"},
      {ActuatorModeOfOperation::TRAJECTORY, "TRAJECTORY"},
  }};
};

// A mode of operation equals the control mode of the same value (drivers record the
// device's mode and compare it with the commanded one).
constexpr bool operator==(ActuatorModeOfOperation mode, ActuatorControlMode control) {
  return enum_value(mode) == enum_value(control);
}

}  // namespace tarvic_core
