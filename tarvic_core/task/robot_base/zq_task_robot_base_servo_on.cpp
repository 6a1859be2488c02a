// Servo on: the SERVO_ON command through the three-period actuator handshake, with position,
// velocity, kinetic and current targets 0.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_servo_on() {
  return task_robot_base::actuator_command_handshake(*this, *algorithm_servo_on_data_model,
                                                      ActuatorControlMode::SERVO_ON, true);
}

}  // namespace tarvic_core
