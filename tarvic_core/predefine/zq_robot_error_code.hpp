/*
 * Declares the drive fault codes, numbered 0 through 17 without gaps, and the table that maps each
 * code to its name.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Drive fault codes reported for a robot (names kept as peers spell them).
enum class RobotErrorCode : int {
  NONE = 0,
  // The string in the table below must match this spelling character for character, as must
  // POSITIION_WRAP's, or a lookup by name finds no member.
  SHORT_CURCUIT = 1,
  AMP_OVER_TEMP = 2,
  AMP_OVER_VOLTAGE = 3,
  AMP_UNDER_VOLTAGE = 4,
  MOTOR_OVER_TEMP = 5,
  FEEDBACK_ERROR = 6,
  PHASING_ERROR = 7,
  CURRENT_LIMIT = 8,
  VOLTAGE_LIMIT = 9,
  POSITIVE_POSITION_LIMIT = 10,
  NEGATIVE_POSITION_LIMIT = 11,
  TRACKING_ERROR = 12,
  POSITIION_WRAP = 13,
  USED_FOR_FAULTS_WITH_NO_OTHER_EMERGENCY = 14,
  NODE_GUARDING_ERROR = 15,
  COMMAND_ERROR = 16,
  STO_FAULT = 17,
};

template <>
struct EnumTable<RobotErrorCode> {
  // Eighteen entries in value order, so an entry's index equals its code. The array size must
  // equal the number of initializers, because a larger size would pad the table with
  // value-initialized entries and more initializers than the size do not compile.
  static constexpr std::array<EnumEntry<RobotErrorCode>, 18> entries{{
      {RobotErrorCode::NONE, "NONE"},
      {RobotErrorCode::SHORT_CURCUIT, "SHORT_CURCUIT"},
      {RobotErrorCode::AMP_OVER_TEMP, "AMP_OVER_TEMP"},
      {RobotErrorCode::AMP_OVER_VOLTAGE, "AMP_OVER_VOLTAGE"},
      {RobotErrorCode::AMP_UNDER_VOLTAGE, "AMP_UNDER_VOLTAGE"},
      {RobotErrorCode::MOTOR_OVER_TEMP, "MOTOR_OVER_TEMP"},
      {RobotErrorCode::FEEDBACK_ERROR, "FEEDBACK_ERROR"},
      {RobotErrorCode::PHASING_ERROR, "PHASING_ERROR"},
      {RobotErrorCode::CURRENT_LIMIT, "CURRENT_LIMIT"},
      {RobotErrorCode::VOLTAGE_LIMIT, "VOLTAGE_LIMIT"},
      {RobotErrorCode::POSITIVE_POSITION_LIMIT, "POSITIVE_POSITION_LIMIT"},
      {RobotErrorCode::NEGATIVE_POSITION_LIMIT, "NEGATIVE_POSITION_LIMIT"},
      {RobotErrorCode::TRACKING_ERROR, "TRACKING_ERROR"},
      {RobotErrorCode::POSITIION_WRAP, "POSITIION_WRAP"},
      {RobotErrorCode::USED_FOR_FAULTS_WITH_NO_OTHER_EMERGENCY, "USED_FOR_FAULTS_WITH_NO_OTHER_EMERGENCY"},
      {RobotErrorCode::NODE_GUARDING_ERROR, "NODE_GUARDING_ERROR"},
      {RobotErrorCode::COMMAND_ERROR, "COMMAND_ERROR"},
      {RobotErrorCode::STO_FAULT, "STO_FAULT"},
  }};
};

}  // namespace tarvic_core
