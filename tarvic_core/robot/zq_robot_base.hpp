#pragma once
// RobotBase: the robot model and, in the same object, its own task manager.
//
// A robot class derives from RobotBase, constructs it first (no arguments), then fills the
// device lists, their counts and its identity, and last calls its own _init_task to add
// its tasks behind the 22 built-in ones:
//
//   class MyRobot : public RobotBase {
//    public:
//     MyRobot() {
//       actuators = {std::make_shared<ActuatorZQMVK>("10.10.10.1"), ...};
//       number_of_actuator = static_cast<int>(actuators.size());
//       robot_name = "MY";
//       MyRobot::_init_task();
//     }
//     FunctionResult _init_task() override;       // its own registrations
//     FunctionResult task_servo_on() override;    // replaces a built-in body
//   };
//
// The control system drives the robot through the control_loop_intf_* operations: it sets
// the control period and builds the five step lists, runs the start-up list once, and runs
// the update-state, algorithm and output-control lists every period; a hosting application
// runs the communication list. Each list entry calls a virtual operation of the robot, so
// a robot class changes a list by overriding the operation that the entry names.
//
// Device lists hold shared pointers; an entry may be empty and is then skipped. A count
// says how many leading entries the start-up, cycle and exchange steps visit; a list
// shorter than its count is visited up to its end only.
//
// Threads: the control thread runs the start-up and cycle lists, application threads call
// the control system's entries (state, control values) and the communication list, and
// every one of them goes through the robot's lock. Code of another thread that reads or
// writes the robot's public fields directly takes lock() first. The lock is recursive, so
// steps, tasks and hooks that run under it may call the robot's operations freely.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_ioboard_typea.hpp"
#include "tarvic_core/algorithm/zq_algorithm_robot_base.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/end_effector/zq_end_effector_base.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/joint/zq_joint_base.hpp"
#include "tarvic_core/link/zq_link_base.hpp"
#include "tarvic_core/predefine/zq_deploy_mode.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/predefine/zq_robot_state.hpp"
#include "tarvic_core/predefine/zq_robot_work_space.hpp"
#include "tarvic_core/robot/zq_robot_sensor_can.hpp"
#include "tarvic_core/sensor/zq_sensor_base.hpp"
#include "tarvic_core/sensor/zq_sensor_usb_imu.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"
#include "tarvic_core/task/zq_task_manager.hpp"

namespace tarvic_core {

template <class Device>
using RobotDeviceList = std::vector<std::shared_ptr<Device>>;

class RobotBase;

// One entry of a step list: an operation of the robot that owns the list, called through
// the virtual table (so a robot class's override runs), and its name, which only the
// failure line shows. A robot class adds an operation of its own with
// static_cast<FunctionResult (RobotBase::*)()>(&MyRobot::my_step); the name must outlive
// the list (a literal). Entries are plain values: a runner copies each one before calling
// it, so a step may rebuild the lists safely.
struct RobotStep {
  FunctionResult (RobotBase::*operation)();
  std::string_view name;
};
using RobotStepList = std::vector<RobotStep>;

class RobotBase : public TaskManager {
 public:
  // Time-out limit of the per-cycle accessibility bookkeeping (CAN ASU sensors, actuators).
  static constexpr int ACCESSIBLE_CHECK_COUNT_LIMIT = 50;
  // Attempts the self-check gives each device.
  static constexpr int SELF_CHECK_ATTEMPTS = 5;

  RobotBase();
  ~RobotBase() override;

  // The robot's lock (see the header comment). Recursive.
  std::unique_lock<std::recursive_mutex> lock() const;

  // --- info log -------------------------------------------------------------------------
  FunctionResult log_info();

  // --- start-up steps: banner, start text, hook, success text, banner ------------------------
  FunctionResult init();
  FunctionResult check();
  FunctionResult subscribe();
  FunctionResult prepare();
  FunctionResult ready_state();
  FunctionResult output_interface();

