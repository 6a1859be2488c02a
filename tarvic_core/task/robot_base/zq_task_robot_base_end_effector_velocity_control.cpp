// End-effector velocity control: every joint in VELOCITY with velocity 0.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_end_effector_velocity_control() {
  auto& model = *algorithm_end_effector_velocity_control_data_model;
  task_robot_base::joint_velocity_zero_control(*this, number_of_joint, model.output_joint_velocity,
                                               model.output_joint_acceleration);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
