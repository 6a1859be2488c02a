// Clear fault: the CLEAR_FAULT command through the three-period actuator handshake, with position,
// velocity, kinetic and current targets 0.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_clear_fault() {
  return task_robot_base::actuator_command_handshake(*this, *algorithm_clear_fault_data_model,
                                                      ActuatorControlMode::CLEAR_FAULT, true);
}

}  // namespace tarvic_core
