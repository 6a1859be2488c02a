/*
 * Drives one simulated robot through a supervisor interface. prepare looks up nodes and devices by
 * name and sizes the joint state, enable switches on sensors and joint feedback, and
 * before_control_loop zeroes the input state. Each control step then turns keyboard and gamepad
 * presses into task selection, estimates base and joint state with sliding-window means, sends PD
 * output for the assigned task and can record CSV files. Tasks are chosen by index into tasks:
 * inputs move task_selected, and task_assigned is set from it. Missing devices stay as null
 * entries, so device indexes keep lining up with the name lists, and later steps fail with a
 * printed message when they meet one.
 */
#include "tarvic_core/webots/webots_robot.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "tarvic_core/algorithm/zq_algorithm_math_base.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

using webots_controller::Device;
using webots_controller::Node;

namespace {

// Prints the operation and the reason on standard output and yields FAIL, so a caller can write
// return fail(...) in one step.
FunctionResult fail(const char* operation, const std::string& reason) {
  std::cout << "Error: " << operation << ": " << reason << std::endl;
  return FunctionResult::FAIL;
}

// A sequence as prepare prints it: the label on one line, then one blank and the sequence.
void print_sequence(const char* label, const std::string& text) { std::cout << label << "\n " << text << std::endl; }

// A null handle prints as None, so a name that was not found still keeps its place in the printed
// list.
std::string handle_text(const Node* node) { return node == nullptr ? "None" : "Node('" + node->getDef() + "')"; }
std::string handle_text(const Device* device) {
  return device == nullptr ? "None" : std::string(device->kind()) + "('" + device->getName() + "')";
}

template <class T>
std::string list_text(const std::vector<T*>& handles) {
  std::string text = "[";
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (i > 0) text += ", ";
    text += handle_text(handles[i]);
  }
  return text + "]";
}

// A task whose value has no entry in the enumeration table prints as its bare number instead of
// WebotsRobotTask.NAME.
std::string task_text(WebotsRobotTask task) {
  auto name = enum_name(task);
  return name.empty() ? std::to_string(enum_value(task)) : "WebotsRobotTask." + std::string(name);
}

// The recorder's joint rounding: multiply, round half to even, divide. It differs from
// rounding the exact value (0.0125 is a little above the tie, yet 0.0125 * 1000 is 12.5).
double round_record(double value) { return std::nearbyint(value * 1000.0) / 1000.0; }

// Every value is rounded to thousandths in the multiplied-and-rounded form before it is stored in
// the record row.
void append_rounded(std::vector<double>& row, const Eigen::VectorXd& values) {
  for (Eigen::Index i = 0; i < values.size(); ++i) row.push_back(round_record(values[i]));
}

// Copies the row into an owned vector. The Map only views the row, which is cleared and reused for
// the next record line.
Eigen::VectorXd as_vector(const std::vector<double>& row) {
  return Eigen::Map<const Eigen::VectorXd>(row.data(), static_cast<Eigen::Index>(row.size()));
}

// A negative count gives an empty vector instead of a negative size; prepare checks the counts
// afterwards.
Eigen::VectorXd zeros(int count) { return Eigen::VectorXd::Zero(std::max(count, 0)); }

// Appends the sample and drops the oldest entry when over the window. A window made shorter
// while running loses one more entry per step until it fits (10, 9, ... 5), so the mean
// moves to the new length gradually instead of keeping the old length for good.
template <class V>
void slide_window(std::deque<V>& buffer, int length, const V& sample) {
  buffer.push_back(sample);
  // The size is compared as a signed value, so a zero or negative length empties the buffer
  // instead of being turned into a huge unsigned bound.
  if (static_cast<long long>(buffer.size()) > length) buffer.pop_front();
  if (static_cast<long long>(buffer.size()) > length) buffer.pop_front();
}

}  // namespace

// Uses the process-wide input backend; the keyboard and the gamepad below both share it.
WebotsRobot::WebotsRobot(int sim_dt) : WebotsRobot(sim_dt, webots_sdl_input_backend()) {}

// The keyboard is built disabled, so it does not start the library itself; the enabled XBOX
// gamepad on the same backend does. The DESKTOP keyboard still drains events and reads key state
// at each update, because its type decides that, not its flag.
WebotsRobot::WebotsRobot(int sim_dt_ms, std::shared_ptr<WebotsInputBackend> input_backend)
    : keyboard({.flag_enable = false, .keyboard_type = WebotsKeyboardType::DESKTOP, .backend = input_backend}),
      joystick({.flag_enable = true, .joystick_type = WebotsJoystickType::XBOX, .backend = input_backend}),
      sim_dt(sim_dt_ms) {
  // These vectors are sized from num_of_joints as it stands at construction, before prepare sizes
  // the measured state.
  joint_measured_velocity_value_avg = zeros(num_of_joints);
  joint_pd_control_target = zeros(num_of_joints);
  joint_pd_control_output = zeros(num_of_joints);
  // The target delay line starts with delay + 1 zero vectors. control_loop_output pops one and
  // pushes one per step, so the length stays delay + 1; for example, a delay of 2 keeps three
  // targets.
  for (int i = 0; i < joint_pd_control_target_delay + 1; ++i) joint_pd_control_target_buffer.push_back(zeros(num_of_joints));
}

