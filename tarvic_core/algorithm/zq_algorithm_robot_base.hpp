/*
 * Declares the per-task data records as plain structs: a polymorphic base holding only the stage,
 * and a bundle of per-joint output vectors mixed in by multiple inheritance. Each task struct adds
 * the target and output vectors it needs. Records that do not take the bundle declare their
 * outputs as their own members, so field names never collide between bases.
 */
#pragma once
// Data records of the robot base's built-in tasks. The task manager holds each task's record
// as an AlgorithmRobotBaseDataModel (to set its stage); the task's execution function uses
// its own record type. Every record starts at stage STAGE_START with every sequence empty.
// A task that uses an output sequence assigns it whole, one element per joint, every cycle.
#include <vector>

#include "tarvic_core/predefine/zq_algorithm_stage.hpp"
#include "tarvic_core/predefine/zq_joint_control_mode.hpp"

namespace tarvic_core {

// The virtual destructor makes records polymorphic, so a record held through this base can be
// deleted or dynamic_cast to its own type.
struct AlgorithmRobotBaseDataModel {
  AlgorithmStage stage = AlgorithmStage::STAGE_START;

  AlgorithmRobotBaseDataModel() = default;
  // With copy operations and a destructor declared, no move operations exist here. A derived
  // record's implicit move therefore moves its vectors but copies stage.
  AlgorithmRobotBaseDataModel(const AlgorithmRobotBaseDataModel&) = default;
  AlgorithmRobotBaseDataModel& operator=(const AlgorithmRobotBaseDataModel&) = default;
  virtual ~AlgorithmRobotBaseDataModel() = default;
};

// The five per-joint outputs shared by most records (a building block, not a record).
struct AlgorithmJointOutputs {
  // Each of these five vectors holds one element per joint, indexed by joint.
  std::vector<JointControlMode> output_joint_control_mode;
  std::vector<double> output_joint_position;
  std::vector<double> output_joint_velocity;
  std::vector<double> output_joint_acceleration;
  std::vector<double> output_joint_kinetic;
};

// Takes no bundle: it has only a mode and a kinetic output per joint.
struct AlgorithmRobotBaseJointKineticControlDataModel : AlgorithmRobotBaseDataModel {
  std::vector<double> target_joint_kinetic;
  std::vector<JointControlMode> output_joint_control_mode;
  std::vector<double> output_joint_kinetic;
};

struct AlgorithmRobotBaseJointVelocityControlDataModel : AlgorithmRobotBaseDataModel {
  std::vector<double> target_joint_velocity;
  std::vector<double> target_joint_acceleration;
  std::vector<JointControlMode> output_joint_control_mode;
  std::vector<double> output_joint_velocity;
  std::vector<double> output_joint_acceleration;
};

struct AlgorithmRobotBaseJointPositionControlDataModel : AlgorithmRobotBaseDataModel {
  std::vector<double> target_joint_position;
  std::vector<double> target_joint_velocity;
  std::vector<double> target_joint_acceleration;
  std::vector<JointControlMode> output_joint_control_mode;
  std::vector<double> output_joint_position;
  std::vector<double> output_joint_velocity;
  std::vector<double> output_joint_acceleration;
};

// Targets for position, velocity and acceleration together, with all five joint outputs from the
// bundle.
struct AlgorithmRobotBaseJointMixControlDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_joint_position;
  std::vector<double> target_joint_velocity;
  std::vector<double> target_joint_acceleration;
};

struct AlgorithmRobotBaseEndEffectorKineticControlDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_end_effector_kinetic;
  // Holds int values, unlike the JointControlMode elements of the joint outputs.
  std::vector<int> output_end_effector_control_mode;
};

struct AlgorithmRobotBaseEndEffectorVelocityControlDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_end_effector_velocity;
  std::vector<double> target_end_effector_acceleration;
};

struct AlgorithmRobotBaseEndEffectorPositionControlDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_end_effector_position;
  std::vector<double> target_end_effector_velocity;
  std::vector<double> target_end_effector_acceleration;
};

struct AlgorithmRobotBaseEndEffectorMixControlDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_end_effector_position;
  std::vector<double> target_end_effector_velocity;
  std::vector<double> target_end_effector_acceleration;
};

// These four records carry nothing beyond the stage and the joint outputs.
struct AlgorithmRobotBaseFindHomeDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};
struct AlgorithmRobotBaseSetHomeDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};
struct AlgorithmRobotBaseClearAlarmDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};
struct AlgorithmRobotBaseClearFaultDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};

struct AlgorithmRobotBaseSetConfigDataModel : AlgorithmRobotBaseDataModel {
  std::vector<JointControlMode> output_joint_control_mode;
};

// Holds the stage only; it has no output vector.
struct AlgorithmRobotBaseServoZeroDataModel : AlgorithmRobotBaseDataModel {};
struct AlgorithmRobotBaseServoOnDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};
struct AlgorithmRobotBaseServoOffDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {};
struct AlgorithmRobotBaseServoRebootDataModel : AlgorithmRobotBaseDataModel {};

// The only target is an acceleration per joint.
struct AlgorithmRobotBasePauseMotionDataModel : AlgorithmRobotBaseDataModel, AlgorithmJointOutputs {
  std::vector<double> target_joint_acceleration;
};

struct AlgorithmRobotBaseSensorCalibrationDataModel : AlgorithmRobotBaseDataModel {};
struct AlgorithmRobotBaseSensorSoftwareVersionDataModel : AlgorithmRobotBaseDataModel {};

}  // namespace tarvic_core
