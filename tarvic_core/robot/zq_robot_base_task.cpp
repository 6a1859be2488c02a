// Registration of the robot base's built-in tasks.
//
// Each task is registered with the robot's own body, called through the virtual table, so
// the body of a robot class that overrides it is the one that runs.
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

// The body's FunctionResult is discarded: the stored callable only runs it. The lambda captures
// `this`, so the robot must outlive every registered task. Going through the member pointer keeps
// virtual dispatch, so a derived robot's override runs.
FunctionResult RobotBase::register_task(TaskKey key, TaskModel model, FunctionResult (RobotBase::*body)(),
                                        TaskType type) {
  return add_task(key, std::move(model), [this, body] { (this->*body)(); }, type);
}

namespace {

// A new data model of the record type of `member`, kept in the member and returned for
// the registration.
template <class Model>
TaskModel fresh_model(std::shared_ptr<Model>& member) {
  // Each call replaces the member with a newly made default record, so re-registering a task
  // starts from a fresh model rather than the one the member held before.
  member = std::make_shared<Model>();
  return member;
}

}  // namespace

FunctionResult RobotBase::add_task_idle() {
  // The idle task is registered with its model member set to null, so the idle task carries no
  // data model, whatever the member held before.
  algorithm_idle_model = nullptr;
  // Unlike the other tasks, this one is registered as TaskType::IDLE.
  return register_task(TaskMenuRobotBase::TASK_IDLE, algorithm_idle_model, &RobotBase::task_idle, TaskType::IDLE);
}

FunctionResult RobotBase::add_task_test_robot_base() {
  // The test task, like the idle task, registers with a null model. It passes no TaskType, so it
  // takes the declaration's default.
  algorithm_test_robot_base_model = nullptr;
  return register_task(TaskMenuRobotBase::TASK_TEST_ROBOT_BASE, algorithm_test_robot_base_model,
                       &RobotBase::task_test_robot_base);
}

// From here on each motion-control task gets a fresh record through fresh_model and the default
// task type.
FunctionResult RobotBase::add_task_joint_kinetic_control() {
  return register_task(TaskMenuRobotBase::TASK_JOINT_KINETIC_CONTROL,
                       fresh_model(algorithm_joint_kinetic_control_data_model),
                       &RobotBase::task_joint_kinetic_control);
}

FunctionResult RobotBase::add_task_joint_velocity_control() {
  return register_task(TaskMenuRobotBase::TASK_JOINT_VELOCITY_CONTROL,
                       fresh_model(algorithm_joint_velocity_control_data_model),
                       &RobotBase::task_joint_velocity_control);
}

FunctionResult RobotBase::add_task_joint_position_control() {
  return register_task(TaskMenuRobotBase::TASK_JOINT_POSITION_CONTROL,
                       fresh_model(algorithm_joint_position_control_data_model),
                       &RobotBase::task_joint_position_control);
}

FunctionResult RobotBase::add_task_joint_mix_control() {
  return register_task(TaskMenuRobotBase::TASK_JOINT_MIX_CONTROL, fresh_model(algorithm_joint_mix_control_data_model),
                       &RobotBase::task_joint_mix_control);
}

FunctionResult RobotBase::add_task_end_effector_kinetic_control() {
  return register_task(TaskMenuRobotBase::TASK_END_EFFECTOR_KINETIC_CONTROL,
                       fresh_model(algorithm_end_effector_kinetic_control_data_model),
                       &RobotBase::task_end_effector_kinetic_control);
}

FunctionResult RobotBase::add_task_end_effector_velocity_control() {
  return register_task(TaskMenuRobotBase::TASK_END_EFFECTOR_VELOCITY_CONTROL,
                       fresh_model(algorithm_end_effector_velocity_control_data_model),
                       &RobotBase::task_end_effector_velocity_control);
}

FunctionResult RobotBase::add_task_end_effector_position_control() {
  return register_task(TaskMenuRobotBase::TASK_END_EFFECTOR_POSITION_CONTROL,
                       fresh_model(algorithm_end_effector_position_control_data_model),
                       &RobotBase::task_end_effector_position_control);
}

FunctionResult RobotBase::add_task_end_effector_mix_control() {
  return register_task(TaskMenuRobotBase::TASK_END_EFFECTOR_MIX_CONTROL,
                       fresh_model(algorithm_end_effector_mix_control_data_model),
                       &RobotBase::task_end_effector_mix_control);
}

