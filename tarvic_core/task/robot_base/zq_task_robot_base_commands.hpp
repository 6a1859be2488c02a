#pragma once
// What the built-in task bodies of the robot base have in common: writing one command into
// every actuator's target layer, the three-period actuator command handshake, and the
// zero-target joint control that the joint and the end-effector control tasks share.
// The bodies themselves are RobotBase members, one task per source file beside this one.
#include <vector>

#include "tarvic_core/algorithm/zq_algorithm_robot_base.hpp"
#include "tarvic_core/predefine/zq_actuator_control_mode.hpp"
#include "tarvic_core/predefine/zq_robot_work_space.hpp"
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core::task_robot_base {

// Sets the work space to ACTUATOR_SPACE, then gives every actuator (list order) the target
// control mode `mode` and, when `zero_targets`, position, velocity, kinetic and current 0.
void command_actuators(RobotBase& robot, ActuatorControlMode mode, bool zero_targets);

// One period of the actuator command handshake on `model`'s stage:
//   STAGE_INIT   -> command_actuators(mode), stage STAGE_START
//   STAGE_START  -> every actuator's target control mode NONE, stage STAGE_FINISH
//   STAGE_FINISH -> TASK_IDLE commanded (again in every period the task still runs)
//   other        -> stage STAGE_INIT, nothing else
FunctionResult actuator_command_handshake(RobotBase& robot, AlgorithmRobotBaseDataModel& model,
                                          ActuatorControlMode mode, bool zero_targets);

// The zero-target joint controls. Each sets its model lists to `count` zeros, names
// `work_space`, and gives each of the first `count` joints the mode and the list entries
// (an empty joint entry is skipped; a list shorter than `count` is walked to its end).
void joint_kinetic_zero_control(RobotBase& robot, int count, RobotWorkSpace work_space,
                                std::vector<double>& output_joint_kinetic);
void joint_velocity_zero_control(RobotBase& robot, int count, std::vector<double>& output_joint_velocity,
                                 std::vector<double>& output_joint_acceleration);
void joint_position_zero_control(RobotBase& robot, int count, std::vector<double>& output_joint_position,
                                 std::vector<double>& output_joint_velocity,
                                 std::vector<double>& output_joint_acceleration);

}  // namespace tarvic_core::task_robot_base
