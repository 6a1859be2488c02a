/*
 * Declares a two-valued on/off switch state and the table that names both values.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class SwitchState : int {
  OFF = 0,
  ON = 1,
};

template <>
struct EnumTable<SwitchState> {
  static constexpr std::array<EnumEntry<SwitchState>, 2> entries{{
      {SwitchState::OFF, "OFF"},
      {SwitchState::ON, "ON"},
  }};
};

}  // namespace tarvic_core
