// The robot base's test task: nothing to do until a robot class gives it a body.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_test_robot_base() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
