#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The state of a light.
enum class LEDState : int {
  OFF = 0,
  ON = 1,
};

template <>
struct EnumTable<LEDState> {
  static constexpr std::array<EnumEntry<LEDState>, 2> entries{{
      {LEDState::OFF, "OFF"},
      {LEDState::ON, "ON"},
  }};
};

}  // namespace tarvic_core
