// The robot's exchange with the blackboard: requests in (task, calibration, identity), state
// out (control period, device measurements, safety flags, task status).
//
// A request is taken in one section transaction (flag tested, value read, flag cleared),
// so a request that a channel raises meanwhile is neither lost nor taken twice. The robot's
// own fields are read and written under the robot's lock, which the communication runner
// holds.
#include <fmt/format.h>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/robot/zq_robot_base.hpp"
#include "tarvic_core/robot/zq_robot_base_devices.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

using robot_devices::counted;
using robot_devices::entry;

namespace {

// Absent counts as on, as the programs read it when they start the channels: a request that
// a channel acknowledged must reach the robot.
bool comm_enabled() { return json_switch_on_by_default(config_section("comm"), "enable"); }

// Turns a flag into the JSON value of its enumerator, which is the form the blackboard flag fields
// hold.
Json flag_json(FlagState flag) { return enum_value(flag); }

// A task key goes out as its numeric value. No key goes out as JSON null, so the other side can
// tell "no task" apart from a key whose value is 0.
Json key_json(const std::optional<TaskKey>& key) { return key ? Json(key->value()) : Json(nullptr); }

// Copies a fixed-size measurement array into a JSON array of the same length and order. The IMU
// step uses it for its 4-value and 3-value segments.
template <std::size_t N>
Json array_json(const std::array<double, N>& values) {
  return Json::array_t(values.begin(), values.end());
}

}  // namespace

