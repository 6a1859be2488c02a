/*
 * Lists the actuator models of two protocol generations as two enums with identical members and
 * numbers: NONE = 0, then models 1 to 8, each type with its own name table. Because the two are
 * separate types, a V1 model becomes a V2 model only through enum_value and enum_from_value, or by
 * name; ZELK_TYPE_R1850 is 4 in both.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Models of the older smart-actuator line, protocol v1.
enum class ActuatorYBZELKV1Type : int {
  NONE = 0,
  // The numbering follows declaration order, not the digits in the names, so R1850 is 4 while
  // R4480 is 7.
  ZELK_TYPE_R4410 = 1,
  ZELK_TYPE_R3620 = 2,
  ZELK_TYPE_R2730 = 3,
  ZELK_TYPE_R1850 = 4,
  ZELK_TYPE_R1860 = 5,
  ZELK_TYPE_R1870 = 6,
  ZELK_TYPE_R4480 = 7,
  ZELK_TYPE_R0990 = 8,
};

template <>
struct EnumTable<ActuatorYBZELKV1Type> {
  // There are nine entries: NONE plus the eight models.
  static constexpr std::array<EnumEntry<ActuatorYBZELKV1Type>, 9> entries{{
      {ActuatorYBZELKV1Type::NONE, "NONE"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R4410, "ZELK_TYPE_R4410"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R3620, "ZELK_TYPE_R3620"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R2730, "ZELK_TYPE_R2730"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R1850, "ZELK_TYPE_R1850"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R1860, "ZELK_TYPE_R1860"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R1870, "ZELK_TYPE_R1870"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R4480, "ZELK_TYPE_R4480"},
      {ActuatorYBZELKV1Type::ZELK_TYPE_R0990, "ZELK_TYPE_R0990"},
  }};
};

// Models of the older smart-actuator line, protocol v2 (same numbering as v1).
enum class ActuatorYBZELKV2Type : int {
  NONE = 0,
  ZELK_TYPE_R4410 = 1,
  ZELK_TYPE_R3620 = 2,
  ZELK_TYPE_R2730 = 3,
  ZELK_TYPE_R1850 = 4,
  ZELK_TYPE_R1860 = 5,
  ZELK_TYPE_R1870 = 6,
  ZELK_TYPE_R4480 = 7,
  // The last value is 8; any higher number gives nullopt from enum_from_value.
  ZELK_TYPE_R0990 = 8,
};

template <>
struct EnumTable<ActuatorYBZELKV2Type> {
  // This table matches the V1 table member for member, so the name found for a value is the same
  // in both generations.
  static constexpr std::array<EnumEntry<ActuatorYBZELKV2Type>, 9> entries{{
      {ActuatorYBZELKV2Type::NONE, "NONE"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R4410, "ZELK_TYPE_R4410"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R3620, "ZELK_TYPE_R3620"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R2730, "ZELK_TYPE_R2730"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R1850, "ZELK_TYPE_R1850"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R1860, "ZELK_TYPE_R1860"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R1870, "ZELK_TYPE_R1870"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R4480, "ZELK_TYPE_R4480"},
      {ActuatorYBZELKV2Type::ZELK_TYPE_R0990, "ZELK_TYPE_R0990"},
  }};
};

}  // namespace tarvic_core
