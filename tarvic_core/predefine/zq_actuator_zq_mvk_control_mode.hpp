/*
 * Gives the ActuatorZQMVKControlMode codes with a name table. Some numbers match
 * ActuatorControlMode, such as SERVO_ON 16, SET_PID 35 and ABSOLUTE_ZERO 64, but others do not:
 * CURRENT is 4 here and 1 there, and SET_PARAM is 50 here and 51 there. A raw number read as the
 * other type can therefore name a different mode.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Actuator control mode enumeration.
// Customized for MVK.
//
// Declaration order is not value order: the motion codes are declared CURRENT 4,
// VELOCITY 3, POSITION 1, KINETIC 2.
enum class ActuatorZQMVKControlMode : int {
  NONE = 0,
  CURRENT = 4,
  VELOCITY = 3,
  POSITION = 1,
  KINETIC = 2,
  PD = 7,
  // BREAK = 8 has no member of the same name in ActuatorControlMode.
  BREAK = 8,
  SERVO_ON = 16,
  SERVO_OFF = 17,
  SERVO_REBOOT = 18,
  SERVO_ZERO = 19,
  SET_PID = 35,
  CLEAR_FAULT = 49,
  SET_PARAM = 50,
  SET_CONFIG = 51,
  ABSOLUTE_ZERO = 64,
};

template <>
struct EnumTable<ActuatorZQMVKControlMode> {
  // There are 16 entries, one per member; values such as 5, 6 and 20 give nullopt from
  // enum_from_value.
  static constexpr std::array<EnumEntry<ActuatorZQMVKControlMode>, 16> entries{{
      {ActuatorZQMVKControlMode::NONE, "NONE"},
      {ActuatorZQMVKControlMode::CURRENT, "CURRENT"},
      {ActuatorZQMVKControlMode::VELOCITY, "VELOCITY"},
      {ActuatorZQMVKControlMode::POSITION, "POSITION"},
      {ActuatorZQMVKControlMode::KINETIC, "KINETIC"},
      {ActuatorZQMVKControlMode::PD, "PD"},
      {ActuatorZQMVKControlMode::BREAK, "BREAK"},
      {ActuatorZQMVKControlMode::SERVO_ON, "SERVO_ON"},
      {ActuatorZQMVKControlMode::SERVO_OFF, "SERVO_OFF"},
      {ActuatorZQMVKControlMode::SERVO_REBOOT, "SERVO_REBOOT"},
      {ActuatorZQMVKControlMode::SERVO_ZERO, "SERVO_ZERO"},
      {ActuatorZQMVKControlMode::SET_PID, "SET_PID"},
      {ActuatorZQMVKControlMode::CLEAR_FAULT, "CLEAR_FAULT"},
      {ActuatorZQMVKControlMode::SET_PARAM, "SET_PARAM"},
      {ActuatorZQMVKControlMode::SET_CONFIG, "SET_CONFIG"},
      {ActuatorZQMVKControlMode::ABSOLUTE_ZERO, "ABSOLUTE_ZERO"},
  }};
};

}  // namespace tarvic_core