// The communication step. Requests are taken in before state goes out, so a task command taken in
// this pass already shows in robot_task_command, which the task writer publishes in the same pass.
// The sub-steps' results are ignored, and this step returns SUCCESS in every case.
FunctionResult RobotBase::control_loop_update_communication() {
  auto guard = lock();
  // Over-load is cleared and torque protection mirrors end-effector kinetic protection on each
  // pass. Both must happen before the robot writer publishes these flags.
  flag_over_load = FlagState::CLEAR;
  flag_torque_protection = flag_end_effector_kinetic_protection;
  // Each block reads the comm enable switch at its own point. When comm is disabled, neither
  // requests nor state cross the blackboard.
  if (comm_enabled()) {
    control_loop_update_communication_from_corvel_robot();
    control_loop_update_communication_from_corvel_task();
  }
  if (comm_enabled()) {
    control_loop_update_communication_to_corvel_app();
    control_loop_update_communication_to_corvel_sensor();
    control_loop_update_communication_to_corvel_actuator();
    control_loop_update_communication_to_corvel_robot();
    control_loop_update_communication_to_corvel_task();
  }
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_from_corvel_robot() {
  auto guard = lock();
  // A calibration request raised through the emergency-stop button flag becomes the
  // sensor-calibration task command. The flag is cleared as it is taken, so one request gives one
  // command.
  if (CorvelInterface::instance().corvel_robot.take_flag(CorvelRobot::flag_calibrate_emergent_stop_button)) {
    set_task_command(TaskMenuRobotBase::TASK_SENSOR_CALIBRATION);
  }
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_from_corvel_task() {
  auto guard = lock();
  // Taking the request: the update flag CLEAR, then the reset flag SET, which lets the
  // exchange between the processes drop the request on the other side too. work_mode is
  // read once, with the flag, so the lookup and the log line see one value.
  const std::optional<Json> work_mode =
      CorvelInterface::instance().corvel_task.transact([](CorvelTask::View& view) -> std::optional<Json> {
        if (view.get_flag(CorvelTask::flag_work_mode_update) != FlagState::SET) return std::nullopt;
        Json value = view.get(CorvelTask::work_mode);
        view.set_flag(CorvelTask::flag_work_mode_update, FlagState::CLEAR);
        view.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
        return value;
      });
  // No pending work_mode request: nothing to do.
  if (!work_mode) return FunctionResult::SUCCESS;

  // The request has already been consumed, so a non-integer work_mode is logged and dropped, not
  // retried on the next pass.
  const std::optional<long long> value = corvel_int_of(*work_mode);
  if (!value) {
    Logger::instance().print_warning(fmt::format(
        "Task work_mode {} is not an integer! Not set to the robot task_command!", py_repr(*work_mode)));
    return FunctionResult::SUCCESS;
  }
  // Linear search of the registered tasks by key value. For example, work_mode 5 with no task
  // keyed 5 logs "Task 5 (0x00000005) not found!" and leaves task_command as it was.
  for (const auto& [key, task] : tasks()) {
    if (key.value() == *value) {
      set_task_command(key);
      return FunctionResult::SUCCESS;
    }
  }
  Logger::instance().print_warning(
      fmt::format("Task {} (0x{:08X}) not found! Not set to the robot task_command!", *value, *value));
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_to_corvel_app() {
  auto guard = lock();
  CorvelAPP& app = CorvelInterface::instance().corvel_app;
  // The control period is written on every pass, outside any transaction, whether or not a request
  // is pending.
  app.set(CorvelAPP::control_period, control_period);

  struct SerialNumbers {
    Json first;
    Json second;
  };
  // The update flag is cleared and both serial numbers are read in one transaction, so the pair
  // always comes from the same request.
  const auto serial_numbers = app.transact([](CorvelAPP::View& view) -> std::optional<SerialNumbers> {
    if (view.get_flag(CorvelAPP::flag_robot_serial_number_update) != FlagState::SET) return std::nullopt;
    view.set_flag(CorvelAPP::flag_robot_serial_number_update, FlagState::CLEAR);
    return SerialNumbers{view.get(CorvelAPP::robot_serial_number_1), view.get(CorvelAPP::robot_serial_number_2)};
  });
  if (serial_numbers) {
    // Each number is applied on its own. A non-integer keeps the field's old value and logs it,
    // while the other number is still stored.
    auto take = [](const Json& value, long long& field, std::string_view name) {
      if (const auto number = corvel_int_of(value)) {
        field = *number;
      } else {
        Logger::instance().print_warning(
            fmt::format("{} {} is not an integer! The robot keeps {}.", name, py_repr(value), field));
      }
    };
    take(serial_numbers->first, robot_serial_number_1, "robot_serial_number_1");
    take(serial_numbers->second, robot_serial_number_2, "robot_serial_number_2");
  }

  const auto mechanism_type = app.transact([](CorvelAPP::View& view) -> std::optional<Json> {
    if (view.get_flag(CorvelAPP::flag_robot_mechanism_type_update) != FlagState::SET) return std::nullopt;
    view.set_flag(CorvelAPP::flag_robot_mechanism_type_update, FlagState::CLEAR);
    return view.get(CorvelAPP::robot_mechanism_type);
  });
  // Any JSON value is accepted here; py_str turns it into the robot's mechanism type string.
  if (mechanism_type) robot_mechanism_type = py_str(*mechanism_type);

  // Requests that carry nothing to the robot: taken and dropped.
  app.take_flag(CorvelAPP::flag_robot_last_byte_ip_and_port);
  app.take_flag(CorvelAPP::flag_robot_sensor_can_asu_calibrate);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_to_corvel_sensor() {
  auto guard = lock();
  CorvelInterface::instance().corvel_robot.transact([this](CorvelRobot::View& view) {
    // IMU i owns elements [4i, 4i+4) of the quaternion list and [3i, 3i+3) of the angle and
    // angular-velocity lists. For example, IMU 2 writes quaternion elements 8 to 11 and angle
    // elements 6 to 8. An empty entry leaves its segments unchanged.
    for (std::size_t i = 0; i < counted(number_of_sensor_usb_imu); ++i) {
      const SensorUSBIMU* imu = entry(sensor_usb_imus, i);
      if (imu == nullptr) continue;
      view.replace_range(CorvelRobot::sensor_usb_imus_quat_value, 4 * i, 4 * i + 4, array_json(imu->measured_quat));
      view.replace_range(CorvelRobot::sensor_usb_imus_euler_angle_value, 3 * i, 3 * i + 3,
                         array_json(imu->measured_angle));
      view.replace_range(CorvelRobot::sensor_usb_imus_angular_velocity_value, 3 * i, 3 * i + 3,
                         array_json(imu->measured_angular_velocity));
    }
  });
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_to_corvel_actuator() {
  auto guard = lock();
  // An entry that a field does not have is not written (set_element leaves the list as it is).
  CorvelInterface::instance().corvel_robot.transact([this](CorvelRobot::View& view) {
    // All actuators are written in one transaction, so a reader never sees a mix of two cycles.
    // Index i on the blackboard is index i of actuators.
    for (std::size_t i = 0; i < counted(number_of_actuator); ++i) {
      const ActuatorMotor* actuator = entry(actuators, i);
      if (actuator == nullptr) continue;
      view.set_element(CorvelRobot::actuator_current, i, actuator->measured_current);
      view.set_element(CorvelRobot::actuator_kinetic, i, actuator->measured_kinetic);
      view.set_element(CorvelRobot::actuator_velocity, i, actuator->measured_velocity);
      view.set_element(CorvelRobot::actuator_position, i, actuator->measured_position);
    }
  });
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_to_corvel_robot() {
  auto guard = lock();
  CorvelInterface::instance().corvel_robot.transact([this](CorvelRobot::View& view) {
    // The safety flags and the joint measurements and limits go out together in one transaction.
    view.set(CorvelRobot::flag_calibration, flag_json(flag_calibration));
    view.set(CorvelRobot::flag_emergent_stop, flag_json(flag_emergent_stop));
    view.set(CorvelRobot::flag_servo_on, flag_json(flag_servo_on));
    view.set(CorvelRobot::flag_fault, flag_json(flag_fault));
    view.set(CorvelRobot::flag_pinched, flag_json(flag_pinched));
    view.set(CorvelRobot::flag_over_load, flag_json(flag_over_load));
    view.set(CorvelRobot::flag_torque_protection, flag_json(flag_torque_protection));
    for (std::size_t i = 0; i < counted(number_of_joint); ++i) {
      const JointBase* joint = entry(joints, i);
      if (joint == nullptr) continue;
      view.set_element(CorvelRobot::joint_kinetic, i, joint->measured_kinetic);
      view.set_element(CorvelRobot::joint_velocity, i, joint->measured_velocity);
      view.set_element(CorvelRobot::joint_position, i, joint->measured_position);
      view.set_element(CorvelRobot::joint_acceleration, i, joint->measured_acceleration);
      view.set_element(CorvelRobot::joint_position_limit_min, i, joint->min_position);
      view.set_element(CorvelRobot::joint_position_limit_max, i, joint->max_position);
    }
    // The robot base publishes no end-effector measurements: every field of each counted end
    // effector is written as 0.
    for (std::size_t i = 0; i < counted(number_of_end_effector); ++i) {
      for (auto field : {CorvelRobot::end_effector_pose, CorvelRobot::end_effector_position,
                         CorvelRobot::end_effector_velocity, CorvelRobot::end_effector_acceleration,
                         CorvelRobot::end_effector_kinetic}) {
        view.set_element(field, i, 0);
      }
    }
  });
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_communication_to_corvel_task() {
  auto guard = lock();
  // Task status is read under the robot's lock before the blackboard transaction starts.
  // robot_task_state carries the executing task, and robot_task_command carries the commanded one.
  const Json in_process = flag_json(flag_task_in_process);
  const Json command = key_json(task_command);
  const Json state = key_json(task_execute);
  CorvelInterface::instance().corvel_task.transact([&](CorvelTask::View& view) {
    view.set(CorvelTask::flag_task_in_process, in_process);
    view.set(CorvelTask::robot_task_command, command);
    view.set(CorvelTask::robot_task_state, state);
  });
  return FunctionResult::SUCCESS;
}

// Does nothing in the robot base. A robot class overrides it to push its state beyond the
// blackboard writes above.
FunctionResult RobotBase::control_loop_publish_communication() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
