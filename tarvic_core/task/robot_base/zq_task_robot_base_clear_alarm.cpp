// Clear alarm: no device command of its own; a robot class that has alarms to clear gives it a
// body.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_clear_alarm() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
