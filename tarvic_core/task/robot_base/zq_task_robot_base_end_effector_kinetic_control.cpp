// End-effector torque control: no task-space step exists yet, so every joint is held in KINETIC
// with torque 0; the work space reads TASK_SPACE and goes out through the joints.
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_end_effector_kinetic_control() {
  auto& model = *algorithm_end_effector_kinetic_control_data_model;
  task_robot_base::joint_kinetic_zero_control(*this, number_of_joint, RobotWorkSpace::TASK_SPACE,
                                              model.output_joint_kinetic);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
