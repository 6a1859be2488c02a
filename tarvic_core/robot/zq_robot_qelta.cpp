/*
 * Drives a QELTA robot built on RobotBase. The constructor zeroes every device count and sizes
 * every group buffer to match, then registers the class's own task. _init opens the device lists,
 * sets up each device's communication from per-index lists in the configuration, and downloads
 * joint PID gains, retrying on FAIL; any device that fails ends the process. _output_interface
 * needs the actuator and joint group objects already attached and maps each work space to a group
 * download. In each cycle, control_loop_update_state uploads and gathers measurements, and
 * control_loop_set_control checks a whole control dictionary before setting any joint targets.
 * control_loop_output then downloads through the current work space's entry and gathers the
 * targets.
 */
#include "tarvic_core/robot/zq_robot_qelta.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_robot_name.hpp"
#include "tarvic_core/predefine/zq_robot_type.hpp"
#include "tarvic_core/sensor/zq_sensor_zq_mvj.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

// Entry `index` of the list under `key` in the configuration section `section`; nullptr
// when the section, the key or the entry is missing or the value is not a list.
const Json* device_setting(std::string_view section, std::string_view key, int index) {
  const Json* list = json_find(config_section(section), key);
  // A negative index is rejected before the cast, so -1 cannot wrap to a huge size_t. An entry
  // past the list's end also yields nullptr.
  if (list == nullptr || !list->is_array() || index < 0 || static_cast<std::size_t>(index) >= list->size()) {
    return nullptr;
  }
  return &(*list)[static_cast<std::size_t>(index)];
}

bool device_flag(std::string_view section, std::string_view key, int index, bool fallback) {
  const Json* value = device_setting(section, key, index);
  // Any present entry is judged by json_truthy, so a stored 0 or false reads as false. The
  // fallback applies only when the entry is absent.
  return value ? json_truthy(*value) : fallback;
}

int device_int(std::string_view section, std::string_view key, int index, int fallback) {
  const Json* value = device_setting(section, key, index);
  // A non-number entry falls back to the default. A number is truncated toward zero, so 499.9
  // gives 499.
  return value && value->is_number() ? static_cast<int>(value->get<double>()) : fallback;
}

// Opens the first `count` devices of `devices` (empty entries skipped); a device that does
// not open ends the process with `failure`.
template <class Device>
void open_devices(const RobotDeviceList<Device>& devices, int count, std::string_view failure) {
  // Both the count and the list size bound the loop. A count larger than the list stops at the
  // list's end, and a count of 0 or less opens nothing.
  for (int i = 0; i < count && static_cast<std::size_t>(i) < devices.size(); ++i) {
    const auto& device = devices[static_cast<std::size_t>(i)];
    if (!device) continue;
    FunctionResult result = FunctionResult::FAIL;
    // Actuators take init with an empty argument; every other device type takes init with none.
    if constexpr (std::is_base_of_v<ActuatorBase, Device>) {
      result = device->init({});
    } else {
      result = device->init();
    }
    // Any answer other than SUCCESS logs `failure` and calls process_exit with FAIL's value,
    // before any later device is opened.
    if (result != FunctionResult::SUCCESS) {
      Logger::instance().print_error(failure);
      process_exit(static_cast<int>(FunctionResult::FAIL));
    }
  }
}

// The same field of every entry of `items`, one after the other (an empty entry adds
// nothing). The field may belong to a base of Item (the motion layers of a motor or joint).
template <class Item, class Owner, class Field>
  requires std::is_base_of_v<Owner, Item>
std::vector<double> gather(const RobotDeviceList<Item>& items, Field Owner::*field) {
  std::vector<double> values;
  // The reservation is only a lower bound: an array field adds several values per item.
  values.reserve(items.size());
  for (const auto& item : items) {
    if (!item) continue;
    const auto& value = (*item).*field;
    // An arithmetic field adds one value per present item. A container field is appended element
    // by element, so two IMUs with 4-element quaternions give 8 values.
    if constexpr (std::is_arithmetic_v<Field>) {
      values.push_back(value);
    } else {
      values.insert(values.end(), value.begin(), value.end());
    }
  }
  return values;
}

// Copies `values` into `target` in place, as far as both reach.
void copy_in_place(const std::vector<double>& values, std::vector<double>& target) {
  // The shorter length wins and `target` is never resized. Copying 8 values into a 4-long target
  // copies the first 4, and target entries beyond `values` keep their old contents.
  const std::size_t count = std::min(values.size(), target.size());
  std::copy_n(values.begin(), count, target.begin());
}

