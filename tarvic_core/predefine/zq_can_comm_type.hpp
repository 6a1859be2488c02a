#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Service-data and process-data object transfers of CANopen.
enum class CANCommType : int {
  SDO = 0,
  PDO = 1,
};

template <>
struct EnumTable<CANCommType> {
  static constexpr std::array<EnumEntry<CANCommType>, 2> entries{{
      {CANCommType::SDO, "SDO"},
      {CANCommType::PDO, "PDO"},
  }};
};

}  // namespace tarvic_core
