/*
 * Declares the robot base's task keys and registers them with the task type templates. EnumTable
 * pairs each key with its name, and IsTaskMenu marks the enum as a task menu. The numbers are
 * grouped by tens: 0 and 1 for idle and test, 11 to 14 for joint control, 21 to 24 for
 * end-effector control, and 31 to 42 for homing, alarm, fault, servo, pause, sensor and
 * configuration commands.
 */
#pragma once
#include "tarvic_core/task/zq_task_type.hpp"

namespace tarvic_core {

// Task keys of the robot base. The values 0 to 100 are reserved for the robot base's
// tasks; they are the work_mode numbers by which clients select a task.
enum class TaskMenuRobotBase : int {
  // The actuator command handshake commands this key when it finishes, so it is the task the robot
  // returns to.
  TASK_IDLE = 0,
  TASK_TEST_ROBOT_BASE = 1,
  // The last digit of 11 to 14 matches that of 21 to 24: kinetic, velocity, position, mix.
  TASK_JOINT_KINETIC_CONTROL = 11,
  TASK_JOINT_VELOCITY_CONTROL = 12,
  TASK_JOINT_POSITION_CONTROL = 13,
  TASK_JOINT_MIX_CONTROL = 14,
  TASK_END_EFFECTOR_KINETIC_CONTROL = 21,
  TASK_END_EFFECTOR_VELOCITY_CONTROL = 22,
  TASK_END_EFFECTOR_POSITION_CONTROL = 23,
  TASK_END_EFFECTOR_MIX_CONTROL = 24,
  TASK_FIND_HOME = 31,
  TASK_SET_HOME = 32,
  TASK_CLEAR_ALARM = 33,
  TASK_CLEAR_FAULT = 34,
  TASK_SERVO_ON = 35,
  TASK_SERVO_OFF = 36,
  TASK_PAUSE_MOTION = 37,
  TASK_SENSOR_CALIBRATION = 38,
  TASK_SENSOR_SOFTWARE_VERSION = 39,
  TASK_SET_CONFIG = 40,
  TASK_SERVO_REBOOT = 41,
  TASK_SERVO_ZERO = 42,
};

template <>
struct EnumTable<TaskMenuRobotBase> {
  // The size 22 must stay equal to the number of enumerators, with one entry each, whenever a key
  // is added.
  static constexpr std::array<EnumEntry<TaskMenuRobotBase>, 22> entries{{
      {TaskMenuRobotBase::TASK_IDLE, "TASK_IDLE"},
      {TaskMenuRobotBase::TASK_TEST_ROBOT_BASE, "TASK_TEST_ROBOT_BASE"},
      {TaskMenuRobotBase::TASK_JOINT_KINETIC_CONTROL, "TASK_JOINT_KINETIC_CONTROL"},
      {TaskMenuRobotBase::TASK_JOINT_VELOCITY_CONTROL, "TASK_JOINT_VELOCITY_CONTROL"},
      {TaskMenuRobotBase::TASK_JOINT_POSITION_CONTROL, "TASK_JOINT_POSITION_CONTROL"},
      {TaskMenuRobotBase::TASK_JOINT_MIX_CONTROL, "TASK_JOINT_MIX_CONTROL"},
      {TaskMenuRobotBase::TASK_END_EFFECTOR_KINETIC_CONTROL, "TASK_END_EFFECTOR_KINETIC_CONTROL"},
      {TaskMenuRobotBase::TASK_END_EFFECTOR_VELOCITY_CONTROL, "TASK_END_EFFECTOR_VELOCITY_CONTROL"},
      {TaskMenuRobotBase::TASK_END_EFFECTOR_POSITION_CONTROL, "TASK_END_EFFECTOR_POSITION_CONTROL"},
      {TaskMenuRobotBase::TASK_END_EFFECTOR_MIX_CONTROL, "TASK_END_EFFECTOR_MIX_CONTROL"},
      {TaskMenuRobotBase::TASK_FIND_HOME, "TASK_FIND_HOME"},
      {TaskMenuRobotBase::TASK_SET_HOME, "TASK_SET_HOME"},
      {TaskMenuRobotBase::TASK_CLEAR_ALARM, "TASK_CLEAR_ALARM"},
      {TaskMenuRobotBase::TASK_CLEAR_FAULT, "TASK_CLEAR_FAULT"},
      {TaskMenuRobotBase::TASK_SERVO_ON, "TASK_SERVO_ON"},
      {TaskMenuRobotBase::TASK_SERVO_OFF, "TASK_SERVO_OFF"},
      {TaskMenuRobotBase::TASK_PAUSE_MOTION, "TASK_PAUSE_MOTION"},
      {TaskMenuRobotBase::TASK_SENSOR_CALIBRATION, "TASK_SENSOR_CALIBRATION"},
      {TaskMenuRobotBase::TASK_SENSOR_SOFTWARE_VERSION, "TASK_SENSOR_SOFTWARE_VERSION"},
      {TaskMenuRobotBase::TASK_SET_CONFIG, "TASK_SET_CONFIG"},
      {TaskMenuRobotBase::TASK_SERVO_REBOOT, "TASK_SERVO_REBOOT"},
      {TaskMenuRobotBase::TASK_SERVO_ZERO, "TASK_SERVO_ZERO"},
  }};
};

// Without this specialization, IsTaskMenu does not count the enum as a task menu.
template <>
struct IsTaskMenu<TaskMenuRobotBase> : std::true_type {};

}  // namespace tarvic_core
