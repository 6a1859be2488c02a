// Set configuration: the SET_CONFIG command through the three-period actuator handshake, leaving
// every target value as it was.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_set_config() {
  return task_robot_base::actuator_command_handshake(*this, *algorithm_set_config_data_model,
                                                      ActuatorControlMode::SET_CONFIG, false);
}

}  // namespace tarvic_core