  // --- start-up hooks ---------------------------------------------------------------------
  // Initialises and switches on the IO sensors, USB IMUs, smart encoders, IO boards and
  // actuators (each list: every init, then every comm) and sizes the robot section of the
  // blackboard from the counts.
  virtual FunctionResult _init();
  // Up to SELF_CHECK_ATTEMPTS checks per device; a device that never passes ends the process.
  virtual FunctionResult _check();
  virtual FunctionResult _subscribe();
  virtual FunctionResult _prepare();
  // Commands TASK_IDLE.
  virtual FunctionResult _ready_state();
  virtual FunctionResult _output_interface();

  // --- actuator signal broadcasts (every present entry of actuators, whatever the count) ---
  virtual FunctionResult send_sync_signal();
  FunctionResult send_clear_fault_signal();
  FunctionResult send_servo_on_signal();
  FunctionResult send_servo_off_signal();
  FunctionResult update_receive_data();
  FunctionResult update_send_data();

  // --- control-loop interface ---------------------------------------------------------------
  FunctionResult control_loop_intf_set_control_period(double control_period);
  // Builds the five step lists anew.
  FunctionResult control_loop_intf_set_steps();
  // The runners: call the list's steps in order and stop at the first one that does not
  // return SUCCESS, logging "<name> return FunctionResult.FAIL" and returning FAIL. A runner
  // called before the lists exist builds them first.
  FunctionResult control_loop_intf_init();
  FunctionResult control_loop_intf_update_state();
  FunctionResult control_loop_intf_algorithm();
  FunctionResult control_loop_intf_output_control();
  FunctionResult control_loop_intf_communication();
  Json control_loop_intf_get_state();
  FunctionResult control_loop_intf_set_control(const std::optional<Json>& control_dict = std::nullopt);

  // --- per-cycle steps ----------------------------------------------------------------------
  virtual FunctionResult control_loop_update_state();
  virtual FunctionResult control_loop_update_state_sensor();
  virtual FunctionResult control_loop_update_state_actuator();
  virtual FunctionResult control_loop_update_state_robot();
  virtual FunctionResult control_loop_update_share();
  virtual FunctionResult control_loop_update_command();
  virtual FunctionResult control_loop_algorithm();
  virtual FunctionResult control_loop_protection();
  virtual FunctionResult control_loop_output();
  virtual FunctionResult control_loop_record();
  // state_dict in the robot base.
  virtual Json control_loop_get_state();
  // Does nothing in the robot base.
  virtual FunctionResult control_loop_set_control(const std::optional<Json>& control_dict);

  // --- blackboard exchange ------------------------------------------------------------------
  virtual FunctionResult control_loop_update_communication();
  virtual FunctionResult control_loop_update_communication_from_corvel_robot();
  virtual FunctionResult control_loop_update_communication_from_corvel_task();
  virtual FunctionResult control_loop_update_communication_to_corvel_app();
  virtual FunctionResult control_loop_update_communication_to_corvel_sensor();
  virtual FunctionResult control_loop_update_communication_to_corvel_actuator();
  virtual FunctionResult control_loop_update_communication_to_corvel_robot();
  virtual FunctionResult control_loop_update_communication_to_corvel_task();
  virtual FunctionResult control_loop_publish_communication();

  // --- end-effector hooks (called by nothing in the system) -----------------------------------
  virtual FunctionResult protection_end_effector_kinetic_protection_control();
  virtual FunctionResult protection_end_effector_velocity_protection_control();
  virtual FunctionResult protection_end_effector_position_protection_control();
  virtual FunctionResult output_end_effector_limit();

