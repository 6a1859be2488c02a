#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Same values as the members of the same names in ActuatorCommType.
enum class SensorCommType : int {
  CAN = 1,
  ETHERNET = 2,
};

template <>
struct EnumTable<SensorCommType> {
  static constexpr std::array<EnumEntry<SensorCommType>, 2> entries{{
      {SensorCommType::CAN, "CAN"},
      {SensorCommType::ETHERNET, "ETHERNET"},
  }};
};

}  // namespace tarvic_core
