// Pause motion: every joint of the list in VELOCITY with velocity 0 and acceleration 1, so it
// slows to a stop.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

FunctionResult RobotBase::task_pause_motion() {
  work_space = RobotWorkSpace::JOINT_SPACE;
  for (const auto& joint : joints) {
    if (!joint) continue;
    joint->set_target_control_mode(JointControlMode::VELOCITY);
    joint->set_target_velocity_control(0, 1);
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