  // --- built-in tasks ---------------------------------------------------------------------
  // Each add_task_X sets the task's data-model member and registers the task with the
  // robot's own (virtual) body task_X, so a robot class's override of a body is the one
  // that runs.
  FunctionResult add_task_idle();
  FunctionResult add_task_test_robot_base();
  FunctionResult add_task_joint_kinetic_control();
  FunctionResult add_task_joint_velocity_control();
  FunctionResult add_task_joint_position_control();
  FunctionResult add_task_joint_mix_control();
  FunctionResult add_task_end_effector_kinetic_control();
  FunctionResult add_task_end_effector_velocity_control();
  FunctionResult add_task_end_effector_position_control();
  FunctionResult add_task_end_effector_mix_control();
  FunctionResult add_task_clear_alarm();
  FunctionResult add_task_clear_fault();
  FunctionResult add_task_find_home();
  FunctionResult add_task_set_home();
  FunctionResult add_task_servo_on();
  FunctionResult add_task_servo_off();
  FunctionResult add_task_servo_reboot();
  FunctionResult add_task_servo_zero();
  FunctionResult add_task_pause_motion();
  FunctionResult add_task_sensor_calibration();
  FunctionResult add_task_sensor_software_version();
  FunctionResult add_task_set_config();

  // One cycle of each built-in task.
  virtual FunctionResult task_idle();
  virtual FunctionResult task_test_robot_base();
  virtual FunctionResult task_joint_kinetic_control();
  virtual FunctionResult task_joint_velocity_control();
  virtual FunctionResult task_joint_position_control();
  virtual FunctionResult task_joint_mix_control();
  virtual FunctionResult task_end_effector_kinetic_control();
  virtual FunctionResult task_end_effector_velocity_control();
  virtual FunctionResult task_end_effector_position_control();
  virtual FunctionResult task_end_effector_mix_control();
  virtual FunctionResult task_clear_alarm();
  virtual FunctionResult task_clear_fault();
  virtual FunctionResult task_find_home();
  virtual FunctionResult task_set_home();
  virtual FunctionResult task_servo_on();
  virtual FunctionResult task_servo_off();
  virtual FunctionResult task_servo_reboot();
  virtual FunctionResult task_servo_zero();
  virtual FunctionResult task_pause_motion();
  virtual FunctionResult task_sensor_calibration();
  virtual FunctionResult task_sensor_software_version();
  virtual FunctionResult task_set_config();

  // Sets the shortcuts (logo: servo off, cross: clear fault) and registers the 22 built-in
  // tasks in their fixed order. The construction calls RobotBase's own version; a robot
  // class's override adds its tasks when the robot class calls it.
  virtual FunctionResult _init_task();

  // --- model ----------------------------------------------------------------------------------
  Json state_dict = Json::object();
  Json control_dict = Json::object();
  FlagState flag_self_check = FlagState::CLEAR;
  FlagState flag_calibration = FlagState::CLEAR;
  FlagState flag_servo_on = FlagState::CLEAR;
  FlagState flag_emergent_stop = FlagState::CLEAR;
  FlagState flag_fault = FlagState::CLEAR;
  FlagState flag_pinched = FlagState::CLEAR;
  FlagState flag_over_load = FlagState::CLEAR;
  FlagState flag_torque_protection = FlagState::CLEAR;
  FlagState flag_end_effector_kinetic_protection = FlagState::CLEAR;
  FlagState flag_end_effector_velocity_protection = FlagState::CLEAR;
  FlagState flag_end_effector_position_protection = FlagState::CLEAR;

  std::string robot_name;
  std::string robot_mechanism_type;
  int robot_type = 0;
  std::string tarvic_core_version;
  std::string tarvic_kpz_version = "0.0.0.0";
  long long chip_serial_number_1 = 0;
  long long chip_serial_number_2 = 0;
  long long chip_serial_number_3 = 0;
  long long robot_serial_number_1 = 0;
  long long robot_serial_number_2 = 0;
  int robot_command = 0;
  RobotState robot_state = RobotState::NONE;
  int fence_type = 0;
  // Set by the running task every cycle; read by the output step.
  RobotWorkSpace work_space = RobotWorkSpace::NONE;
  // The platform object for robot classes (`hardware->zq_mvk()...`); the robot base calls
  // nothing on it. It reaches the platform installed at each use.
  HardwarePlatformHandle hardware;

