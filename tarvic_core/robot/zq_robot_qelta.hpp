#pragma once
// RobotQELTA: the brand robot, a joint-level robot base for concrete robots to derive from.
//
// It builds no device and no group object. A derived robot fills the device lists and
// counts, attaches the three group objects and sizes the IMU arrays after this
// constructor, before the start-up:
//
//   class MyRobot : public RobotQELTA {
//    public:
//     MyRobot() {
//       actuators = {...};  number_of_actuator = ...;
//       joints = {...};     number_of_joint = ...;
//       actuator_group = std::make_shared<ActuatorZQMVKGroup>(...);
//       joint_group = std::make_shared<JointGroup>(joint_list, actuator_group);
//       end_effector_group = std::make_shared<EndEffectorBaseGroup>(end_effector_list);
//     }
//   };
//
// Every period the state update gathers the measurements into the group arrays and the
// output step sends the layer the work space names through its group object, then gathers
// the targets. Applications drive the joints with control_loop_set_control.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_base_group.hpp"
#include "tarvic_core/end_effector/zq_end_effector_base_group.hpp"
#include "tarvic_core/joint/zq_joint_group.hpp"
#include "tarvic_core/robot/zq_robot_base.hpp"

namespace tarvic_core {

class RobotQELTA : public RobotBase {
 public:
  // At most this many gain downloads per joint at start-up.
  static constexpr int JOINT_GAIN_DOWNLOAD_ATTEMPTS = 5;

  RobotQELTA();

  // --- start-up ----------------------------------------------------------------------------
  // Opens and enables the USB IMUs, smart encoders and actuators with the per-device
  // settings of the configuration, then downloads every joint's position gains. A device
  // that fails to open, or a joint whose actuator fails every attempt, ends the process.
  FunctionResult _init() override;
  FunctionResult _prepare() override;
  FunctionResult _ready_state() override;
  // Maps the work spaces to the group downloads; FAIL (and the start-up stops) when the
  // actuator or the joint group is missing.
  FunctionResult _output_interface() override;

  // --- per period --------------------------------------------------------------------------
  FunctionResult control_loop_update_state() override;
  FunctionResult control_loop_update_share() override;
  FunctionResult control_loop_output() override;
  FunctionResult control_loop_record() override;
  Json control_loop_get_state() override;
  // Joint-level control: `control_dict` holds the ten keys of kControlKeys, each a list
  // with one entry per joint. A null dictionary changes nothing (SUCCESS); a dictionary
  // that lacks a key, holds a non-list, a list of another length than the joints, or a
  // non-number entry changes nothing and answers FAIL.
  FunctionResult control_loop_set_control(const std::optional<Json>& control_dict) override;

  // --- brand test task ---------------------------------------------------------------------
  FunctionResult add_task_test_robot_qelta();
  virtual FunctionResult task_test_robot_qelta();
  FunctionResult _init_task() override;

  static constexpr std::array<std::string_view, 10> kControlKeys{
      "control_mode",        "position",            "velocity",      "effort",        "current",
      "position_control_kp", "velocity_control_kp", "velocity_control_ki", "pd_control_kp", "pd_control_kd"};

  // --- model (in construction order) -------------------------------------------------------
  std::vector<double> sensor_usb_imu_group_measured_quat;
  std::vector<double> sensor_usb_imu_group_measured_angle;
  std::vector<double> sensor_usb_imu_group_measured_angular_velocity;
  std::vector<double> sensor_usb_imu_group_measured_linear_acceleration;

  std::shared_ptr<ActuatorBaseGroup> actuator_group;
  std::vector<double> actuator_group_measured_position;
  std::vector<double> actuator_group_measured_velocity;
  std::vector<double> actuator_group_measured_kinetic;
  std::vector<double> actuator_group_measured_current;
  std::vector<double> actuator_group_target_position;
  std::vector<double> actuator_group_target_velocity;
  std::vector<double> actuator_group_target_kinetic;
  std::vector<double> actuator_group_target_current;

  // `use_dic` under `actuator`; null when absent. Read by derived robots only.
  Json joint_use_dic;
  std::vector<double> joints_direction;
  std::vector<double> joint_home_position;
  std::vector<double> joint_min_position;
  std::vector<double> joint_max_position;
  std::vector<double> joints_reduction_ratio;
  std::vector<double> joint_kinematic_reduction_ratio;
  std::vector<double> joint_kinetic_reduction_ratio;

  std::shared_ptr<JointGroup> joint_group;
  std::vector<double> joint_group_measured_position;
  std::vector<double> joint_group_measured_velocity;
  std::vector<double> joint_group_measured_kinetic;
  std::vector<double> joint_group_measured_current;
  std::vector<double> joint_group_target_position;
  std::vector<double> joint_group_target_velocity;
  std::vector<double> joint_group_target_kinetic;
  std::vector<double> joint_group_target_current;
  std::vector<double> joint_urdf_group_measured_position;
  std::vector<double> joint_urdf_group_measured_velocity;
  std::vector<double> joint_urdf_group_measured_kinetic;

  std::shared_ptr<EndEffectorBaseGroup> end_effector_group;
  std::vector<double> end_effector_group_posture;
  // The end effectors' values one after the other, in list order.
  std::vector<double> end_effector_group_measured_position;
  std::vector<double> end_effector_group_measured_velocity;
  std::vector<double> end_effector_group_measured_kinetic;
  std::vector<double> end_effector_group_target_position;
  std::vector<double> end_effector_group_target_velocity;
  std::vector<double> end_effector_group_target_kinetic;

  // Work space to the download that sends it; built by _output_interface. NONE has no entry.
  std::map<RobotWorkSpace, std::function<FunctionResult()>> workspace_output_interface_mapping;

  // The task model of the brand test task (it has none).
  TaskModel algorithm_test_robot_qelta_model;

 protected:
  // The pause after the joint gain downloads (1 s); tests shorten it.
  virtual void startup_pause(std::chrono::duration<double> duration);
};

}  // namespace tarvic_core
