#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Actuator control mode enumeration.
//
// For unify the control mode of different types of actuators,
// then convenient to control the actuators in tarvic-core.
//
// The high four bits group the values: 0x0 continuous modes, 0x1 servo commands,
// 0x2 home and gain commands, 0x3 fault, parameter and configuration commands,
// 0x4 absolute zero. Below 16 a value is NONE or a continuous mode; from 16 on it is
// a one-shot command.
enum class ActuatorControlMode : int {
  NONE = 0x00,
  CURRENT = 0x01,
  KINETIC = 0x02,
  VELOCITY = 0x03,
  POSITION = 0x04,
  TRAPEZOIDAL = 0x05,
  PD = 0x06,
  TRAJECTORY = 0x07,
  SERVO_ON = 0x10,
  SERVO_OFF = 0x11,
  SERVO_REBOOT = 0x12,
  SERVO_ZERO = 0x13,
  SET_HOME = 0x21,
  FIND_HOME = 0x22,
  SET_PID = 0x23,
  CLEAR_FAULT = 0x31,
  GET_PARAM = 0x32,
  SET_PARAM = 0x33,
  GET_CONFIG = 0x34,
  SET_CONFIG = 0x35,
  ABSOLUTE_ZERO = 0x40,
};

template <>
struct EnumTable<ActuatorControlMode> {
  static constexpr std::array<EnumEntry<ActuatorControlMode>, 21> entries{{
      {ActuatorControlMode::NONE, "NONE"},
      {ActuatorControlMode::CURRENT, "CURRENT"},
      {ActuatorControlMode::KINETIC, "KINETIC"},
      {ActuatorControlMode::VELOCITY, "VELOCITY"},
      {ActuatorControlMode::POSITION, "POSITION"},
      {ActuatorControlMode::TRAPEZOIDAL, "TRAPEZOIDAL"},
      {ActuatorControlMode::PD, "PD"},
      {ActuatorControlMode::TRAJECTORY, "TRAJECTORY"},
      {ActuatorControlMode::SERVO_ON, "SERVO_ON"},
      {ActuatorControlMode::SERVO_OFF, "SERVO_OFF"},
      {ActuatorControlMode::SERVO_REBOOT, "SERVO_REBOOT"},
      {ActuatorControlMode::SERVO_ZERO, "SERVO_ZERO"},
      {ActuatorControlMode::SET_HOME, "SET_HOME"},
      {ActuatorControlMode::FIND_HOME, "FIND_HOME"},
      {ActuatorControlMode::SET_PID, "SET_PID"},
      {ActuatorControlMode::CLEAR_FAULT, "CLEAR_FAULT"},
      {ActuatorControlMode::GET_PARAM, "GET_PARAM"},
      {ActuatorControlMode::SET_PARAM, "SET_PARAM"},
      {ActuatorControlMode::GET_CONFIG, "GET_CONFIG"},
      {ActuatorControlMode::SET_CONFIG, "SET_CONFIG"},
      {ActuatorControlMode::ABSOLUTE_ZERO, "ABSOLUTE_ZERO"},
  }};
};

}  // namespace tarvic_core