// A control-mode entry as a JointControlMode value, when it is a whole number.
std::optional<int> mode_value(const Json& entry) {
  // Callers pass only entries already checked to be numbers. NaN, infinities and fractions are
  // refused, so 2.0 gives 2 and 2.5 gives nullopt.
  const double value = entry.get<double>();
  if (!std::isfinite(value) || std::floor(value) != value) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

RobotQELTA::RobotQELTA() {
  number_of_sensor_usb_imu = 0;
  sensor_usb_imus.clear();
  // Buffer lengths follow the counts: 4 values per IMU for the quaternion and 3 per vector. With
  // the count at 0 they start empty.
  sensor_usb_imu_group_measured_quat.assign(4 * number_of_sensor_usb_imu, 0.0);
  sensor_usb_imu_group_measured_angle.assign(3 * number_of_sensor_usb_imu, 0.0);
  sensor_usb_imu_group_measured_angular_velocity.assign(3 * number_of_sensor_usb_imu, 0.0);
  sensor_usb_imu_group_measured_linear_acceleration.assign(3 * number_of_sensor_usb_imu, 0.0);

  number_of_actuator = 0;
  actuators.clear();
  actuator_group = nullptr;
  for (auto* list : {&actuator_group_measured_position, &actuator_group_measured_velocity,
                     &actuator_group_measured_kinetic, &actuator_group_measured_current,
                     &actuator_group_target_position, &actuator_group_target_velocity,
                     &actuator_group_target_kinetic, &actuator_group_target_current}) {
    // Each actuator buffer holds one value per actuator, so all of them are empty here.
    list->assign(number_of_actuator, 0.0);
  }

  number_of_joint = 0;
  const Json* use_dic = json_find(config_section("actuator"), "use_dic");
  // The actuator section's use_dic value is kept as it stands; when it is absent a null Json is
  // stored.
  joint_use_dic = use_dic ? *use_dic : Json(nullptr);
  joints.clear();
  for (auto* list : {&joint_position_control_kp, &joint_velocity_control_kp, &joint_velocity_control_ki,
                     &joint_pd_control_kp, &joint_pd_control_kd}) {
    list->clear();
  }
  joint_group = nullptr;
  for (auto* list : {&joint_group_measured_position, &joint_group_measured_velocity, &joint_group_measured_kinetic,
                     &joint_group_measured_current, &joint_group_target_position, &joint_group_target_velocity,
                     &joint_group_target_kinetic, &joint_group_target_current, &joint_urdf_group_measured_position,
                     &joint_urdf_group_measured_velocity, &joint_urdf_group_measured_kinetic}) {
    list->assign(number_of_joint, 0.0);
  }

  number_of_end_effector = 0;
  end_effectors.clear();
  end_effector_group = nullptr;
  for (auto* list : {&end_effector_group_posture, &end_effector_group_measured_position,
                     &end_effector_group_measured_velocity, &end_effector_group_measured_kinetic,
                     &end_effector_group_target_position, &end_effector_group_target_velocity,
                     &end_effector_group_target_kinetic}) {
    // End-effector buffers hold 6 values per end effector.
    list->assign(6 * number_of_end_effector, 0.0);
  }

  robot_name = std::string(RobotName::QELTA);
  robot_mechanism_type.clear();
  robot_type = RobotType::QELTA;

  // This class's own registration, not a derived robot's.
  RobotQELTA::_init_task();
}

FunctionResult RobotQELTA::_init() {
  auto& logger = Logger::instance();

  open_devices(sensor_usb_imus, number_of_sensor_usb_imu, "Sensor USB IMU init failed!");
  // This loop runs to the count rather than the list size, so the guard below keeps it from
  // indexing past the list or into an empty entry.
  for (int i = 0; i < number_of_sensor_usb_imu; ++i) {
    const bool enable = device_flag("sensor_usb_imu", "comm_enable", i, true);
    // An IMU without a configured frequency is driven at 500.
    const int frequency = device_int("sensor_usb_imu", "comm_frequency", i, 500);
    if (static_cast<std::size_t>(i) < sensor_usb_imus.size() && sensor_usb_imus[i]) {
      sensor_usb_imus[i]->comm(SensorUSBIMUCommArgs{.enable = enable, .frequency = frequency});
    }
  }

  open_devices(sensor_zq_mvj, number_of_sensor_zq_mvj, "Sensor ZQ MVJ init failed!");
  for (int i = 0; i < number_of_sensor_zq_mvj; ++i) {
    const bool enable = device_flag("sensor_zq_mvj", "comm_enable", i, true);
    const bool use_fast = device_flag("sensor_zq_mvj", "comm_use_fast", i, false);
    if (static_cast<std::size_t>(i) >= sensor_zq_mvj.size() || !sensor_zq_mvj[i]) continue;
    // Only a SensorZQMVJ takes the enable and use_fast settings. Any other device in this list
    // gets a plain comm() call, and its configured flags are ignored.
    if (auto* encoder = dynamic_cast<SensorZQMVJ*>(sensor_zq_mvj[i].get())) {
      encoder->comm(SensorZQMVJCommArgs{.enable = enable, .use_fast = use_fast});
    } else {
      sensor_zq_mvj[i]->comm();
    }
  }

  open_devices(actuators, number_of_actuator, "Actuator init failed!");
  for (int i = 0; i < number_of_actuator; ++i) {
    const bool enable = device_flag("actuator", "comm_enable", i, true);
    // Actuators default use_fast to true, while ZQ MVJ sensors default it to false.
    const bool use_fast = device_flag("actuator", "comm_use_fast", i, true);
    if (static_cast<std::size_t>(i) < actuators.size() && actuators[i]) {
      actuators[i]->comm(LifecycleOptions{.enable = enable, .use_fast = use_fast, .frequency = std::nullopt});
    }
  }

  logger.print_info("RobotQELTA init() download joint PID...");
  // Gains are downloaded only after every device list has been opened and configured.
  for (int i = 0; i < number_of_joint && static_cast<std::size_t>(i) < joints.size(); ++i) {
    const auto& joint = joints[static_cast<std::size_t>(i)];
    if (!joint) continue;
    // Only FAIL earns another attempt; a TIMEOUT or any other answer ends them.
    FunctionResult result = FunctionResult::FAIL;
    // The result starts at FAIL, so each joint gets at least one attempt. The process ends after
    // JOINT_GAIN_DOWNLOAD_ATTEMPTS consecutive FAILs.
    for (int attempts = 1; result == FunctionResult::FAIL; ++attempts) {
      result = joint->download_control_pid(
          JointDownloadControlPidArgs{.assign_control_mode = JointControlMode::POSITION, .pass_repeat = false});
      if (result == FunctionResult::FAIL && attempts >= JOINT_GAIN_DOWNLOAD_ATTEMPTS) {
        // A joint with no actuator is logged as "None".
        const std::string id = joint->actuator ? joint->actuator->id : std::string("None");
        logger.print_error(fmt::format("{} has no response!", id));
        logger.print_error("Robot initialize fail!");
        process_exit(static_cast<int>(FunctionResult::FAIL));
      }
    }
  }
  // The one-second pause happens once, after all joints are done, not after each joint.
  startup_pause(std::chrono::seconds(1));
  logger.print_info("PID setup OK!");
  return FunctionResult::SUCCESS;
}

// This blocks the calling thread for the whole duration.
void RobotQELTA::startup_pause(std::chrono::duration<double> duration) { std::this_thread::sleep_for(duration); }

FunctionResult RobotQELTA::_prepare() {
  // RobotBase's result is ignored; this always reports SUCCESS.
  RobotBase::_prepare();
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::_ready_state() {
  // As in _prepare, the base result is ignored.
  RobotBase::_ready_state();
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::_output_interface() {
  // A brand robot is driven through the group objects a derived robot attaches; without
  // them nothing could ever be sent, so the start-up stops here and says why.
  if (!actuator_group || !joint_group) {
    Logger::instance().print_error(fmt::format(
        "RobotQELTA output interface: {} not set; a robot built on RobotQELTA must attach its group objects "
        "before the start-up",
        !actuator_group && !joint_group ? "actuator_group and joint_group are"
        : !actuator_group               ? "actuator_group is"
                                        : "joint_group is"));
    return FunctionResult::FAIL;
  }
  // emplace does not overwrite an existing key, so clearing first keeps a repeated call from
  // leaving stale entries in place.
  workspace_output_interface_mapping.clear();
  // The lambdas hold the group pointers as they are at this call, so attaching different groups
  // later does not change what the mapping downloads.
  auto actuator_download = [group = actuator_group] { return group->download({}); };
  auto joint_download = [group = joint_group] { return group->download(); };
  workspace_output_interface_mapping.emplace(RobotWorkSpace::ACTUATOR_SPACE, actuator_download);
  workspace_output_interface_mapping.emplace(RobotWorkSpace::JOINT_SPACE, joint_download);
  // Task-space output also goes through the joint group's download.
  workspace_output_interface_mapping.emplace(RobotWorkSpace::TASK_SPACE, joint_download);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::control_loop_update_state() {
  for (int i = 0; i < number_of_sensor_usb_imu && static_cast<std::size_t>(i) < sensor_usb_imus.size(); ++i) {
    if (sensor_usb_imus[static_cast<std::size_t>(i)]) sensor_usb_imus[static_cast<std::size_t>(i)]->upload();
  }
  // The IMU buffers keep the size set at construction. gather results beyond that size are dropped
  // by copy_in_place, and with no IMUs nothing is copied.
  const auto quat = gather(sensor_usb_imus, &SensorUSBIMU::measured_quat);
  const auto angle = gather(sensor_usb_imus, &SensorUSBIMU::measured_angle);
  const auto angular_velocity = gather(sensor_usb_imus, &SensorUSBIMU::measured_angular_velocity);
  const auto acceleration = gather(sensor_usb_imus, &SensorUSBIMU::measured_acceleration);
  copy_in_place(quat, sensor_usb_imu_group_measured_quat);
  copy_in_place(angle, sensor_usb_imu_group_measured_angle);
  copy_in_place(angular_velocity, sensor_usb_imu_group_measured_angular_velocity);
  copy_in_place(acceleration, sensor_usb_imu_group_measured_linear_acceleration);

  if (actuator_group) actuator_group->upload({});
  // The actuator, joint and end-effector buffers are replaced outright, so their length follows
  // the present entries rather than the counts.
  actuator_group_measured_position = gather(actuators, &ActuatorMotor::measured_position);
  actuator_group_measured_velocity = gather(actuators, &ActuatorMotor::measured_velocity);
  actuator_group_measured_kinetic = gather(actuators, &ActuatorMotor::measured_kinetic);
  actuator_group_measured_current = gather(actuators, &ActuatorMotor::measured_current);

  // The joint group updates after the actuator upload, so joints see this cycle's actuator
  // readings.
  if (joint_group) joint_group->update();
  joint_group_measured_position = gather(joints, &JointBase::measured_position);
  joint_group_measured_velocity = gather(joints, &JointBase::measured_velocity);
  joint_group_measured_kinetic = gather(joints, &JointBase::measured_kinetic);
  joint_group_measured_current = gather(joints, &JointBase::measured_current);

  if (end_effector_group) end_effector_group->update();
  end_effector_group_measured_position = gather(end_effectors, &EndEffectorBase::measured_position);
  end_effector_group_measured_velocity = gather(end_effectors, &EndEffectorBase::measured_velocity);
  end_effector_group_measured_kinetic = gather(end_effectors, &EndEffectorBase::measured_kinetic);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::control_loop_update_share() { return FunctionResult::SUCCESS; }

FunctionResult RobotQELTA::control_loop_output() {
  // A work space with no entry, or with an empty callable, sends nothing. This holds for every
  // work space until _output_interface has filled the mapping.
  if (auto entry = workspace_output_interface_mapping.find(work_space);
      entry != workspace_output_interface_mapping.end() && entry->second) {
    entry->second();
  }
  // The targets are gathered after the download, so the buffers hold the values sent this cycle.
  actuator_group_target_position = gather(actuators, &ActuatorMotor::target_position);
  actuator_group_target_velocity = gather(actuators, &ActuatorMotor::target_velocity);
  actuator_group_target_kinetic = gather(actuators, &ActuatorMotor::target_kinetic);
  actuator_group_target_current = gather(actuators, &ActuatorMotor::target_current);
  joint_group_target_position = gather(joints, &JointBase::target_position);
  joint_group_target_velocity = gather(joints, &JointBase::target_velocity);
  joint_group_target_kinetic = gather(joints, &JointBase::target_kinetic);
  joint_group_target_current = gather(joints, &JointBase::target_current);
  end_effector_group_target_position = gather(end_effectors, &EndEffectorBase::target_position);
  end_effector_group_target_velocity = gather(end_effectors, &EndEffectorBase::target_velocity);
  end_effector_group_target_kinetic = gather(end_effectors, &EndEffectorBase::target_kinetic);
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::control_loop_record() { return FunctionResult::SUCCESS; }

// A copy of state_dict is returned; nothing in this class fills it.
Json RobotQELTA::control_loop_get_state() { return state_dict; }

FunctionResult RobotQELTA::control_loop_set_control(const std::optional<Json>& control_dict) {
  // An absent or null dictionary changes nothing and still reports SUCCESS.
  if (!control_dict || control_dict->is_null()) return FunctionResult::SUCCESS;
  const Json& dict = *control_dict;
  // The count includes empty joint entries, so every list must cover those slots too.
  const std::size_t joint_count = joints.size();

  // Check the whole dictionary before touching any joint, so a bad one changes nothing.
  auto refuse = [](const std::string& reason) {
    Logger::instance().print_error(fmt::format("RobotQELTA control_loop_set_control: {}", reason));
    return FunctionResult::FAIL;
  };
  if (!dict.is_object()) return refuse("the control dictionary is not a mapping");
  // `lists` is indexed like kControlKeys. Entry 0 holds the modes and entries 1 to 9 feed the
  // per-joint values read below.
  std::array<const Json*, kControlKeys.size()> lists{};
  for (std::size_t k = 0; k < kControlKeys.size(); ++k) {
    const Json* list = json_find(dict, kControlKeys[k]);
    if (list == nullptr) return refuse(fmt::format("key '{}' is missing", kControlKeys[k]));
    // Every list must be exactly one per joint. For three joints, a list of two or four values
    // refuses the whole dictionary.
    if (!list->is_array() || list->size() != joint_count) {
      return refuse(fmt::format("'{}' must be a list of {} values, one per joint", kControlKeys[k], joint_count));
    }
    for (const Json& entry : *list) {
      if (!entry.is_number()) return refuse(fmt::format("'{}' holds a value that is not a number", kControlKeys[k]));
    }
    lists[k] = list;
  }

  // The work space switches to joint space only after the dictionary passes every check, even if
  // every joint is then skipped.
  work_space = RobotWorkSpace::JOINT_SPACE;
  for (std::size_t i = 0; i < joint_count; ++i) {
    JointBase* joint = joints[i].get();
    if (joint == nullptr) continue;
    // value(k) reads joint i's number from list k, which was already checked to be a number.
    auto value = [&](std::size_t key) { return (*lists[key])[i].get<double>(); };
    const double position = value(1), velocity = value(2), effort = value(3), current = value(4);
    const double position_control_kp = value(5), velocity_control_kp = value(6), velocity_control_ki = value(7);
    const double pd_control_kp = value(8), pd_control_kd = value(9);

    // A mode that is not a whole number, or not a JointControlMode value, skips the joint and
    // leaves its targets as they were.
    const std::optional<int> mode_number = mode_value((*lists[0])[i]);
    const auto mode = mode_number ? enum_from_value<JointControlMode>(*mode_number) : std::nullopt;
    if (!mode) continue;
    switch (*mode) {
      case JointControlMode::POSITION:
        // Position mode sets the position and velocity gains plus the target position; the effort,
        // current and PD values are unused.
        joint->set_target_control_mode(*mode);
        joint->set_target_position_control_kp(position_control_kp);
        joint->set_target_velocity_control_kp(velocity_control_kp);
        joint->set_target_velocity_control_ki(velocity_control_ki);
        joint->set_target_position(position);
        break;
      case JointControlMode::VELOCITY:
        joint->set_target_control_mode(*mode);
        joint->set_target_velocity_control_kp(velocity_control_kp);
        joint->set_target_velocity_control_ki(velocity_control_ki);
        joint->set_target_velocity(velocity);
        break;
      case JointControlMode::KINETIC:
        joint->set_target_control_mode(*mode);
        joint->set_target_kinetic(effort);
        break;
      case JointControlMode::CURRENT:
        joint->set_target_control_mode(*mode);
        joint->set_target_current(current);
        break;
      case JointControlMode::PD:
        joint->set_target_control_mode(*mode);
        joint->set_target_pd_control_kp(pd_control_kp);
        joint->set_target_pd_control_kd(pd_control_kd);
        joint->set_target_position(position);
        break;
      case JointControlMode::POSITION_PSEUDO_PD: {
        joint->set_target_control_mode(*mode);
        // The PD gains are converted for the motor. The pseudo kd goes into the velocity kp, and
        // the velocity ki is zeroed.
        const PositionPseudoPdGains gains = joint->calculate_position_pseudo_pd_kp_kd(pd_control_kp, pd_control_kd);
        // Without a conversion for the motor the joint keeps the gains it had.
        if (gains.result == FunctionResult::SUCCESS) {
          joint->set_target_position_control_kp(gains.pseudo_kp);
          joint->set_target_velocity_control_kp(gains.pseudo_kd);
          joint->set_target_velocity_control_ki(0.0);
        }
        // The target position is set even when the gain conversion failed.
        joint->set_target_position(position);
        break;
      }
      default:
        break;  // NONE, TRAPEZOIDAL, OTHER: the joint keeps its targets
    }
  }
  return FunctionResult::SUCCESS;
}

FunctionResult RobotQELTA::_init_task() {
  // Only the QELTA test task is registered here; the constructor calls this qualified, so a
  // derived override does not replace it there.
  add_task_test_robot_qelta();
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
