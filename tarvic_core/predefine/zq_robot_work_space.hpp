#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Which layer the robot's output step sends this cycle; back to NONE after every output step.
enum class RobotWorkSpace : int {
  NONE = 0,
  TASK_SPACE = 1,
  JOINT_SPACE = 2,
  ACTUATOR_SPACE = 3,
};

template <>
struct EnumTable<RobotWorkSpace> {
  static constexpr std::array<EnumEntry<RobotWorkSpace>, 4> entries{{
      {RobotWorkSpace::NONE, "NONE"},
      {RobotWorkSpace::TASK_SPACE, "TASK_SPACE"},
      {RobotWorkSpace::JOINT_SPACE, "JOINT_SPACE"},
      {RobotWorkSpace::ACTUATOR_SPACE, "ACTUATOR_SPACE"},
  }};
};

}  // namespace tarvic_core
