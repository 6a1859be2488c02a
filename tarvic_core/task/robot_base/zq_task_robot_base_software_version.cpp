// Sensor software version: nothing to read in the robot base.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_sensor_software_version() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