  int number_of_sensor_io_iou = 0;
  RobotDeviceList<SensorBase> sensor_io_ious;

  int number_of_sensor_usb_asu = 0;
  int number_of_sensor_usb_odu = 0;
  int number_of_sensor_usb_lcu = 0;
  int number_of_sensor_usb_wsu = 0;
  int number_of_sensor_usb_hcu = 0;
  int number_of_sensor_usb_imu = 0;
  int number_of_sensor_usb_sbu = 0;
  RobotDeviceList<SensorBase> sensor_usb_asus;
  RobotDeviceList<SensorBase> sensor_usb_odus;
  RobotDeviceList<SensorBase> sensor_usb_lcus;
  RobotDeviceList<SensorBase> sensor_usb_wsus;
  RobotDeviceList<SensorBase> sensor_usb_hcus;
  RobotDeviceList<SensorUSBIMU> sensor_usb_imus;
  RobotDeviceList<SensorBase> sensor_usb_sbus;

  int number_of_sensor_can_asu = 0;
  int number_of_sensor_can_odu = 0;
  int number_of_sensor_can_lcu = 0;
  int number_of_sensor_can_wsu = 0;
  int number_of_sensor_can_hcu = 0;
  int number_of_sensor_can_imu = 0;
  int number_of_sensor_can_sbu = 0;
  RobotDeviceList<RobotSensorCAN> sensor_can_asus;
  RobotDeviceList<RobotSensorCAN> sensor_can_odus;
  RobotDeviceList<RobotSensorCAN> sensor_can_lcus;
  RobotDeviceList<RobotSensorCAN> sensor_can_wsus;
  RobotDeviceList<RobotSensorCAN> sensor_can_hcus;
  RobotDeviceList<RobotSensorCAN> sensor_can_imus;
  RobotDeviceList<RobotSensorCAN> sensor_can_sbus;

  // Per CAN sensor: a time-out flag (0 CLEAR, 1 SET) and a check counter that whatever
  // drives the sensor advances. A robot class that fills a CAN list sizes its pair too.
  std::vector<double> flag_sensor_can_asu_communication_time_out;
  std::vector<double> sensor_can_asu_accessible_check_count;
  std::vector<double> flag_sensor_can_odu_communication_time_out;
  std::vector<double> sensor_can_odu_accessible_check_count;
  std::vector<double> flag_sensor_can_lcu_communication_time_out;
  std::vector<double> sensor_can_lcu_accessible_check_count;
  std::vector<double> flag_sensor_can_wsu_communication_time_out;
  std::vector<double> sensor_can_wsu_accessible_check_count;
  std::vector<double> flag_sensor_can_hcu_communication_time_out;
  std::vector<double> sensor_can_hcu_accessible_check_count;
  std::vector<double> flag_sensor_can_imu_communication_time_out;
  std::vector<double> sensor_can_imu_accessible_check_count;
  std::vector<double> flag_sensor_can_sbus_communication_time_out;
  std::vector<double> sensor_can_sbus_accessible_check_count;

  int number_of_sensor_zq_mvj = 0;
  RobotDeviceList<SensorBase> sensor_zq_mvj;

  int number_of_ioboard_typea = 0;
  RobotDeviceList<ActuatorZQIOBoardTypeA> ioboard_typeas;

  int number_of_actuator = 0;
  RobotDeviceList<ActuatorMotor> actuators;

  int number_of_joint = 0;
  int number_of_link = 0;
  int number_of_end_effector = 0;

  std::vector<int> actuator_status;
  std::vector<int> actuator_control_word;

  RobotDeviceList<JointBase> joints;

