/*
 * Enumerates the ActuatorManufactor values from NONE = 0 to 6 and registers each name in
 * EnumTable.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ActuatorManufactor : int {
  NONE = 0,
  KINCO = 1,
  COPLEY = 2,
  TONGYI = 3,
  LAIFU = 4,
  YBZELK = 5,
  ZQMVK = 6,
};

template <>
struct EnumTable<ActuatorManufactor> {
  // There are seven entries, one per member; a value above 6 has no name, so enum_name returns an
  // empty view.
  static constexpr std::array<EnumEntry<ActuatorManufactor>, 7> entries{{
      {ActuatorManufactor::NONE, "NONE"},
      {ActuatorManufactor::KINCO, "KINCO"},
      {ActuatorManufactor::COPLEY, "COPLEY"},
      {ActuatorManufactor::TONGYI, "TONGYI"},
      {ActuatorManufactor::LAIFU, "LAIFU"},
      {ActuatorManufactor::YBZELK, "YBZELK"},
      {ActuatorManufactor::ZQMVK, "ZQMVK"},
  }};
};

}  // namespace tarvic_core
