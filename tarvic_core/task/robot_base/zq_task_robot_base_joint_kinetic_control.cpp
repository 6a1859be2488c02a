// Joint torque control: every joint in KINETIC with torque 0.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_joint_kinetic_control() {
  auto& model = *algorithm_joint_kinetic_control_data_model;
  task_robot_base::joint_kinetic_zero_control(*this, number_of_joint, RobotWorkSpace::JOINT_SPACE,
                                              model.output_joint_kinetic);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
