#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The kind of the robot's electronic fence.
enum class RobotFenceType : int {
  NONE = 0,
  SOFT = 1,
  HARD = 2,
};

template <>
struct EnumTable<RobotFenceType> {
  static constexpr std::array<EnumEntry<RobotFenceType>, 3> entries{{
      {RobotFenceType::NONE, "NONE"},
      {RobotFenceType::SOFT, "SOFT"},
      {RobotFenceType::HARD, "HARD"},
  }};
};

}  // namespace tarvic_core
