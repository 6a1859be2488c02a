// Sensor calibration: no calibration of its own; also commanded when the blackboard asks to
// calibrate the emergency-stop button.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_sensor_calibration() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