  // Per-joint gains, one value per joint; set by robot classes.
  std::vector<double> joint_position_control_kp;
  std::vector<double> joint_velocity_control_kp;
  std::vector<double> joint_velocity_control_ki;
  std::vector<double> joint_pd_control_kp;
  std::vector<double> joint_pd_control_kd;

  RobotDeviceList<LinkBase> links;
  RobotDeviceList<EndEffectorBase> end_effectors;

  // Not read by the system.
  std::optional<TaskKey> task_state;

  // Task data models, set by the registrations (the first two stay empty).
  TaskModel algorithm_idle_model;
  TaskModel algorithm_test_robot_base_model;
  std::shared_ptr<AlgorithmRobotBaseJointKineticControlDataModel> algorithm_joint_kinetic_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseJointVelocityControlDataModel> algorithm_joint_velocity_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseJointPositionControlDataModel> algorithm_joint_position_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseJointMixControlDataModel> algorithm_joint_mix_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseEndEffectorKineticControlDataModel>
      algorithm_end_effector_kinetic_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseEndEffectorVelocityControlDataModel>
      algorithm_end_effector_velocity_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseEndEffectorPositionControlDataModel>
      algorithm_end_effector_position_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseEndEffectorMixControlDataModel> algorithm_end_effector_mix_control_data_model;
  std::shared_ptr<AlgorithmRobotBaseFindHomeDataModel> algorithm_find_home_model;
  std::shared_ptr<AlgorithmRobotBaseSetHomeDataModel> algorithm_set_home_model;
  std::shared_ptr<AlgorithmRobotBaseClearAlarmDataModel> algorithm_clear_alarm_model;
  std::shared_ptr<AlgorithmRobotBaseClearFaultDataModel> algorithm_clear_fault_data_model;
  std::shared_ptr<AlgorithmRobotBaseServoOnDataModel> algorithm_servo_on_data_model;
  std::shared_ptr<AlgorithmRobotBaseServoOffDataModel> algorithm_servo_off_data_model;
  std::shared_ptr<AlgorithmRobotBaseServoRebootDataModel> algorithm_servo_reboot_data_model;
  std::shared_ptr<AlgorithmRobotBaseServoZeroDataModel> algorithm_servo_zero_data_model;
  std::shared_ptr<AlgorithmRobotBasePauseMotionDataModel> algorithm_pause_motion_data_model;
  std::shared_ptr<AlgorithmRobotBaseSensorCalibrationDataModel> algorithm_sensor_calibration_model;
  std::shared_ptr<AlgorithmRobotBaseSensorSoftwareVersionDataModel> algorithm_sensor_software_version;
  std::shared_ptr<AlgorithmRobotBaseSetConfigDataModel> algorithm_set_config_data_model;

  DeployMode deploy_mode = DeployMode::DEFAULT;
  FlagState flag_record = FlagState::CLEAR;
  double record_max_length = 1e10;
  Json record_buffer = Json::object();
  FlagState flag_use_can_communication = FlagState::CLEAR;
  FlagState flag_use_ethernet_communication = FlagState::CLEAR;

  // The step lists; empty until control_loop_intf_set_steps builds them.
  RobotStepList init_steps;
  RobotStepList update_state_steps;
  RobotStepList algorithm_steps;
  RobotStepList output_control_steps;
  RobotStepList communication_steps;

 protected:
  // Registers `key` with `model` and the body `body` of this robot.
  FunctionResult register_task(TaskKey key, TaskModel model, FunctionResult (RobotBase::*body)(),
                               TaskType type = TaskType::NORMAL);

 private:
  FunctionResult run_steps(RobotStepList RobotBase::*list);
  FunctionResult startup_step(std::string_view start_text, FunctionResult (RobotBase::*hook)(),
                              std::string_view success_text);

  mutable std::recursive_mutex mutex_;
  bool steps_built_ = false;
};

}  // namespace tarvic_core
