// The task the robot rests in: it commands nothing, so the work space stays as the last task left
// it.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_idle() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
