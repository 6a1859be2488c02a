/*
 * Lists the ActuatorZQMVKType models, NONE = 0 and then 1 to 18, with a name table. The numbering
 * is its own: R2740 takes 4, so R1850 is 5 here but 4 in the ZELK_TYPE enums, and R0990 is 9 here
 * against 8 there. Since the name prefixes also differ, neither the number nor the name carries
 * over between the families directly.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Actuator MVK type enumeration.
enum class ActuatorZQMVKType : int {
  NONE = 0,
  MVK_TYPE_R4410 = 1,
  MVK_TYPE_R3620 = 2,
  MVK_TYPE_R2730 = 3,
  MVK_TYPE_R2740 = 4,
  MVK_TYPE_R1850 = 5,
  MVK_TYPE_R1860 = 6,
  MVK_TYPE_R1870 = 7,
  MVK_TYPE_R4480 = 8,
  MVK_TYPE_R0990 = 9,
  // R5912 and the later models, 10 to 18, have no ZELK_TYPE counterpart.
  MVK_TYPE_R5912 = 10,
  MVK_TYPE_R3602 = 11,
  MVK_TYPE_R4403 = 12,
  MVK_TYPE_R1804 = 13,
  MVK_TYPE_R2205 = 14,
  MVK_TYPE_R3306 = 15,
  MVK_TYPE_R5507 = 16,
  MVK_TYPE_R2208 = 17,
  MVK_TYPE_R4409 = 18,
};

template <>
struct EnumTable<ActuatorZQMVKType> {
  // There are 19 entries, NONE plus 18 models, so enum_from_value(19) gives nullopt.
  static constexpr std::array<EnumEntry<ActuatorZQMVKType>, 19> entries{{
      {ActuatorZQMVKType::NONE, "NONE"},
      {ActuatorZQMVKType::MVK_TYPE_R4410, "MVK_TYPE_R4410"},
      {ActuatorZQMVKType::MVK_TYPE_R3620, "MVK_TYPE_R3620"},
      {ActuatorZQMVKType::MVK_TYPE_R2730, "MVK_TYPE_R2730"},
      {ActuatorZQMVKType::MVK_TYPE_R2740, "MVK_TYPE_R2740"},
      {ActuatorZQMVKType::MVK_TYPE_R1850, "MVK_TYPE_R1850"},
      {ActuatorZQMVKType::MVK_TYPE_R1860, "MVK_TYPE_R1860"},
      {ActuatorZQMVKType::MVK_TYPE_R1870, "MVK_TYPE_R1870"},
      {ActuatorZQMVKType::MVK_TYPE_R4480, "MVK_TYPE_R4480"},
      {ActuatorZQMVKType::MVK_TYPE_R0990, "MVK_TYPE_R0990"},
      {ActuatorZQMVKType::MVK_TYPE_R5912, "MVK_TYPE_R5912"},
      {ActuatorZQMVKType::MVK_TYPE_R3602, "MVK_TYPE_R3602"},
      {ActuatorZQMVKType::MVK_TYPE_R4403, "MVK_TYPE_R4403"},
      {ActuatorZQMVKType::MVK_TYPE_R1804, "MVK_TYPE_R1804"},
      {ActuatorZQMVKType::MVK_TYPE_R2205, "MVK_TYPE_R2205"},
      {ActuatorZQMVKType::MVK_TYPE_R3306, "MVK_TYPE_R3306"},
      {ActuatorZQMVKType::MVK_TYPE_R5507, "MVK_TYPE_R5507"},
      {ActuatorZQMVKType::MVK_TYPE_R2208, "MVK_TYPE_R2208"},
      {ActuatorZQMVKType::MVK_TYPE_R4409, "MVK_TYPE_R4409"},
  }};
};

}  // namespace tarvic_core
