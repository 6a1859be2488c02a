// Set home: every actuator in SET_HOME with zero targets, every period the task runs; the
// actuator's driver decides what the mode does.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_set_home() {
  task_robot_base::command_actuators(*this, ActuatorControlMode::SET_HOME, true);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
