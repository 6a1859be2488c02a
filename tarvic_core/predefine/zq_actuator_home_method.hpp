/*
 * Names the two home methods as values 1 and 2 and registers them with their names. There is no
 * zero member, so enum_from_value(0) gives nullopt.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ActuatorHomeMethod : int {
  HOME_IS_CURRENT_POSITION = 1,
  HOME_IS_CURRENT_POSITION_MOVE_TO_NEW_ZERO = 2,
};

template <>
struct EnumTable<ActuatorHomeMethod> {
  static constexpr std::array<EnumEntry<ActuatorHomeMethod>, 2> entries{{
      {ActuatorHomeMethod::HOME_IS_CURRENT_POSITION, "HOME_IS_CURRENT_POSITION"},
      {ActuatorHomeMethod::HOME_IS_CURRENT_POSITION_MOVE_TO_NEW_ZERO, "HOME_IS_CURRENT_POSITION_MOVE_TO_NEW_ZERO"},
  }};
};

}  // namespace tarvic_core
