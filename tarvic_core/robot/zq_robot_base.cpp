/*
 * Builds the base robot from the configuration, brings its devices up through the start-up steps,
 * and runs the per-cycle stages of the control loop. Each public start-up step wraps an underscore
 * hook in banner logging. The steps run in the order init, check, subscribe, prepare, ready_state,
 * output_interface, and init must come before check because check reads the devices that init
 * brought up. The control-loop stages run named step lists that are built on first use, and each
 * list stops at its first failing step. Every method that touches shared state takes the one
 * recursive mutex through lock(), so stages that call each other can lock again.
 */
#include "tarvic_core/robot/zq_robot_base.hpp"

#include <fmt/format.h>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_control_system_period.hpp"
#include "tarvic_core/predefine/zq_robot_name.hpp"
#include "tarvic_core/predefine/zq_robot_type.hpp"
#include "tarvic_core/robot/zq_robot_base_devices.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

#ifndef TARVIC_CORE_VERSION
// Fallback version text, used when the build does not define the version.
#define TARVIC_CORE_VERSION "0.0.0"
#endif

namespace tarvic_core {

using robot_devices::counted;
using robot_devices::entry;
using robot_devices::for_each_counted;
using robot_devices::for_each_present;

namespace {

// Framing line printed before and after each start-up step and the info log.
constexpr std::string_view kBanner = "#################################";

FlagState flag_of(bool on) { return on ? FlagState::SET : FlagState::CLEAR; }

// Only the boolean false itself says that no devices are connected; a missing key counts
// as connected.
bool devices_connected() {
  // json_find gives null when the key is missing, which counts as connected.
  const Json* value = json_find(gl_config().parameters, "device_connected");
  // Only an actual JSON false disconnects; a value of 0 or the string "false" fails is_boolean and
  // still counts as connected.
  return !(value != nullptr && value->is_boolean() && !value->get<bool>());
}

// length copies of element: zeros(3, 0.0) is [0.0, 0.0, 0.0], and with a row as element it builds
// a list of rows.
Json zeros(std::size_t length, const Json& element) { return Json::array_t(length, element); }

// The options of an actuator's comm and subscribe at start-up: switch on.
LifecycleOptions enabled() {
  // Only enable is set; every other option keeps its default.
  LifecycleOptions options;
  options.enable = true;
  return options;
}

}  // namespace

RobotBase::RobotBase() {
  flag_task_command_update = FlagState::CLEAR;
  flag_task_in_process = FlagState::CLEAR;

  robot_name = std::string(RobotName::BASE);
  robot_type = RobotType::BASE;
  tarvic_core_version = TARVIC_CORE_VERSION;
  // Placeholder until the robot section of the configuration is read further down.
  control_period = 0.0;
  HardwareInterface::instance();  // the platform is chosen (and the choice logged) by now

  // The task menu starts idle everywhere, with the selection cursor at index 0 and stepping
  // forward (direction 1).
  task_command = TaskMenuRobotBase::TASK_IDLE;
  task_state = TaskMenuRobotBase::TASK_IDLE;
  task_select = TaskMenuRobotBase::TASK_IDLE;
  task_select_index = 0;
  task_select_direction = 1;

  // By class: the built-in tasks are registered whatever a robot class defines.
  RobotBase::_init_task();

  deploy_mode = DeployMode::DEFAULT;

  // Recording is on only when enable is true; max_length defaults to 1e10 and the buffer starts as
  // an empty object.
  const Json& record = config_section("record");
  flag_record = flag_of(json_is_true(json_find(record, "enable")));
  record_max_length = json_number_or(record, "max_length", 1e10);
  record_buffer = Json::object();

  // Overrides the 0.0 set above with the configured period, or the system default when the key is
  // missing.
  control_period =
      json_number_or(config_section("robot"), "control_period", ControlSystemPeriod::DEFAULT_CTRL_PERIOD);

  // A missing or non-true key leaves CAN or Ethernet communication CLEAR.
  const Json& hardware_section = config_section("hardware");
  flag_use_can_communication = flag_of(json_is_true(json_find(hardware_section, "use_can")));
  flag_use_ethernet_communication = flag_of(json_is_true(json_find(hardware_section, "use_ethernet")));
}

RobotBase::~RobotBase() = default;

// The lock is recursive, so a method holding it can call another that locks again, as
// control_loop_update_state does with its three parts; the lock is released when the returned
// guard goes out of scope.
std::unique_lock<std::recursive_mutex> RobotBase::lock() const { return std::unique_lock(mutex_); }

// ---------------------------------------------------------------------------------------------
// Info log

FunctionResult RobotBase::log_info() {
  auto guard = lock();
  Logger& logger = Logger::instance();
  logger.print_info(kBanner);
  logger.print_info("Robot info: ");
  // A list whose count is zero or negative prints nothing, not even its header; otherwise the
  // header is printed once and then each device id at debug level.
  auto log_ids = [&logger](const auto& list, int count, std::string_view header) {
    if (count <= 0) return;
    logger.print_debug(header);
    for_each_counted(list, count, [&logger](const auto& device, std::size_t) { logger.print_debug(device.id); });
  };
  log_ids(sensor_io_ious, number_of_sensor_io_iou, "zq_robot_base sensor_io_iou id: ");
  log_ids(sensor_usb_asus, number_of_sensor_usb_asu, "zq_robot_base sensor_usb_asu id: ");
  log_ids(sensor_usb_imus, number_of_sensor_usb_imu, "zq_robot_base sensor_usb_imu id: ");
  log_ids(sensor_zq_mvj, number_of_sensor_zq_mvj, "zq_robot_base sensor_zq_mvj id: ");
  log_ids(ioboard_typeas, number_of_ioboard_typea, "zq_robot_base ioboard_typea id: ");
  log_ids(actuators, number_of_actuator, "zq_robot_base actuator id: ");
  return FunctionResult::SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Start-up steps

FunctionResult RobotBase::startup_step(std::string_view start_text, FunctionResult (RobotBase::*hook)(),
                                       std::string_view success_text) {
  // The lock is held for the whole hook, and the hook's result is handed back unchanged.
  auto guard = lock();
  Logger& logger = Logger::instance();
  logger.print_info(kBanner);
  logger.print_info(start_text);
  const FunctionResult result = (this->*hook)();
  logger.print_success(success_text);
  logger.print_info(kBanner);
  return result;
}

// Each public step is the same wrapper around its own hook with its own messages.
FunctionResult RobotBase::init() { return startup_step("Robot initialize...", &RobotBase::_init, "Robot initialize OK!"); }
FunctionResult RobotBase::check() { return startup_step("Self-check...", &RobotBase::_check, "Self-check OK!"); }
FunctionResult RobotBase::subscribe() {
  return startup_step("Peripheral subscribe...", &RobotBase::_subscribe, "Peripheral subscribe OK!");
}
FunctionResult RobotBase::prepare() { return startup_step("Prepare...", &RobotBase::_prepare, "Prepare OK!"); }
FunctionResult RobotBase::ready_state() {
  return startup_step("Ready state...", &RobotBase::_ready_state, "Ready state OK!");
}
FunctionResult RobotBase::output_interface() {
  return startup_step("Output interface...", &RobotBase::_output_interface, "Output interface OK!");
}

FunctionResult RobotBase::_init() {
  auto guard = lock();
  // Each list: every device is initialised before the first one is asked to communicate.
  auto init_sensors = [](const auto& list, int count) {
    for_each_counted(list, count, [](SensorBase& sensor, std::size_t) { sensor.init(); });
    for_each_counted(list, count, [](SensorBase& sensor, std::size_t) { sensor.comm(); });
  };
  init_sensors(sensor_io_ious, number_of_sensor_io_iou);
  init_sensors(sensor_usb_imus, number_of_sensor_usb_imu);
  // The smart encoders register with the platform in init and comm; the self-check that
  // follows reads them, so they are brought up here with the other sensors.
  init_sensors(sensor_zq_mvj, number_of_sensor_zq_mvj);
  // IO boards and actuators follow the same two-pass order as the sensors; only the actuators'
  // comm gets the enabling options, and every other call gets default options.
  for_each_counted(ioboard_typeas, number_of_ioboard_typea, [](ActuatorBase& board, std::size_t) { board.init({}); });
  for_each_counted(ioboard_typeas, number_of_ioboard_typea, [](ActuatorBase& board, std::size_t) { board.comm({}); });
  for_each_counted(actuators, number_of_actuator, [](ActuatorBase& actuator, std::size_t) { actuator.init({}); });
  for_each_counted(actuators, number_of_actuator,
                   [](ActuatorBase& actuator, std::size_t) { actuator.comm(enabled()); });

  const std::size_t io = counted(number_of_sensor_io_iou);
  const std::size_t can_asu = counted(number_of_sensor_can_asu);
  const std::size_t can_odu = counted(number_of_sensor_can_odu);
  const std::size_t actuator = counted(number_of_actuator);
  const std::size_t usb_imu = counted(number_of_sensor_usb_imu);
  const std::size_t joint = counted(number_of_joint);
  const std::size_t end_effector = counted(number_of_end_effector);
  // Shared initial elements: a zero, the numeric value of SET, and a row of six zeros for each
  // end-effector field.
  const Json zero = 0.0;
  const Json set = enum_value(FlagState::SET);
  const Json row = zeros(6, zero);

  // One transaction: a reader sees the section sized for this robot as a whole.
  CorvelInterface::instance().corvel_robot.transact([&](CorvelRobot::View& view) {
    // Every array is sized from this robot's counts, so a count of zero leaves an empty array.
    view.set(CorvelRobot::ioboard_set_value, zeros(io, zero));
    view.set(CorvelRobot::ioboard_get_value, zeros(io, zero));
    view.set(CorvelRobot::io_iou_input_value, zeros(io, zero));
    view.set(CorvelRobot::flag_sensor_can_asu_installed, zeros(can_asu, zero));
    view.set(CorvelRobot::flag_sensor_can_asu_accessible, zeros(can_asu, zero));
    view.set(CorvelRobot::force_sensor_raw_value, zeros(can_asu, zero));
    view.set(CorvelRobot::force_sensor_value, zeros(can_asu, zero));
    view.set(CorvelRobot::force_sensor_software_version, zeros(can_asu, zero));
    view.set(CorvelRobot::flag_sensor_can_odu_installed, zeros(can_odu, zero));
    view.set(CorvelRobot::flag_sensor_can_odu_accessible, zeros(can_odu, zero));
    // Driver flags start SET for every actuator, unlike the other flags, which start at zero.
    view.set(CorvelRobot::flag_driver_installed, zeros(actuator, set));
    view.set(CorvelRobot::flag_driver_accessible, zeros(actuator, set));
    // Three entries per USB IMU: two IMUs give arrays of six.
    view.set(CorvelRobot::sensor_usb_imus_euler_angle_value, zeros(3 * usb_imu, zero));
    view.set(CorvelRobot::sensor_usb_imus_angular_velocity_value, zeros(3 * usb_imu, zero));
    for (auto field : {CorvelRobot::actuator_position, CorvelRobot::actuator_velocity,
                       CorvelRobot::actuator_acceleration, CorvelRobot::actuator_current,
                       CorvelRobot::actuator_kinetic}) {
      view.set(field, zeros(actuator, zero));
    }
    for (auto field : {CorvelRobot::joint_position, CorvelRobot::joint_velocity, CorvelRobot::joint_acceleration,
                       CorvelRobot::joint_deceleration, CorvelRobot::joint_kinetic,
                       CorvelRobot::joint_position_limit_min, CorvelRobot::joint_position_limit_max}) {
      view.set(field, zeros(joint, zero));
    }
    for (auto field : {CorvelRobot::end_effector_pose, CorvelRobot::end_effector_position,
                       CorvelRobot::end_effector_velocity, CorvelRobot::end_effector_acceleration,
                       CorvelRobot::end_effector_kinetic}) {
      // One six-element row per end effector.
      view.set(field, zeros(end_effector, row));
    }
  });
  return FunctionResult::SUCCESS;
}

namespace {

// Overloads choose the check call by device type; actuators are checked with default options.
FunctionResult check_device(SensorBase& sensor) { return sensor.check(); }
FunctionResult check_device(ActuatorBase& actuator) { return actuator.check({}); }

// The self-check of one list: each present device gets up to `attempts` checks, back to
// back, while it answers FAIL or TIMEOUT (a device that does not answer has not passed).
// A device that never passes ends the process.
template <class Device>
void self_check_list(const RobotDeviceList<Device>& list, int count, std::string_view list_name,
                     std::string_view device_text, int attempts) {
  Logger& logger = Logger::instance();
  // Every counted slot is visited; an empty slot is only warned about and does not fail the check.
  for (std::size_t i = 0; i < counted(count); ++i) {
    Device* device = entry(list, i);
    if (device == nullptr) {
      logger.print_warning(fmt::format("check {} [{}] is None.", list_name, i));
      continue;
    }
    logger.print_debug(fmt::format("{}{}", device_text, device->id));
    // Any answer other than FAIL or TIMEOUT passes. With attempts = 3, two failures retry and a
    // third calls process_exit; with attempts at 1 or less, the first failure does.
    for (int attempt = 1;; ++attempt) {
      const FunctionResult result = check_device(*device);
      if (result != FunctionResult::FAIL && result != FunctionResult::TIMEOUT) break;
      if (attempt >= attempts) {
        logger.print_error("Self-check fail! Please check all sensors and actuators are connected correctly!");
        process_exit(enum_value(FunctionResult::FAIL));
      }
    }
  }
}

}  // namespace

FunctionResult RobotBase::_check() {
  // With no devices connected, the whole self-check is skipped and reported as SUCCESS, before the
  // lock is even taken.
  if (!devices_connected()) return FunctionResult::SUCCESS;
  auto guard = lock();
  // Lists are checked in this order: IO sensors, USB IMUs, smart encoders, IO boards, then
  // actuators.
  self_check_list(sensor_io_ious, number_of_sensor_io_iou, "sensor_io_ious", "check sensor_io_iou ",
                  SELF_CHECK_ATTEMPTS);
  self_check_list(sensor_usb_imus, number_of_sensor_usb_imu, "sensor_usb_imus", "check sensor_usb_imu ",
                  SELF_CHECK_ATTEMPTS);
  self_check_list(sensor_zq_mvj, number_of_sensor_zq_mvj, "sensor_zq_mvj", "check sensor_zq_mvj ",
                  SELF_CHECK_ATTEMPTS);
  self_check_list(ioboard_typeas, number_of_ioboard_typea, "ioboard_typeas", "check ioboard_typeas ",
                  SELF_CHECK_ATTEMPTS);
  self_check_list(actuators, number_of_actuator, "actuators", "check actuator ", SELF_CHECK_ATTEMPTS);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::_subscribe() {
  // As in the check, no subscription happens when devices are not connected.
  if (!devices_connected()) return FunctionResult::SUCCESS;
  auto guard = lock();
  for_each_counted(actuators, number_of_actuator,
                   [](ActuatorBase& actuator, std::size_t) { actuator.subscribe(enabled()); });
  return FunctionResult::SUCCESS;
}

// Does nothing and succeeds.
FunctionResult RobotBase::_prepare() { return FunctionResult::SUCCESS; }

FunctionResult RobotBase::_ready_state() {
  auto guard = lock();
  // Leaves the task command idle when start-up ends.
  set_task_command(TaskMenuRobotBase::TASK_IDLE);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::_output_interface() { return FunctionResult::SUCCESS; }

// ---------------------------------------------------------------------------------------------
// Actuator signal broadcasts

FunctionResult RobotBase::send_sync_signal() { return FunctionResult::SUCCESS; }

namespace {

// Applies fn to each present actuator under the robot's lock and always reports SUCCESS.
template <class Fn>
FunctionResult broadcast(RobotBase& robot, Fn&& fn) {
  auto guard = robot.lock();
  for_each_present(robot.actuators, fn);
  return FunctionResult::SUCCESS;
}

}  // namespace

FunctionResult RobotBase::send_clear_fault_signal() {
  return broadcast(*this, [](ActuatorMotor& actuator) { actuator.set_clear_fault(); });
}
FunctionResult RobotBase::send_servo_on_signal() {
  return broadcast(*this, [](ActuatorMotor& actuator) { actuator.set_servo_on(); });
}
FunctionResult RobotBase::send_servo_off_signal() {
  return broadcast(*this, [](ActuatorMotor& actuator) { actuator.set_servo_off(); });
}
FunctionResult RobotBase::update_receive_data() {
  return broadcast(*this, [](ActuatorMotor& actuator) { actuator.update_receive_data(); });
}
FunctionResult RobotBase::update_send_data() {
  return broadcast(*this, [](ActuatorMotor& actuator) { actuator.update_send_data(); });
}

// ---------------------------------------------------------------------------------------------
// Control-loop interface

FunctionResult RobotBase::control_loop_intf_set_control_period(double period) {
  // The period is stored as given, with no range check.
  auto guard = lock();
  control_period = period;
  return FunctionResult::SUCCESS;
}

// Each stage list pairs a member function with the name logged on failure, and its order is the
// run order within that stage. Calling this again rebuilds the same lists.
FunctionResult RobotBase::control_loop_intf_set_steps() {
  auto guard = lock();
  init_steps = {
      {&RobotBase::init, "init"},
      {&RobotBase::check, "check"},
      {&RobotBase::subscribe, "subscribe"},
      {&RobotBase::prepare, "prepare"},
      {&RobotBase::ready_state, "ready_state"},
      {&RobotBase::output_interface, "output_interface"},
  };
  update_state_steps = {
      {&RobotBase::control_loop_update_state, "control_loop_update_state"},
      {&RobotBase::control_loop_update_share, "control_loop_update_share"},
      {&RobotBase::control_loop_update_command, "control_loop_update_command"},
  };
  algorithm_steps = {
      {&RobotBase::control_loop_algorithm, "control_loop_algorithm"},
      {&RobotBase::control_loop_protection, "control_loop_protection"},
  };
  output_control_steps = {
      {&RobotBase::control_loop_output, "control_loop_output"},
      {&RobotBase::control_loop_record, "control_loop_record"},
  };
  communication_steps = {
      {&RobotBase::control_loop_update_communication, "control_loop_update_communication"},
      {&RobotBase::control_loop_publish_communication, "control_loop_publish_communication"},
  };
  steps_built_ = true;
  return FunctionResult::SUCCESS;
}

// list picks one of the five step lists by pointer to member.
FunctionResult RobotBase::run_steps(RobotStepList RobotBase::*list) {
  auto guard = lock();
  // The main programs start the robot without the loop initialisation: build the lists
  // rather than run a stage with none.
  if (!steps_built_) control_loop_intf_set_steps();
  for (std::size_t i = 0; i < (this->*list).size(); ++i) {
    const RobotStep step = (this->*list)[i];
    // Any result other than SUCCESS stops the stage: if init fails, the rest of init_steps is not
    // run and the stage returns FAIL.
    if ((this->*step.operation)() != FunctionResult::SUCCESS) {
      Logger::instance().print_error(fmt::format("{} return FunctionResult.FAIL", step.name));
      return FunctionResult::FAIL;
    }
  }
  return FunctionResult::SUCCESS;
}

// Each stage of the loop interface runs its own list.
FunctionResult RobotBase::control_loop_intf_init() { return run_steps(&RobotBase::init_steps); }
FunctionResult RobotBase::control_loop_intf_update_state() { return run_steps(&RobotBase::update_state_steps); }
FunctionResult RobotBase::control_loop_intf_algorithm() { return run_steps(&RobotBase::algorithm_steps); }
FunctionResult RobotBase::control_loop_intf_output_control() { return run_steps(&RobotBase::output_control_steps); }
FunctionResult RobotBase::control_loop_intf_communication() { return run_steps(&RobotBase::communication_steps); }

// The state is read under the lock and returned as a Json value.
Json RobotBase::control_loop_intf_get_state() {
  auto guard = lock();
  return control_loop_get_state();
}

FunctionResult RobotBase::control_loop_intf_set_control(const std::optional<Json>& values) {
  auto guard = lock();
  return control_loop_set_control(values);
}

Json RobotBase::control_loop_get_state() {
  auto guard = lock();
  // Returned by value, so the caller gets a copy of state_dict.
  return state_dict;
}

// The base robot ignores the values and succeeds.
FunctionResult RobotBase::control_loop_set_control(const std::optional<Json>&) { return FunctionResult::SUCCESS; }

// ---------------------------------------------------------------------------------------------
// Per-cycle state update

FunctionResult RobotBase::control_loop_update_state() {
  // Sensors first, then actuators, then joints and end effectors.
  auto guard = lock();
  control_loop_update_state_sensor();
  control_loop_update_state_actuator();
  control_loop_update_state_robot();
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_state_sensor() {
  auto guard = lock();
  // Judges the CAN ASU counters as they stand; whatever drives those sensors advances them.
  const std::size_t can_asu =
      std::min({counted(number_of_sensor_can_asu), sensor_can_asu_accessible_check_count.size(),
                flag_sensor_can_asu_communication_time_out.size()});
  for (std::size_t i = 0; i < can_asu; ++i) {
    RobotSensorCAN* sensor = entry(sensor_can_asus, i);
    // Example with a limit of 10: a count of 15 sets the timeout flag, pins the count at 11 and
    // clears accessible; pinning keeps the counter from growing further while it stays timed out.
    const bool timed_out = sensor_can_asu_accessible_check_count[i] > ACCESSIBLE_CHECK_COUNT_LIMIT;
    flag_sensor_can_asu_communication_time_out[i] = enum_value(flag_of(timed_out));
    if (timed_out) sensor_can_asu_accessible_check_count[i] = ACCESSIBLE_CHECK_COUNT_LIMIT + 1;
    // An empty slot still gets its timeout flag, but has no sensor whose accessible flag could be
    // set.
    if (sensor != nullptr) sensor->flag_accessible = flag_of(!timed_out);
  }
  // Only present CAN ASU, USB IMU and USB ASU sensors upload each cycle.
  auto upload = [](SensorBase& sensor) { sensor.upload(); };
  for_each_present(sensor_can_asus, upload);
  for_each_present(sensor_usb_imus, upload);
  for_each_present(sensor_usb_asus, upload);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_state_actuator() {
  auto guard = lock();
  // IO boards upload before any actuator bookkeeping.
  for_each_present(ioboard_typeas, [](ActuatorBase& board) { board.upload({}); });
  // The bookkeeping sees the flag_timeout that the previous upload or download left.
  for_each_counted(actuators, number_of_actuator,
                   [](ActuatorMotor& actuator, std::size_t) { actuator.update_flag_accessible(); });
  // Actuators upload after their accessible flags are updated.
  for_each_present(actuators, [](ActuatorBase& actuator) { actuator.upload({}); });
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_state_robot() {
  auto guard = lock();
  // Joints upload before end effectors update.
  for_each_present(joints, [](JointBase& joint) { joint.upload(); });
  for_each_present(end_effectors, [](EndEffectorBase& end_effector) { end_effector.update(); });
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_update_share() { return FunctionResult::SUCCESS; }

// ---------------------------------------------------------------------------------------------
// Per-cycle command, algorithm and output

FunctionResult RobotBase::control_loop_update_command() {
  auto guard = lock();
  // An emergency stop overrides the normal command with a servo-off task for this cycle.
  if (flag_emergent_stop == FlagState::SET) {
    update(TaskMenuRobotBase::TASK_SERVO_OFF);
  } else {
    update();
  }
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_algorithm() {
  auto guard = lock();
  // execute() runs once per cycle under the lock.
  execute();
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_protection() { return FunctionResult::SUCCESS; }

FunctionResult RobotBase::control_loop_output() {
  auto guard = lock();
  // IO boards always download. In actuator space the actuators get their commands directly, in
  // joint or task space they go through the joints, and any other work space is reset to NONE and
  // sends nothing to actuators or joints.
  for_each_present(ioboard_typeas, [](ActuatorBase& board) { board.download({}); });
  switch (work_space) {
    case RobotWorkSpace::ACTUATOR_SPACE:
      for_each_present(actuators, [](ActuatorBase& actuator) { actuator.download({}); });
      break;
    case RobotWorkSpace::JOINT_SPACE:
    case RobotWorkSpace::TASK_SPACE:
      for_each_present(joints, [](JointBase& joint) { joint.download(); });
      break;
    default:
      work_space = RobotWorkSpace::NONE;
      break;
  }
  return FunctionResult::SUCCESS;
}

FunctionResult RobotBase::control_loop_record() {
  // Nothing is recorded in the robot base; a robot class that records overrides this.
  return FunctionResult::SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// End-effector hooks

FunctionResult RobotBase::protection_end_effector_kinetic_protection_control() { return FunctionResult::SUCCESS; }
// Like the hook above, these do nothing and succeed.
FunctionResult RobotBase::protection_end_effector_velocity_protection_control() { return FunctionResult::SUCCESS; }
FunctionResult RobotBase::protection_end_effector_position_protection_control() { return FunctionResult::SUCCESS; }
FunctionResult RobotBase::output_end_effector_limit() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
