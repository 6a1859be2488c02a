// End-effector mixed control: writes nothing; the work space and targets the previous task left
// stay in force.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_end_effector_mix_control() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
