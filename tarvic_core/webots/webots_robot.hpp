#pragma once
// The robot object of a simulator supervisor controller. A controller script builds one,
// fills in names, counts, gains, limits, targets, algorithm model and tasks, calls
// `prepare`, `enable` and `before_control_loop` once, then per simulation step the seven
// step operations in the order they are declared below (each reads what the earlier ones
// wrote in the same step), and advances the simulation itself.
//
// Every piece of controller state is a public field the script may read or replace.
// Step operations answer FAIL where a field or device they need is missing or malformed,
// after doing the work that comes before that point; nothing throws.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/webots/controller/webots_controller.hpp"
#include "tarvic_core/webots/webots_joystick.hpp"
#include "tarvic_core/webots/webots_keyboard.hpp"

namespace tarvic_core {

// The robot's own task enumeration; a controller appends its tasks behind IDLE (values
// that are no member here print nothing when selected or assigned).
enum class WebotsRobotTask : int {
  IDLE = 0,
};

template <>
struct EnumTable<WebotsRobotTask> {
  static constexpr std::array<EnumEntry<WebotsRobotTask>, 1> entries{{
      {WebotsRobotTask::IDLE, "IDLE"},
  }};
};

// Per-joint mode flags the output step reads; applications derive their models from it.
// An entry equal to 1 (FlagState::SET) switches the command on; any other value leaves it off.
struct WebotsRobotAlgorithmModel {
  virtual ~WebotsRobotAlgorithmModel() = default;
  std::vector<int> flag_joint_pd_torque_control;
  std::vector<int> flag_joint_position_control;
};

class WebotsRobot {
 public:
  // sim_dt: the control period in milliseconds. Builds the keyboard reader (disabled,
  // DESKTOP) and the gamepad reader (enabled, XBOX) on the process's SDL2 backend.
  explicit WebotsRobot(int sim_dt);
  // The same with the readers on another input backend (tests, other event libraries).
  WebotsRobot(int sim_dt, std::shared_ptr<WebotsInputBackend> input_backend);

  // ---- task indexes ----
  void set_task_select(int task);
  void set_task_assigned(int task);  // task_assigned_last = task_assigned, then task_assigned = task

  // ---- set-up ----
  // Connects a Supervisor to the current world, finds the base, links and devices by name
  // and prints the handle lists and the tasks. A name the world lacks prints a line naming
  // it and leaves an empty handle (answered FAIL here, after everything else was done).
  FunctionResult prepare();
  // Switches on motor feedback and every sensor at sim_dt; FAIL when a handle is empty
  // (the others are still switched on).
  FunctionResult enable();
  void before_control_loop();

  // ---- per-step operations, in calling order ----
  FunctionResult control_loop_update_keyboard_state();
  FunctionResult control_loop_update_joystick_state();
  FunctionResult control_loop_update_joystick_state_print_selected_task();
  FunctionResult control_loop_update_joystick_state_print_assigned_task();
  FunctionResult control_loop_update_robot_state();
  FunctionResult control_loop_update_task_state();
  FunctionResult control_loop_algorithm();
  FunctionResult control_loop_output();
  FunctionResult control_loop_record();
  FunctionResult control_loop_record_stack();
  FunctionResult control_loop_record_save();
  void record_plot() {}

  // ---- identity, interface, input readers ----
  std::string robot_name = "Robot";
  WebotsKeyboard keyboard;
  WebotsJoystick joystick;
  int sim_dt = 0;
  std::optional<webots_controller::Supervisor> webots_robot_intf;
  webots_controller::Node* node_base = nullptr;
  double base_target_height = 0.0;
  int num_of_legs = 0;

  // ---- devices: count, handles (filled by prepare), names ----
  int num_of_links = 0;
  std::vector<webots_controller::Node*> links;
  std::vector<std::string> links_name;
  int num_of_joints = 0;
  std::vector<webots_controller::Motor*> joints;
  std::vector<std::string> joints_name;
  std::vector<double> joints_kp;
  std::vector<double> joints_ki;
  std::vector<double> joints_kd;
  int num_of_joint_position_sensors = 0;
  std::vector<webots_controller::PositionSensor*> joint_position_sensors;
  std::vector<std::string> joint_position_sensors_name;
  int num_of_imus = 0;
  std::vector<webots_controller::InertialUnit*> imus;
  std::vector<std::string> imus_name;
  int num_of_gyros = 0;
  std::vector<webots_controller::Gyro*> gyros;
  std::vector<std::string> gyros_name;
  int num_of_accelerometers = 0;
  std::vector<webots_controller::Accelerometer*> accelerometers;
  std::vector<std::string> accelerometers_name;

  // ---- tasks ----
  std::vector<WebotsRobotTask> tasks{WebotsRobotTask::IDLE};
  int task_selected = 0;
  int task_assigned = 0;
  int task_assigned_last = 0;
  std::shared_ptr<WebotsRobotAlgorithmModel> task_algorithm_model;

  // ---- measured base state (empty until the first state update) ----
  std::optional<Eigen::Vector3d> base_measured_xyz_to_world;
  std::optional<Eigen::Vector3d> base_measured_rpy_to_world;
  std::optional<Eigen::Vector4d> base_measured_quat_to_world;  // x, y, z, w
  std::optional<Eigen::Vector3d> base_measured_xyz_vel_to_world;
  std::optional<Eigen::Vector3d> base_measured_rpy_vel_to_world;
  std::optional<Eigen::Matrix3d> base_measured_rm_to_world;
  std::optional<Eigen::Vector3d> base_measured_xyz_vel_to_self;
  std::optional<Eigen::Vector3d> base_measured_rpy_vel_to_self;
  std::optional<Eigen::Vector4d> imu_measured_quat_to_world;
  std::optional<Eigen::Vector3d> gyro_measured_rpy_vel_to_self;

