// Servo reboot: the SERVO_REBOOT command through the three-period actuator handshake, leaving
// every target value as it was.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_servo_reboot() {
  return task_robot_base::actuator_command_handshake(*this, *algorithm_servo_reboot_data_model,
                                                      ActuatorControlMode::SERVO_REBOOT, false);
}

}  // namespace tarvic_core
