#pragma once
#include "tarvic_core/task/zq_task_type.hpp"

namespace tarvic_core {

// Task keys of the brand robot. The values 101 to 200 are reserved for its tasks, so
// they never meet a key of the robot base.
enum class TaskMenuRobotQELTA : int {
  TASK_TEST_ROBOT_QELTA = 101,
};

template <>
struct EnumTable<TaskMenuRobotQELTA> {
  static constexpr std::array<EnumEntry<TaskMenuRobotQELTA>, 1> entries{{
      {TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA, "TASK_TEST_ROBOT_QELTA"},
  }};
};

template <>
struct IsTaskMenu<TaskMenuRobotQELTA> : std::true_type {};

}  // namespace tarvic_core
