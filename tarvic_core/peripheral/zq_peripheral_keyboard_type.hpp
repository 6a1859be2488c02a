#pragma once
// Keyboard kinds. The configuration names them by their exact text ("NORMAL").
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class PeripheralKeyboardType : int { NORMAL = 0 };

template <>
struct EnumTable<PeripheralKeyboardType> {
  static constexpr std::array<EnumEntry<PeripheralKeyboardType>, 1> entries{{
      {PeripheralKeyboardType::NORMAL, "NORMAL"},
  }};
};

}  // namespace tarvic_core