  // ---- measured joint state (sized by prepare) ----
  std::optional<Eigen::VectorXd> joint_measured_position_value;
  std::optional<Eigen::VectorXd> joint_measured_position_value_last;
  std::optional<Eigen::VectorXd> joint_measured_velocity_value;
  std::optional<Eigen::VectorXd> joint_measured_velocity_value_last;
  std::optional<Eigen::VectorXd> joint_measured_force_value;
  std::optional<Eigen::VectorXd> joint_measured_torque_value;
  std::optional<double> joint_position_sensor_value;
  std::optional<Eigen::VectorXd> joint_position_sensors_value;

  // ---- moving-average windows ----
  // The quaternion mean aligns each stored sample's sign with the newest one first (q and
  // -q are one orientation); the buffer keeps the samples as measured, the mean is not
  // normalised.
  int base_measured_quat_to_world_buffer_length = 10;
  std::deque<Eigen::Vector4d> base_measured_quat_to_world_buffer;
  Eigen::Vector4d base_measured_quat_to_world_avg = Eigen::Vector4d::Zero();
  int base_measured_rpy_vel_to_self_buffer_length = 10;
  std::deque<Eigen::Vector3d> base_measured_rpy_vel_to_self_buffer;
  Eigen::Vector3d base_measured_rpy_vel_to_self_avg = Eigen::Vector3d::Zero();
  int joint_measured_velocity_value_buffer_length = 10;
  std::deque<Eigen::VectorXd> joint_measured_velocity_value_buffer;
  Eigen::VectorXd joint_measured_velocity_value_avg;

  // ---- joint PD output ----
  std::optional<Eigen::VectorXd> joint_pd_control_target_to_sim;
  Eigen::VectorXd joint_pd_control_target;
  Eigen::VectorXd joint_pd_control_output;
  // Delay line of targets, advanced by every output step; the output uses the current target.
  std::deque<Eigen::VectorXd> joint_pd_control_target_buffer;
  int joint_pd_control_target_delay = 0;  // read only at construction
  Eigen::VectorXd joint_pd_control_kp;
  Eigen::VectorXd joint_pd_control_kd;
  Eigen::VectorXd joint_pd_control_max;
  Eigen::VectorXd joint_pd_control_min;

  // ---- recording ----
  FlagState flag_record = FlagState::CLEAR;
  int record_tick = 0;
  int record_start = 0;
  int record_length = 5000;
  std::vector<Eigen::VectorXd> record_joint_position_buffer;
  std::vector<Eigen::VectorXd> record_joint_velocity_buffer;
  std::vector<Eigen::VectorXd> record_joint_torque_buffer;
  std::vector<Eigen::VectorXd> record_base_x_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_y_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_z_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_roll_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_pitch_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_yaw_vel_buffer;
  std::vector<Eigen::VectorXd> record_base_x_buffer;
  std::vector<Eigen::VectorXd> record_base_y_buffer;
  std::vector<Eigen::VectorXd> record_base_z_buffer;
  std::vector<Eigen::VectorXd> record_base_quat_x_buffer;
  std::vector<Eigen::VectorXd> record_base_quat_y_buffer;
  std::vector<Eigen::VectorXd> record_base_quat_z_buffer;
  std::vector<Eigen::VectorXd> record_base_quat_w_buffer;

  // ---- operator input of the current step (starting values from before_control_loop) ----
  int keyboard_up_value = 0;
  int keyboard_up_value_last = 0;
  int keyboard_down_value = 0;
  int keyboard_down_value_last = 0;
  int keyboard_left_value = 0;
  int keyboard_left_value_last = 0;
  int keyboard_right_value = 0;
  int keyboard_right_value_last = 0;
  int keyboard_return_value = 0;
  int keyboard_return_value_last = 0;
  int keyboard_space_value = 0;
  int keyboard_space_value_last = 0;
  int keyboard_w_value = 0;
  int keyboard_a_value = 0;
  int keyboard_s_value = 0;
  int keyboard_d_value = 0;

  int joystick_hat_left_right_value = 0;
  int joystick_hat_up_down_value = 0;
  int joystick_button_cross_value = 0;
  int joystick_button_circle_value = 0;
  int joystick_button_square_value = 0;
  int joystick_button_triangle_value = 0;
  int joystick_button_L1_value = 0;
  int joystick_button_L1_value_last = 0;
  int joystick_button_R1_value = 0;
  int joystick_button_R1_value_last = 0;
  int joystick_button_L2_value = 0;
  int joystick_button_L2_value_last = 0;
  int joystick_button_R2_value = 0;
  int joystick_button_R2_value_last = 0;
  int joystick_button_share_value = 0;
  int joystick_button_option_value = 0;
  int joystick_button_logo_value = 0;
  int joystick_button_axis_left_value = 0;
  int joystick_button_axis_right_value = 0;
  double joystick_axis_L2_value = 0.0;
  double joystick_axis_R2_value = 0.0;
  WebotsStickValue joystick_axis_left_value{0.0, 0.0};
  WebotsStickValue joystick_axis_right_value{0.0, 0.0};

 private:
  FunctionResult step_selection(int direction);
  FunctionResult assign_selection();
  FunctionResult print_task(const char* label, int index, const char* operation);
  FunctionResult reset_robot();

  // Motors whose velocity a reset set to 0: the output step gives each its maximum velocity
  // back before its next position command, or position control would never move it again.
  std::vector<const webots_controller::Motor*> velocity_zeroed_joints_;
};

}  // namespace tarvic_core
