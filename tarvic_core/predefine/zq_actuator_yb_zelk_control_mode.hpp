/*
 * Defines the drivers' own control-mode codes as two enums, ActuatorYBZELKV1ControlMode and
 * ActuatorYBZELKV2ControlMode, each with a name table. Their numbers differ from
 * ActuatorControlMode's: here POSITION is 1 and CURRENT is 5, while there they are 4 and 1.
 * Casting a value across them therefore changes the mode; ActuatorControlMode POSITION (4) read
 * here is TRAJECTORY. V2 is V1 plus TRAPEZOIDAL = 6, and every shared member has the same number
 * in both.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Actuator control mode enumeration.
// Customized for YBZELK v1.
//
// SET_CONFIG takes 17, a number of its own: the codes never leave the drivers,
// and the same number in both generations keeps them alike.
enum class ActuatorYBZELKV1ControlMode : int {
  NONE = 0,
  POSITION = 1,
  VELOCITY = 2,
  KINETIC = 3,
  TRAJECTORY = 4,
  CURRENT = 5,
  // Values 6 to 10 hold no V1 member, so enum_from_value gives nullopt for 6 in V1, while V2 maps
  // 6 to TRAPEZOIDAL.
  SERVO_ON = 11,
  SERVO_OFF = 12,
  // Declaration order is not value order: SERVO_REBOOT 15 and SERVO_ZERO 16 come before
  // CLEAR_FAULT 13 and SET_PARAM 14, and the name table follows declaration order.
  SERVO_REBOOT = 15,
  SERVO_ZERO = 16,
  CLEAR_FAULT = 13,
  SET_PARAM = 14,
  SET_CONFIG = 17,
};

template <>
struct EnumTable<ActuatorYBZELKV1ControlMode> {
  // There are 13 entries, one per member; no GET_PARAM, GET_CONFIG, SET_HOME or ABSOLUTE_ZERO
  // exists in this code set.
  static constexpr std::array<EnumEntry<ActuatorYBZELKV1ControlMode>, 13> entries{{
      {ActuatorYBZELKV1ControlMode::NONE, "NONE"},
      {ActuatorYBZELKV1ControlMode::POSITION, "POSITION"},
      {ActuatorYBZELKV1ControlMode::VELOCITY, "VELOCITY"},
      {ActuatorYBZELKV1ControlMode::KINETIC, "KINETIC"},
      {ActuatorYBZELKV1ControlMode::TRAJECTORY, "TRAJECTORY"},
      {ActuatorYBZELKV1ControlMode::CURRENT, "CURRENT"},
      {ActuatorYBZELKV1ControlMode::SERVO_ON, "SERVO_ON"},
      {ActuatorYBZELKV1ControlMode::SERVO_OFF, "SERVO_OFF"},
      {ActuatorYBZELKV1ControlMode::SERVO_REBOOT, "SERVO_REBOOT"},
      {ActuatorYBZELKV1ControlMode::SERVO_ZERO, "SERVO_ZERO"},
      {ActuatorYBZELKV1ControlMode::CLEAR_FAULT, "CLEAR_FAULT"},
      {ActuatorYBZELKV1ControlMode::SET_PARAM, "SET_PARAM"},
      {ActuatorYBZELKV1ControlMode::SET_CONFIG, "SET_CONFIG"},
  }};
};

// Actuator control mode enumeration.
// Customized for YBZELK v2.
enum class ActuatorYBZELKV2ControlMode : int {
  NONE = 0,
  POSITION = 1,
  VELOCITY = 2,
  KINETIC = 3,
  TRAJECTORY = 4,
  CURRENT = 5,
  // This is the only member V1 lacks, and it fills 6, the gap V1 leaves.
  TRAPEZOIDAL = 6,
  SERVO_ON = 11,
  SERVO_OFF = 12,
  SERVO_REBOOT = 15,
  SERVO_ZERO = 16,
  CLEAR_FAULT = 13,
  SET_PARAM = 14,
  SET_CONFIG = 17,
};

template <>
struct EnumTable<ActuatorYBZELKV2ControlMode> {
  // There are 14 entries, V1's 13 plus TRAPEZOIDAL.
  static constexpr std::array<EnumEntry<ActuatorYBZELKV2ControlMode>, 14> entries{{
      {ActuatorYBZELKV2ControlMode::NONE, "NONE"},
      {ActuatorYBZELKV2ControlMode::POSITION, "POSITION"},
      {ActuatorYBZELKV2ControlMode::VELOCITY, "VELOCITY"},
      {ActuatorYBZELKV2ControlMode::KINETIC, "KINETIC"},
      {ActuatorYBZELKV2ControlMode::TRAJECTORY, "TRAJECTORY"},
      {ActuatorYBZELKV2ControlMode::CURRENT, "CURRENT"},
      {ActuatorYBZELKV2ControlMode::TRAPEZOIDAL, "TRAPEZOIDAL"},
      {ActuatorYBZELKV2ControlMode::SERVO_ON, "SERVO_ON"},
      {ActuatorYBZELKV2ControlMode::SERVO_OFF, "SERVO_OFF"},
      {ActuatorYBZELKV2ControlMode::SERVO_REBOOT, "SERVO_REBOOT"},
      {ActuatorYBZELKV2ControlMode::SERVO_ZERO, "SERVO_ZERO"},
      {ActuatorYBZELKV2ControlMode::CLEAR_FAULT, "CLEAR_FAULT"},
      {ActuatorYBZELKV2ControlMode::SET_PARAM, "SET_PARAM"},
      {ActuatorYBZELKV2ControlMode::SET_CONFIG, "SET_CONFIG"},
  }};
};

}  // namespace tarvic_core
