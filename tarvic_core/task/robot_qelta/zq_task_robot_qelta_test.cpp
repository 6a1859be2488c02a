// The brand robot's test task: registered last, with no data model; its body does nothing
// until a robot built on the brand robot gives it one.
#include "tarvic_core/robot/zq_robot_qelta.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_qelta.hpp"

namespace tarvic_core {

FunctionResult RobotQELTA::add_task_test_robot_qelta() {
  algorithm_test_robot_qelta_model = nullptr;
  return add_task(TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA, algorithm_test_robot_qelta_model,
                  [this] { task_test_robot_qelta(); });
}

FunctionResult RobotQELTA::task_test_robot_qelta() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
