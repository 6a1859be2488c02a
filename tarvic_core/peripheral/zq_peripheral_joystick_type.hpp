#pragma once
// Gamepad layouts. The configuration names them by their exact text ("XBOX").
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class PeripheralJoystickType : int { PS4 = 0, PS5 = 1, XBOX = 2 };

template <>
struct EnumTable<PeripheralJoystickType> {
  static constexpr std::array<EnumEntry<PeripheralJoystickType>, 3> entries{{
      {PeripheralJoystickType::PS4, "PS4"},
      {PeripheralJoystickType::PS5, "PS5"},
      {PeripheralJoystickType::XBOX, "XBOX"},
  }};
};

}  // namespace tarvic_core