// Alarm and fault clearing are registered as TaskType::ONESHOT; find_home, servo_zero,
// pause_motion and sensor_calibration keep the default type.
FunctionResult RobotBase::add_task_clear_alarm() {
  return register_task(TaskMenuRobotBase::TASK_CLEAR_ALARM, fresh_model(algorithm_clear_alarm_model),
                       &RobotBase::task_clear_alarm, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_clear_fault() {
  return register_task(TaskMenuRobotBase::TASK_CLEAR_FAULT, fresh_model(algorithm_clear_fault_data_model),
                       &RobotBase::task_clear_fault, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_find_home() {
  return register_task(TaskMenuRobotBase::TASK_FIND_HOME, fresh_model(algorithm_find_home_model),
                       &RobotBase::task_find_home);
}

FunctionResult RobotBase::add_task_set_home() {
  return register_task(TaskMenuRobotBase::TASK_SET_HOME, fresh_model(algorithm_set_home_model),
                       &RobotBase::task_set_home, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_servo_on() {
  return register_task(TaskMenuRobotBase::TASK_SERVO_ON, fresh_model(algorithm_servo_on_data_model),
                       &RobotBase::task_servo_on, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_servo_off() {
  return register_task(TaskMenuRobotBase::TASK_SERVO_OFF, fresh_model(algorithm_servo_off_data_model),
                       &RobotBase::task_servo_off, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_servo_reboot() {
  return register_task(TaskMenuRobotBase::TASK_SERVO_REBOOT, fresh_model(algorithm_servo_reboot_data_model),
                       &RobotBase::task_servo_reboot, TaskType::ONESHOT);
}

FunctionResult RobotBase::add_task_servo_zero() {
  return register_task(TaskMenuRobotBase::TASK_SERVO_ZERO, fresh_model(algorithm_servo_zero_data_model),
                       &RobotBase::task_servo_zero);
}

FunctionResult RobotBase::add_task_pause_motion() {
  return register_task(TaskMenuRobotBase::TASK_PAUSE_MOTION, fresh_model(algorithm_pause_motion_data_model),
                       &RobotBase::task_pause_motion);
}

FunctionResult RobotBase::add_task_sensor_calibration() {
  return register_task(TaskMenuRobotBase::TASK_SENSOR_CALIBRATION, fresh_model(algorithm_sensor_calibration_model),
                       &RobotBase::task_sensor_calibration);
}

// The software-version query is registered as TaskType::IDLE rather than ONESHOT.
FunctionResult RobotBase::add_task_sensor_software_version() {
  return register_task(TaskMenuRobotBase::TASK_SENSOR_SOFTWARE_VERSION,
                       fresh_model(algorithm_sensor_software_version), &RobotBase::task_sensor_software_version,
                       TaskType::IDLE);
}

FunctionResult RobotBase::add_task_set_config() {
  return register_task(TaskMenuRobotBase::TASK_SET_CONFIG, fresh_model(algorithm_set_config_data_model),
                       &RobotBase::task_set_config, TaskType::ONESHOT);
}

FunctionResult RobotBase::_init_task() {
  // Each button name maps to a task key. The nullopt entries keep "triangle", "circle" and
  // "square" present in the map but bound to no task; only "logo" and "cross" trigger anything.
  task_shortcuts["logo"] = TaskMenuRobotBase::TASK_SERVO_OFF;
  task_shortcuts["triangle"] = std::nullopt;
  task_shortcuts["circle"] = std::nullopt;
  task_shortcuts["square"] = std::nullopt;
  task_shortcuts["cross"] = TaskMenuRobotBase::TASK_CLEAR_FAULT;

  // Registration order is the order of the task table and of the gamepad and keyboard
  // selection; it is not the order of the menu values.
  add_task_idle();
  add_task_test_robot_base();
  add_task_joint_kinetic_control();
  add_task_joint_velocity_control();
  add_task_joint_position_control();
  add_task_joint_mix_control();
  add_task_end_effector_kinetic_control();
  add_task_end_effector_velocity_control();
  add_task_end_effector_position_control();
  add_task_end_effector_mix_control();
  add_task_find_home();
  add_task_set_home();
  add_task_clear_alarm();
  add_task_clear_fault();
  add_task_servo_on();
  add_task_servo_off();
  add_task_servo_reboot();
  add_task_servo_zero();
  add_task_pause_motion();
  add_task_sensor_calibration();
  add_task_sensor_software_version();
  add_task_set_config();
  // The results of the individual add_task_* calls are not checked, so this returns SUCCESS even
  // if a registration failed.
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
