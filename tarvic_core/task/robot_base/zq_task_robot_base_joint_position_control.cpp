// Joint position control: every joint in POSITION at position 0 (zero velocity and acceleration
// are not stored, so the joint keeps its own).
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_joint_position_control() {
  auto& model = *algorithm_joint_position_control_data_model;
  task_robot_base::joint_position_zero_control(*this, number_of_joint, model.output_joint_position,
                                               model.output_joint_velocity, model.output_joint_acceleration);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
