// Joint mixed control: each joint takes the mode and the four targets of its model entries, which
// are reset to zeros (mode NONE) every period.
#include <algorithm>

#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_joint_mix_control() {
  auto& model = *algorithm_joint_mix_control_data_model;
  const std::size_t count = static_cast<std::size_t>(std::max(number_of_joint, 0));
  model.output_joint_control_mode.assign(count, JointControlMode::NONE);
  model.output_joint_position.assign(count, 0.0);
  model.output_joint_velocity.assign(count, 0.0);
  model.output_joint_acceleration.assign(count, 0.0);
  model.output_joint_kinetic.assign(count, 0.0);
  work_space = RobotWorkSpace::JOINT_SPACE;
  for (std::size_t i = 0; i < count && i < joints.size(); ++i) {
    if (!joints[i]) continue;
    JointBase& joint = *joints[i];
    joint.set_target_control_mode(model.output_joint_control_mode[i]);
    joint.set_target_position(model.output_joint_position[i]);
    joint.set_target_velocity(model.output_joint_velocity[i]);
    joint.set_target_acceleration(model.output_joint_acceleration[i]);
    joint.set_target_kinetic(model.output_joint_kinetic[i]);
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
