/*
 * Implements the shared task steps, which write targets into the robot's actuators or joints and
 * into the control lists of an algorithm model. The handshake is called once per period with the
 * same model, and its stage carries progress from one call to the next.
 */
#include "tarvic_core/task/robot_base/zq_task_robot_base_commands.hpp"

#include <algorithm>

#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core::task_robot_base {

namespace {

// Calls `command(joint, i)` on each of the first `count` joints that exist.
template <class Command>
void for_joints(RobotBase& robot, int count, Command command) {
  // A negative count becomes 0, and a count above the joint list is cut to its length: with count
  // 5 and 3 joints, only indexes 0 to 2 are visited.
  const std::size_t limit = std::min(static_cast<std::size_t>(std::max(count, 0)), robot.joints.size());
  for (std::size_t i = 0; i < limit; ++i) {
    if (robot.joints[i]) command(*robot.joints[i], i);
  }
}

// Replaces the whole list, so its size becomes count (0 if negative) whatever it was before.
void zeros(std::vector<double>& list, int count) { list.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0); }

}  // namespace

void command_actuators(RobotBase& robot, ActuatorControlMode mode, bool zero_targets) {
  robot.work_space = RobotWorkSpace::ACTUATOR_SPACE;
  for (const auto& actuator : robot.actuators) {
    if (!actuator) continue;
    actuator->set_target_control_mode(mode);
    if (zero_targets) {
      actuator->set_target_position(0);
      actuator->set_target_velocity(0);
      actuator->set_target_kinetic(0);
      actuator->set_target_current(0);
    }
  }
}

FunctionResult actuator_command_handshake(RobotBase& robot, AlgorithmRobotBaseDataModel& model,
                                          ActuatorControlMode mode, bool zero_targets) {
  switch (model.stage) {
    case AlgorithmStage::STAGE_INIT:
      command_actuators(robot, mode, zero_targets);
      // The command mode stays in the targets for exactly one period before START clears it.
      model.stage = AlgorithmStage::STAGE_START;
      break;
    case AlgorithmStage::STAGE_START:
      for (const auto& actuator : robot.actuators) {
        // Only the mode is reset; any targets zeroed in INIT remain 0.
        if (actuator) actuator->set_target_control_mode(ActuatorControlMode::NONE);
      }
      model.stage = AlgorithmStage::STAGE_FINISH;
      break;
    case AlgorithmStage::STAGE_FINISH:
      // The stage stays FINISH, so the model must be set to another stage elsewhere before the
      // same command can be sent again.
      robot.set_task_command(TaskMenuRobotBase::TASK_IDLE);
      break;
    default:
      // A stage outside the three resets to INIT, so the command itself goes out one period later.
      model.stage = AlgorithmStage::STAGE_INIT;
      break;
  }
  return FunctionResult::SUCCESS;
}

void joint_kinetic_zero_control(RobotBase& robot, int count, RobotWorkSpace work_space,
                                std::vector<double>& output_joint_kinetic) {
  zeros(output_joint_kinetic, count);
  // Only the kinetic control takes work_space as a parameter, because the end-effector task calls
  // it with TASK_SPACE.
  robot.work_space = work_space;
  for_joints(robot, count, [&](JointBase& joint, std::size_t i) {
    joint.set_target_control_mode(JointControlMode::KINETIC);
    // The target is the entry just zeroed, so it is always 0, and i is below count, so the index
    // is in range.
    joint.set_target_kinetic_control(output_joint_kinetic[i]);
  });
}

void joint_velocity_zero_control(RobotBase& robot, int count, std::vector<double>& output_joint_velocity,
                                 std::vector<double>& output_joint_acceleration) {
  zeros(output_joint_velocity, count);
  zeros(output_joint_acceleration, count);
  robot.work_space = RobotWorkSpace::JOINT_SPACE;
  for_joints(robot, count, [&](JointBase& joint, std::size_t i) {
    joint.set_target_control_mode(JointControlMode::VELOCITY);
    joint.set_target_velocity_control(output_joint_velocity[i], output_joint_acceleration[i]);
  });
}

void joint_position_zero_control(RobotBase& robot, int count, std::vector<double>& output_joint_position,
                                 std::vector<double>& output_joint_velocity,
                                 std::vector<double>& output_joint_acceleration) {
  zeros(output_joint_position, count);
  zeros(output_joint_velocity, count);
  zeros(output_joint_acceleration, count);
  robot.work_space = RobotWorkSpace::JOINT_SPACE;
  for_joints(robot, count, [&](JointBase& joint, std::size_t i) {
    joint.set_target_control_mode(JointControlMode::POSITION);
    joint.set_target_position_control(output_joint_position[i], output_joint_velocity[i],
                                      output_joint_acceleration[i]);
  });
}

}  // namespace tarvic_core::task_robot_base