// ---- task indexes ---------------------------------------------------------------------

void WebotsRobot::set_task_select(int task) { task_selected = task; }

// Only here is the current assignment copied into task_assigned_last; assign_selection writes
// task_assigned directly and leaves the last value alone.
void WebotsRobot::set_task_assigned(int task) {
  task_assigned_last = task_assigned;
  task_assigned = task;
}

// ---- set-up -----------------------------------------------------------------------------

FunctionResult WebotsRobot::prepare() {
  bool complete = true;
  // Creates the supervisor interface. prepare must run before the other steps because every node
  // and device handle comes from it.
  webots_robot_intf.emplace();
  const auto& supervisor = *webots_robot_intf;

  // A missing DEF name prints a warning and marks the result incomplete but returns null, so the
  // lookups go on and every missing name is reported in one run.
  auto find_node = [&](const std::string& def_name) {
    Node* node = supervisor.getFromDef(def_name);
    if (node == nullptr) {
      std::cout << "Warning: no node with DEF name '" << def_name << "' in the world" << std::endl;
      complete = false;
    }
    return node;
  };
  // Casts each device to the requested kind, so a device of another kind becomes null like a
  // missing one. One entry is pushed per name, null or not, so handle i always belongs to name i.
  auto find_devices = [&]<class D>(const std::vector<std::string>& names, std::vector<D*>& handles, const char* kind) {
    for (const auto& name : names) {
      D* device = dynamic_cast<D*>(supervisor.getDevice(name));
      if (device == nullptr) {
        std::cout << "Warning: no " << kind << " named '" << name << "' in the world" << std::endl;
        complete = false;
      }
      handles.push_back(device);
    }
  };

  node_base = find_node(robot_name);
  for (const auto& name : links_name) links.push_back(find_node(name));
  print_sequence("links = ", list_text(links));
  find_devices(joints_name, joints, "motor");
  print_sequence("joints = ", list_text(joints));
  find_devices(joint_position_sensors_name, joint_position_sensors, "position sensor");
  print_sequence("joint_position_sensors = ", list_text(joint_position_sensors));
  find_devices(imus_name, imus, "inertial unit");
  print_sequence("imus = ", list_text(imus));
  find_devices(gyros_name, gyros, "gyro");
  print_sequence("gyros = ", list_text(gyros));
  find_devices(accelerometers_name, accelerometers, "accelerometer");
  print_sequence("accelerometers = ", list_text(accelerometers));

  // The measured state is sized from the counts here; the per-step updates fail with a message if
  // these vectors are absent or shorter.
  joint_measured_position_value = zeros(num_of_joints);
  joint_measured_position_value_last = zeros(num_of_joints);
  joint_measured_velocity_value = zeros(num_of_joints);
  joint_measured_velocity_value_last = zeros(num_of_joints);
  joint_measured_force_value = zeros(num_of_joints);
  joint_measured_torque_value = zeros(num_of_joints);
  joint_position_sensors_value = zeros(num_of_joint_position_sensors);

  std::string tasks_text = "[";
  for (std::size_t i = 0; i < tasks.size(); ++i) tasks_text += (i > 0 ? ", " : "") + task_text(tasks[i]);
  print_sequence("tasks = ", tasks_text + "]");

  // Checked after sizing because zeros clamps negative counts to empty vectors. A negative count
  // fails even when every device was found.
  if (num_of_joints < 0 || num_of_joint_position_sensors < 0) return fail("prepare", "a device count is negative");
  return complete ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

FunctionResult WebotsRobot::enable() {
  // Missing joints and sensors are skipped so the rest are still enabled; a single message at the
  // end reports that some were absent.
  bool complete = true;
  for (const auto* joint : joints) {
    if (joint == nullptr) {
      complete = false;
      continue;
    }
    // Force and torque feedback are sampled every sim_dt; control_loop_update_robot_state reads
    // them.
    joint->enableForceFeedback(sim_dt);
    joint->enableTorqueFeedback(sim_dt);
  }
  auto enable_all = [&](const auto& sensors) {
    for (const auto* sensor : sensors) {
      if (sensor == nullptr) {
        complete = false;
        continue;
      }
      sensor->enable(sim_dt);
    }
  };
  enable_all(joint_position_sensors);
  enable_all(imus);
  enable_all(gyros);
  enable_all(accelerometers);
  return complete ? FunctionResult::SUCCESS : fail("enable", "devices missing from the world were not enabled");
}

void WebotsRobot::before_control_loop() {
  // Clears both the held and the last-step values, so a key or button already held when the loop
  // starts counts as a press at the first step.
  for (int* field : {&keyboard_up_value, &keyboard_up_value_last, &keyboard_down_value, &keyboard_down_value_last,
                     &keyboard_left_value, &keyboard_left_value_last, &keyboard_right_value,
                     &keyboard_right_value_last, &keyboard_return_value, &keyboard_return_value_last,
                     &keyboard_space_value, &keyboard_space_value_last, &keyboard_w_value, &keyboard_a_value,
                     &keyboard_s_value, &keyboard_d_value}) {
    *field = 0;
  }
  for (int* field : {&joystick_hat_left_right_value, &joystick_hat_up_down_value, &joystick_button_cross_value,
                     &joystick_button_circle_value, &joystick_button_square_value, &joystick_button_triangle_value,
                     &joystick_button_L1_value, &joystick_button_L1_value_last, &joystick_button_R1_value,
                     &joystick_button_R1_value_last, &joystick_button_L2_value, &joystick_button_L2_value_last,
                     &joystick_button_R2_value, &joystick_button_R2_value_last, &joystick_button_share_value,
                     &joystick_button_option_value, &joystick_button_logo_value, &joystick_button_axis_left_value,
                     &joystick_button_axis_right_value}) {
    *field = 0;
  }
  joystick_axis_L2_value = 0.0;
  joystick_axis_R2_value = 0.0;
  joystick_axis_left_value = {0.0, 0.0};
  joystick_axis_right_value = {0.0, 0.0};
}

// ---- task selection from the keyboard and the gamepad -----------------------------------

FunctionResult WebotsRobot::print_task(const char* label, int index, const char* operation) {
  // Rejects indexes outside tasks, an empty list included, before indexing.
  if (index < 0 || static_cast<std::size_t>(index) >= tasks.size()) {
    return fail(operation, "task index " + std::to_string(index) + " outside tasks (" +
                               std::to_string(tasks.size()) + " entries)");
  }
  const WebotsRobotTask task = tasks[index];
  // Prints each table entry whose value matches. A task value with no table entry prints nothing
  // yet still succeeds.
  for (const auto& entry : enum_entries<WebotsRobotTask>()) {
    if (entry.value == task) std::cout << label << " WebotsRobotTask." << entry.name << std::endl;
  }
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_update_joystick_state_print_selected_task() {
  return print_task("task_selected = ", task_selected, "control_loop_update_joystick_state_print_selected_task");
}

FunctionResult WebotsRobot::control_loop_update_joystick_state_print_assigned_task() {
  return print_task("task_assigned = ", task_assigned, "control_loop_update_joystick_state_print_assigned_task");
}

FunctionResult WebotsRobot::step_selection(int direction) {
  // Wraps around at both ends: with 5 tasks, 4 + 1 gives 0 and 0 - 1 gives 4. With no tasks the
  // following print reports the index as outside tasks.
  task_selected += direction;
  const int count = static_cast<int>(tasks.size());
  if (task_selected >= count) {
    task_selected = 0;
  } else if (task_selected < 0) {
    task_selected = count - 1;
  }
  return control_loop_update_joystick_state_print_selected_task();
}

FunctionResult WebotsRobot::assign_selection() {
  // Copies the selection into the assignment without touching task_assigned_last.
  task_assigned = task_selected;
  return control_loop_update_joystick_state_print_assigned_task();
}

namespace {
// A press counts only on the step where the value becomes 1, so holding a key moves the selection
// once.
bool press_edge(int value, int last) { return value == 1 && last != 1; }
}  // namespace

FunctionResult WebotsRobot::control_loop_update_keyboard_state() {
  // Up steps the selection back, down steps it forward and space assigns it. W, A, S, D, left,
  // right and return are stored but not acted on here.
  keyboard.update();
  keyboard_up_value = keyboard.get_key_up_value();
  keyboard_down_value = keyboard.get_key_down_value();
  keyboard_left_value = keyboard.get_key_left_value();
  keyboard_right_value = keyboard.get_key_right_value();
  keyboard_return_value = keyboard.get_key_return_value();
  keyboard_space_value = keyboard.get_key_space_value();
  keyboard_w_value = keyboard.get_key_w_value();
  keyboard_a_value = keyboard.get_key_a_value();
  keyboard_s_value = keyboard.get_key_s_value();
  keyboard_d_value = keyboard.get_key_d_value();

  // The last value is stored only after the action succeeds. A failed action returns early, so the
  // same press counts again at the next step.
  if (press_edge(keyboard_up_value, keyboard_up_value_last) && step_selection(-1) != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  keyboard_up_value_last = keyboard_up_value;
  if (press_edge(keyboard_down_value, keyboard_down_value_last) && step_selection(+1) != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  keyboard_down_value_last = keyboard_down_value;
  if (press_edge(keyboard_space_value, keyboard_space_value_last) && assign_selection() != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  keyboard_space_value_last = keyboard_space_value;
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_update_joystick_state() {
  // On the gamepad, L1 steps the selection forward and L2 assigns it. Holding the logo button
  // resets the robot at every step it is held.
  joystick.update();
  joystick_hat_left_right_value = joystick.get_hat_left_right_value();
  joystick_hat_up_down_value = joystick.get_hat_up_down_value();
  joystick_button_cross_value = joystick.get_button_cross_value();
  joystick_button_circle_value = joystick.get_button_circle_value();
  joystick_button_triangle_value = joystick.get_button_triangle_value();
  joystick_button_square_value = joystick.get_button_square_value();
  joystick_button_L1_value = joystick.get_button_L1_value();
  joystick_button_R1_value = joystick.get_button_R1_value();
  joystick_button_L2_value = joystick.get_button_L2_value();
  joystick_button_R2_value = joystick.get_button_R2_value();
  joystick_button_share_value = joystick.get_button_share_value();
  joystick_button_option_value = joystick.get_button_option_value();
  joystick_button_logo_value = joystick.get_button_logo_value();
  joystick_button_axis_left_value = joystick.get_button_axis_left_value();
  joystick_button_axis_right_value = joystick.get_button_axis_right_value();
  joystick_axis_left_value = joystick.get_axis_left_value();
  joystick_axis_right_value = joystick.get_axis_right_value();
  joystick_axis_L2_value = joystick.get_axis_L2_value();
  joystick_axis_R2_value = joystick.get_axis_R2_value();

  // For XBOX the L2 and R2 buttons come from the trigger axes: any positive axis value counts as
  // pressed and replaces what the getters returned.
  if (joystick.type == WebotsJoystickType::XBOX) {
    joystick_button_L2_value = joystick_axis_L2_value > 0 ? 1 : 0;
    joystick_button_R2_value = joystick_axis_R2_value > 0 ? 1 : 0;
  }

  if (press_edge(joystick_button_L1_value, joystick_button_L1_value_last) &&
      step_selection(+1) != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  joystick_button_L1_value_last = joystick_button_L1_value;
  if (press_edge(joystick_button_L2_value, joystick_button_L2_value_last) &&
      assign_selection() != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  joystick_button_L2_value_last = joystick_button_L2_value;
  if (joystick_button_logo_value == 1) return reset_robot();
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::reset_robot() {
  std::cout << "Info: Reset robot" << std::endl;
  // Both indexes become the numeric value of IDLE, used as an index into tasks; they point at the
  // IDLE entry only when tasks lists it at that position.
  task_selected = enum_value(WebotsRobotTask::IDLE);
  task_assigned = enum_value(WebotsRobotTask::IDLE);
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const auto* joint = joints[i];
    if (joint == nullptr) return fail("control_loop_update_joystick_state", "joint " + std::to_string(i) + " has no motor");
    // Each joint is commanded to position 0 at velocity 0 and remembered, so control_loop_output
    // restores its maximum velocity once before its next position command. Joints before a missing
    // motor have already been commanded when that motor fails the reset.
    joint->setPosition(0);
    joint->setVelocity(0);
    // Duplicates are skipped, so repeated resets while the logo button is held keep one entry per
    // joint.
    if (std::find(velocity_zeroed_joints_.begin(), velocity_zeroed_joints_.end(), joint) == velocity_zeroed_joints_.end()) {
      velocity_zeroed_joints_.push_back(joint);
    }
  }
  std::cout << "RobotKPZ1 controller terminated." << std::endl;
  return FunctionResult::SUCCESS;
}

// ---- state estimation -------------------------------------------------------------------

FunctionResult WebotsRobot::control_loop_update_robot_state() {
  constexpr const char* op = "control_loop_update_robot_state";
  if (node_base == nullptr) return fail(op, "no base node");

  // Base pose and velocity come from the supervisor node: the position in the world frame, a
  // row-major 3x3 orientation matrix, and six velocities, linear then angular.
  const auto position = node_base->getPosition();
  base_measured_xyz_to_world = Eigen::Vector3d(position[0], position[1], position[2]);
  const auto orientation = node_base->getOrientation();
  Eigen::Matrix3d rm;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rm(r, c) = orientation[3 * r + c];
  }
  base_measured_rm_to_world = rm;
  const auto velocity = node_base->getVelocity();
  base_measured_xyz_vel_to_world = Eigen::Vector3d(velocity[0], velocity[1], velocity[2]);
  base_measured_rpy_vel_to_world = Eigen::Vector3d(velocity[3], velocity[4], velocity[5]);
  // Angles come from the matrix and the quaternion from those angles; the body-frame velocities
  // rotate the world ones by the inverse of that quaternion.
  base_measured_rpy_to_world = radian_tmatrix_to_rpy(rm);
  base_measured_quat_to_world = radian_ypr_to_quat(*base_measured_rpy_to_world);
  base_measured_xyz_vel_to_self = quat_rotate_inverse(*base_measured_quat_to_world, *base_measured_xyz_vel_to_world).transpose();
  base_measured_rpy_vel_to_self = quat_rotate_inverse(*base_measured_quat_to_world, *base_measured_rpy_vel_to_world).transpose();

  // Only the first inertial unit and the first gyro are read. Failing here leaves this step's base
  // values already updated.
  if (imus.empty() || imus[0] == nullptr) return fail(op, "no inertial unit");
  const auto quaternion = imus[0]->getQuaternion();
  imu_measured_quat_to_world = Eigen::Vector4d(quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
  if (gyros.empty() || gyros[0] == nullptr) return fail(op, "no gyro");
  const auto rates = gyros[0]->getValues();
  gyro_measured_rpy_vel_to_self = Eigen::Vector3d(rates[0], rates[1], rates[2]);

  // The feedback read here needs enable to have run, and the vectors it fills need prepare.
  for (int i = 0; i < num_of_joints; ++i) {
    if (static_cast<std::size_t>(i) >= joints.size() || joints[i] == nullptr) {
      return fail(op, "joint " + std::to_string(i) + " has no motor");
    }
    if (!joint_measured_force_value || !joint_measured_torque_value || joint_measured_force_value->size() <= i ||
        joint_measured_torque_value->size() <= i) {
      return fail(op, "joint feedback vectors are shorter than num_of_joints (prepare sizes them)");
    }
    (*joint_measured_force_value)[i] = joints[i]->getForceFeedback();
    (*joint_measured_torque_value)[i] = joints[i]->getTorqueFeedback();
  }

  for (int i = 0; i < num_of_joint_position_sensors; ++i) {
    if (static_cast<std::size_t>(i) >= joint_position_sensors.size() || joint_position_sensors[i] == nullptr) {
      return fail(op, "joint position sensor " + std::to_string(i) + " is missing");
    }
    if (!joint_position_sensors_value || joint_position_sensors_value->size() <= i) {
      return fail(op, "joint_position_sensors_value is shorter than num_of_joint_position_sensors (prepare sizes it)");
    }
    // Each sensor value is rounded with round_half_even before it becomes a joint position.
    joint_position_sensor_value = round_half_even(joint_position_sensors[i]->getValue(), 8);
    (*joint_position_sensors_value)[i] = *joint_position_sensor_value;
  }

  if (!joint_measured_position_value || !joint_measured_velocity_value || !joint_position_sensors_value) {
    return fail(op, "joint state is not sized (prepare sizes it)");
  }
  // The previous position and velocity are kept as the _last values before the new ones replace
  // them.
  joint_measured_position_value_last = *joint_measured_position_value;
  joint_measured_position_value = *joint_position_sensors_value;
  joint_measured_velocity_value_last = *joint_measured_velocity_value;
  // At the first step the sensor-sized positions are compared with the num_of_joints-sized vector
  // from prepare, so a count mismatch fails there.
  if (joint_measured_position_value->size() != joint_measured_position_value_last->size()) {
    return fail(op, "num_of_joint_position_sensors differs from num_of_joints");
  }
  // Finite-difference velocity with sim_dt in milliseconds: a change of 0.002 rad with sim_dt 2
  // gives 0.002 / 0.002 = 1 rad/s.
  joint_measured_velocity_value =
      ((*joint_measured_position_value - *joint_measured_position_value_last) / (sim_dt * 0.001)).eval();

  // Quaternions: q and -q are the same orientation, so each stored sample takes the sign
  // that agrees with the newest before the mean (a yaw through +-pi would average to zero).
  slide_window(base_measured_quat_to_world_buffer, base_measured_quat_to_world_buffer_length,
               *base_measured_quat_to_world);
  // The window can only be empty when its length is zero or negative; the mean is then NaN.
  if (base_measured_quat_to_world_buffer.empty()) {
    base_measured_quat_to_world_avg.setConstant(std::nan(""));
  } else {
    const Eigen::Vector4d& newest = base_measured_quat_to_world_buffer.back();
    Eigen::Vector4d sum = Eigen::Vector4d::Zero();
    // Example: a newest (0, 0, 0, 1) and a stored (0, 0, 0, -1) have dot product -1, so the stored
    // one is negated and the mean stays (0, 0, 0, 1). The mean is not normalised to unit length.
    for (const auto& sample : base_measured_quat_to_world_buffer) sum += sample.dot(newest) < 0 ? (-sample).eval() : sample;
    base_measured_quat_to_world_avg = sum / static_cast<double>(base_measured_quat_to_world_buffer.size());
  }

  slide_window(base_measured_rpy_vel_to_self_buffer, base_measured_rpy_vel_to_self_buffer_length,
               *base_measured_rpy_vel_to_self);
  if (base_measured_rpy_vel_to_self_buffer.empty()) {
    base_measured_rpy_vel_to_self_avg.setConstant(std::nan(""));
  } else {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const auto& sample : base_measured_rpy_vel_to_self_buffer) sum += sample;
    base_measured_rpy_vel_to_self_avg = sum / static_cast<double>(base_measured_rpy_vel_to_self_buffer.size());
  }

  slide_window(joint_measured_velocity_value_buffer, joint_measured_velocity_value_buffer_length,
               *joint_measured_velocity_value);
  if (joint_measured_velocity_value_buffer.empty()) {
    // An empty window gives NaN values in the length of the current velocity vector.
    joint_measured_velocity_value_avg = Eigen::VectorXd::Constant(joint_measured_velocity_value->size(), std::nan(""));
  } else {
    const Eigen::Index size = joint_measured_velocity_value_buffer.back().size();
    Eigen::VectorXd sum = Eigen::VectorXd::Zero(size);
    for (const auto& sample : joint_measured_velocity_value_buffer) {
      // Every sample must have the newest sample's length, so a change in sensor count between
      // steps fails here.
      if (sample.size() != size) return fail(op, "joint velocity window holds vectors of different lengths");
      sum += sample;
    }
    joint_measured_velocity_value_avg = sum / static_cast<double>(joint_measured_velocity_value_buffer.size());
  }
  return FunctionResult::SUCCESS;
}

// ---- task state, algorithm, output --------------------------------------------------------

namespace {
bool index_in(const std::vector<WebotsRobotTask>& tasks, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < tasks.size();
}
std::string outside_tasks(const char* name, int index, std::size_t count) {
  return std::string(name) + " " + std::to_string(index) + " outside tasks (" + std::to_string(count) + " entries)";
}
}  // namespace

FunctionResult WebotsRobot::control_loop_update_task_state() {
  constexpr const char* op = "control_loop_update_task_state";
  // Only a change into IDLE acts: the current assigned task must be IDLE and the last one must
  // not.
  if (!index_in(tasks, task_assigned)) return fail(op, outside_tasks("task_assigned", task_assigned, tasks.size()));
  if (tasks[task_assigned] != WebotsRobotTask::IDLE) return FunctionResult::SUCCESS;
  if (!index_in(tasks, task_assigned_last)) {
    return fail(op, outside_tasks("task_assigned_last", task_assigned_last, tasks.size()));
  }
  if (tasks[task_assigned_last] == WebotsRobotTask::IDLE) return FunctionResult::SUCCESS;

  std::cout << "Info: robot task IDLE" << std::endl;
  // Each motor is commanded to position 0; a missing motor fails after the earlier joints have
  // already been commanded.
  for (std::size_t i = 0; i < joints.size(); ++i) {
    if (joints[i] == nullptr) return fail(op, "joint " + std::to_string(i) + " has no motor");
    joints[i]->setPosition(0);
  }
  // Copies the current assignment into task_assigned_last, so the next step sees IDLE in both and
  // does nothing.
  set_task_assigned(task_assigned);
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_algorithm() {
  if (!index_in(tasks, task_assigned)) {
    return fail("control_loop_algorithm", outside_tasks("task_assigned", task_assigned, tasks.size()));
  }
  // The task's algorithm belongs to the application; nothing runs here for any task.
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_output() {
  constexpr const char* op = "control_loop_output";
  // Rotates the delay line on every step, IDLE included, before any check can return; its length
  // stays what the constructor set.
  if (!joint_pd_control_target_buffer.empty()) joint_pd_control_target_buffer.pop_front();
  joint_pd_control_target_buffer.push_back(joint_pd_control_target);

  if (!index_in(tasks, task_assigned)) return fail(op, outside_tasks("task_assigned", task_assigned, tasks.size()));
  // In IDLE no torque or position is sent from here.
  if (tasks[task_assigned] == WebotsRobotTask::IDLE) return FunctionResult::SUCCESS;

  if (!joint_measured_position_value || !joint_measured_velocity_value) return fail(op, "no measured joint state");
  const Eigen::Index n = joint_pd_control_target.size();
  // Gains, limits and the measured state must all have the target's length n.
  for (const Eigen::VectorXd* v : {&joint_pd_control_kp, &joint_pd_control_kd, &joint_pd_control_min,
                                   &joint_pd_control_max, &*joint_measured_position_value,
                                   &*joint_measured_velocity_value}) {
    if (v->size() != n) return fail(op, "targets, gains, limits and measured joint state differ in length");
  }
  // PD law per joint, then clamped to [min, max]. Example: kp 20, target 0.5, position 0.4, kd 1
  // and velocity 0.3 give 2.0 - 0.3 = 1.7, which is clipped to 1.5 when max is 1.5.
  Eigen::VectorXd output = joint_pd_control_kp.cwiseProduct(joint_pd_control_target - *joint_measured_position_value) +
                           joint_pd_control_kd.cwiseProduct(-*joint_measured_velocity_value);
  for (Eigen::Index i = 0; i < n; ++i) {
    double x = output[i];
    if (x < joint_pd_control_min[i]) x = joint_pd_control_min[i];
    if (x > joint_pd_control_max[i]) x = joint_pd_control_max[i];
    output[i] = x;
  }
  joint_pd_control_output = std::move(output);

  // Each joint follows the model's two flag lists: torque control sends the clamped PD output and
  // position control sends the raw target. A joint with both flags set gets both commands, in that
  // order.
  for (int i = 0; i < num_of_joints; ++i) {
    const std::string joint = "joint " + std::to_string(i);
    if (static_cast<std::size_t>(i) >= joints.size() || joints[i] == nullptr) return fail(op, joint + " has no motor");
    if (!task_algorithm_model) return fail(op, "no task_algorithm_model");
    const auto& model = *task_algorithm_model;
    if (model.flag_joint_pd_torque_control.size() <= static_cast<std::size_t>(i)) {
      return fail(op, "flag_joint_pd_torque_control has no entry for " + joint);
    }
    if (FlagState::SET == model.flag_joint_pd_torque_control[i]) {
      if (i >= n) return fail(op, "joint_pd_control_output has no entry for " + joint);
      joints[i]->setTorque(joint_pd_control_output[i]);
    }
    if (model.flag_joint_position_control.size() <= static_cast<std::size_t>(i)) {
      return fail(op, "flag_joint_position_control has no entry for " + joint);
    }
    if (FlagState::SET == model.flag_joint_position_control[i]) {
      if (i >= n) return fail(op, "joint_pd_control_target has no entry for " + joint);
      // A joint that reset_robot set to zero velocity gets its maximum velocity back once and then
      // leaves the list, so later position commands are not held at zero speed.
      auto zeroed = std::find(velocity_zeroed_joints_.begin(), velocity_zeroed_joints_.end(), joints[i]);
      if (zeroed != velocity_zeroed_joints_.end()) {
        joints[i]->setVelocity(joints[i]->getMaxVelocity());
        velocity_zeroed_joints_.erase(zeroed);
      }
      joints[i]->setPosition(joint_pd_control_target[i]);
    }
  }
  return FunctionResult::SUCCESS;
}

// ---- recording ------------------------------------------------------------------------------

namespace {

using RecordBuffer = std::vector<Eigen::VectorXd> WebotsRobot::*;
// Pairs a record buffer, as a member pointer, with the CSV file it is saved to;
// control_loop_record_save walks all fourteen pairs.
struct RecordFile {
  RecordBuffer buffer;
  const char* file_name;
};
constexpr std::array<RecordFile, 14> kRecordFiles{{
    {&WebotsRobot::record_joint_position_buffer, "record_dof_pos.csv"},
    {&WebotsRobot::record_joint_velocity_buffer, "record_dof_vel.csv"},
    {&WebotsRobot::record_joint_torque_buffer, "record_dof_tor.csv"},
    {&WebotsRobot::record_base_x_vel_buffer, "record_base_x_vel.csv"},
    {&WebotsRobot::record_base_y_vel_buffer, "record_base_y_vel.csv"},
    {&WebotsRobot::record_base_z_vel_buffer, "record_base_z_vel.csv"},
    {&WebotsRobot::record_base_roll_vel_buffer, "record_base_roll_vel.csv"},
    {&WebotsRobot::record_base_pitch_vel_buffer, "record_base_pitch_vel.csv"},
    {&WebotsRobot::record_base_yaw_vel_buffer, "record_base_yaw_vel.csv"},
    {&WebotsRobot::record_base_z_buffer, "record_base_z.csv"},
    {&WebotsRobot::record_base_quat_x_buffer, "record_base_quat_x.csv"},
    {&WebotsRobot::record_base_quat_y_buffer, "record_base_quat_y.csv"},
    {&WebotsRobot::record_base_quat_z_buffer, "record_base_quat_z.csv"},
    {&WebotsRobot::record_base_quat_w_buffer, "record_base_quat_w.csv"},
}};

// One value as printf's %.18e writes it, with "nan" for every not-a-number.
char* write_value(char* out, char* end, double value) {
  // A not-a-number value is written as the three letters nan, with no sign.
  if (std::isnan(value)) return std::copy_n("nan", 3, out);
  // Scientific notation with 18 digits after the point, as with %.18e; the longest result has 26
  // characters, such as -1.234567890123456789e+308.
  return std::to_chars(out, end, value, std::chars_format::scientific, 18).ptr;
}

}  // namespace

FunctionResult WebotsRobot::control_loop_record() {
  // Recording runs only while flag_record is SET, and the tick counts every such step.
  if (flag_record != FlagState::SET) return FunctionResult::SUCCESS;
  ++record_tick;
  // Skips the first record_start steps, then stacks one row per step and saves once record_tick +
  // record_start reaches record_length. Example: with start 100 and length 1000, ticks 101 to 900
  // are stacked as samples 1 to 800; then the file is saved and the flag cleared, so recording
  // happens once.
  if (record_tick <= record_start) return FunctionResult::SUCCESS;
  if (control_loop_record_stack() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  if (record_tick + record_start < record_length) return FunctionResult::SUCCESS;
  if (control_loop_record_save() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  std::cout << "Info: record saved." << std::endl;
  flag_record = FlagState::CLEAR;
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_record_stack() {
  constexpr const char* op = "control_loop_record_stack";
  // The first column of every row is the step number counted from the end of the skipped start.
  const double sample = static_cast<double>(record_tick) - static_cast<double>(record_start);
  std::vector<double> row;
  auto start_row = [&] {
    row.clear();
    row.push_back(sample);
  };

  // Joint position rows hold the sample, the rounded measured positions and then the rounded
  // targets sent to the simulator; torque rows likewise hold measured torque and then the PD
  // output.
  start_row();
  if (!joint_measured_position_value) return fail(op, "joint_measured_position_value has no value");
  if (!joint_pd_control_target_to_sim) return fail(op, "joint_pd_control_target_to_sim has no value");
  append_rounded(row, *joint_measured_position_value);
  append_rounded(row, *joint_pd_control_target_to_sim);
  record_joint_position_buffer.push_back(as_vector(row));

  start_row();
  if (!joint_measured_velocity_value) return fail(op, "joint_measured_velocity_value has no value");
  append_rounded(row, *joint_measured_velocity_value);
  record_joint_velocity_buffer.push_back(as_vector(row));

  start_row();
  if (!joint_measured_torque_value) return fail(op, "joint_measured_torque_value has no value");
  append_rounded(row, *joint_measured_torque_value);
  append_rounded(row, joint_pd_control_output);
  record_joint_torque_buffer.push_back(as_vector(row));

  // Component files hold two columns, the sample and one component. A missing field prints a
  // failure and stops the chain, while buffers filled earlier in this step keep their row.
  auto stack_component = [&](std::vector<Eigen::VectorXd>& buffer, const auto& field, int component,
                             const char* name) -> bool {
    if (!field) {
      fail(op, std::string(name) + " has no value");
      return false;
    }
    buffer.push_back(Eigen::Vector2d(sample, (*field)[component]));
    return true;
  };
  if (!stack_component(record_base_x_vel_buffer, base_measured_xyz_vel_to_self, 0, "base_measured_xyz_vel_to_self") ||
      !stack_component(record_base_y_vel_buffer, base_measured_xyz_vel_to_self, 1, "base_measured_xyz_vel_to_self") ||
      !stack_component(record_base_z_vel_buffer, base_measured_xyz_vel_to_self, 2, "base_measured_xyz_vel_to_self") ||
      !stack_component(record_base_roll_vel_buffer, base_measured_rpy_vel_to_self, 0, "base_measured_rpy_vel_to_self") ||
      !stack_component(record_base_pitch_vel_buffer, base_measured_rpy_vel_to_self, 1, "base_measured_rpy_vel_to_self") ||
      !stack_component(record_base_yaw_vel_buffer, base_measured_rpy_vel_to_self, 2, "base_measured_rpy_vel_to_self") ||
      !stack_component(record_base_z_buffer, base_measured_xyz_to_world, 2, "base_measured_xyz_to_world") ||
      !stack_component(record_base_quat_x_buffer, base_measured_quat_to_world, 0, "base_measured_quat_to_world") ||
      !stack_component(record_base_quat_y_buffer, base_measured_quat_to_world, 1, "base_measured_quat_to_world") ||
      !stack_component(record_base_quat_z_buffer, base_measured_quat_to_world, 2, "base_measured_quat_to_world") ||
      !stack_component(record_base_quat_w_buffer, base_measured_quat_to_world, 3, "base_measured_quat_to_world")) {
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

FunctionResult WebotsRobot::control_loop_record_save() {
  std::string text;
  // Each buffer goes to its own file in the working directory and replaces any earlier file of
  // that name.
  for (const auto& file : kRecordFiles) {
    const auto& rows = this->*file.buffer;
    text.clear();
    std::size_t values = 0;
    for (const auto& row : rows) values += static_cast<std::size_t>(row.size());
    // Sized for the worst case: 32 bytes per value covers a 26-character number plus its comma,
    // with one newline per row and one spare byte; the string is then shrunk to what was written.
    text.resize(values * 32 + rows.size() + 1);
    char* out = text.data();
    char* const end = text.data() + text.size();
    for (const auto& row : rows) {
      for (Eigen::Index i = 0; i < row.size(); ++i) {
        if (i > 0) *out++ = ',';
        out = write_value(out, end, row[i]);
      }
      *out++ = '\n';
    }
    text.resize(static_cast<std::size_t>(out - text.data()));

    std::FILE* stream = std::fopen(file.file_name, "wb");
    if (stream == nullptr) {
      return fail("control_loop_record_save", std::string("cannot write ") + file.file_name + ": " + std::strerror(errno));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // errno is saved before fclose, which may change it. A write failure reports the write's
    // error; otherwise the message gives fclose's error.
    const int write_errno = errno;
    // A failure returns at once, and files written before it stay on disk.
    if (std::fclose(stream) != 0 || !written) {
      return fail("control_loop_record_save",
                  std::string("cannot write ") + file.file_name + ": " + std::strerror(written ? errno : write_errno));
    }
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
