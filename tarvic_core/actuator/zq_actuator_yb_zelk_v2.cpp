#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"

#include <fmt/format.h>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"

namespace tarvic_core {

namespace {
using Line = ActuatorYBZELKV2ControlMode;
using Unified = ActuatorControlMode;
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;
// The drive's modes of operation.
constexpr int kCurrentControl = 1, kVelocityControl = 2, kPositionControl = 3, kTrajectoryControl = 4;
}  // namespace

ActuatorYBZELKV2::ActuatorYBZELKV2(std::string ip_, ActuatorYBZELKV2Type type_)
    : ActuatorMotor(ip_, ActuatorManufactor::YBZELK, static_cast<int>(type_)), ip(std::move(ip_)) {
  measured_error_value = std::vector<std::string>{"ERROR_NONE", "ERROR_NONE", "ERROR_NONE"};
  control_mode_mapping_from_unified_to_specified = {
      {Unified::KINETIC, Line::KINETIC},         {Unified::VELOCITY, Line::VELOCITY},
      {Unified::POSITION, Line::POSITION},       {Unified::TRAJECTORY, Line::TRAJECTORY},
      {Unified::SERVO_ON, Line::SERVO_ON},
      {Unified::SERVO_OFF, Line::SERVO_OFF},     {Unified::SERVO_ZERO, Line::SERVO_ZERO},
      {Unified::SERVO_REBOOT, Line::SERVO_REBOOT}, {Unified::CLEAR_FAULT, Line::CLEAR_FAULT},
      {Unified::SET_PARAM, Line::SET_PARAM},     {Unified::SET_CONFIG, Line::SET_CONFIG},
  };
  mode_of_operation_mapping_from_control_mode = {
      {Line::CURRENT, kCurrentControl},
      {Line::KINETIC, kCurrentControl},
      {Line::VELOCITY, kVelocityControl},
      {Line::POSITION, kPositionControl},
      {Line::TRAJECTORY, kTrajectoryControl},
  };
}

FunctionResult ActuatorYBZELKV2::init(const LifecycleOptions&) {
  yb_zelk_platform().yb_zelk_init({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::comm(const LifecycleOptions& options) {
  comm_enable = options.enable.value_or(true);
  yb_zelk_platform().yb_zelk_comm({.ip = ip, .enable = comm_enable});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::check(const LifecycleOptions&) { return yb_zelk_platform().yb_zelk_check({.ip = ip}); }

FunctionResult ActuatorYBZELKV2::upload(const LifecycleOptions&) {
  upload_measured_position_velocity_current();
  upload_measured_error();
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::upload_measured_position_velocity_current() {
  const ActuatorPvcAnswer reading = yb_zelk_platform().yb_zelk_get_pvc_fast({.ip = ip});
  if (!reading.has_values) return kFail;
  if (reading.timeout.value_or(0) != 0) {
    flag_timeout = FlagState::SET;
    return kSuccess;
  }
  // A reading without its values is no reading: keep the last one.
  if (!reading.position || !reading.velocity || !reading.current) return kFail;
  flag_timeout = FlagState::CLEAR;
  measured_position = *reading.position;
  measured_velocity = *reading.velocity;
  measured_current = *reading.current;
  measured_kinetic = *reading.current;
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::upload_measured_error() {
  if (flag_upload_measured_error != FlagState::SET) return kSuccess;
  flag_upload_measured_error = FlagState::CLEAR;
  const YbZelkErrorValueAnswer answer = yb_zelk_platform().yb_zelk_v1_get_error({.ip = ip});
  if (answer.has_values) {
    measured_error_value = ActuatorErrorTriple(answer.error_value);
    return kSuccess;
  }
  return answer.result == kSuccess ? kSuccess : kFail;
}

FunctionResult ActuatorYBZELKV2::download(const LifecycleOptions&) {
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::target_to_command() {
  ActuatorMotor::target_to_command();
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::command_to_output() {
  ActuatorMotor::command_to_output();
  const auto entry = control_mode_mapping_from_unified_to_specified.find(target_control_mode);
  if (entry == control_mode_mapping_from_unified_to_specified.end()) {
    output_control_mode_line.reset();
  } else {
    output_control_mode_line = entry->second;
    output_control_mode = static_cast<int>(entry->second);
  }
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_request() {
  // A unified mode without a line mode dispatches nothing and changes no mode.
  if (!output_control_mode_line) {
    mode_of_operation = static_cast<int>(ActuatorModeOfOperation::NONE);
    return kSuccess;
  }
  const Line output = *output_control_mode_line;
  const bool motion =
      output == Line::KINETIC || output == Line::VELOCITY || output == Line::POSITION || output == Line::TRAJECTORY;
  if (motion && static_cast<int>(output) != download_control_mode) {
    Logger& logger = Logger::instance();
    logger.print_info("ActuatorYBZELKV2 update control_modes = [");
    logger.print_info(fmt::format("{} : {}", ip, enum_name(output)));
    logger.print_info("]");
    download_command_control_mode(output);
  }
  auto dispatch = [&](ActuatorModeOfOperation mode, auto command) {
    mode_of_operation = static_cast<int>(mode);
    download_control_mode = static_cast<int>(output);
    (this->*command)();
  };
  using M = ActuatorModeOfOperation;
  switch (output) {
    case Line::SERVO_ON: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_servo_on); break;
    case Line::SERVO_OFF: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_servo_off); break;
    case Line::SERVO_REBOOT: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_servo_reboot); break;
    case Line::SERVO_ZERO: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_set_servo_zero); break;
    case Line::CLEAR_FAULT: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_clear_fault); break;
    case Line::SET_PARAM: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_set_param); break;
    case Line::SET_CONFIG: dispatch(M::NONE, &ActuatorYBZELKV2::download_command_set_config); break;
    case Line::KINETIC: dispatch(M::KINETIC, &ActuatorYBZELKV2::download_command_torque_control); break;
    case Line::VELOCITY: dispatch(M::VELOCITY, &ActuatorYBZELKV2::download_command_velocity_control); break;
    case Line::POSITION: dispatch(M::POSITION, &ActuatorYBZELKV2::download_command_position_control); break;
    case Line::TRAJECTORY: dispatch(M::TRAPEZOIDAL, &ActuatorYBZELKV2::download_command_trapezoidal_control); break;
    default: mode_of_operation = static_cast<int>(M::NONE); break;
  }
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_control_mode(ActuatorYBZELKV2ControlMode control_mode) {
  const auto entry = mode_of_operation_mapping_from_control_mode.find(control_mode);
  if (entry == mode_of_operation_mapping_from_control_mode.end()) {
    Logger::instance().print_error(fmt::format("ActuatorYBZELKV2 {} control mode not supported", ip));
    return kFail;
  }
  const FunctionResult answer = yb_zelk_platform().yb_zelk_set_control_mode({.ip = ip, .control_mode = entry->second});
  return answer == kSuccess ? kSuccess : kFail;
}

FunctionResult ActuatorYBZELKV2::download_command_set_param() {
  yb_zelk_platform().yb_zelk_set_control_param({.ip = ip,
                                                .motor_max_speed = output_config_velocity,
                                                .motor_max_acceleration = output_config_acceleration,
                                                .motor_max_current = output_config_current});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_set_config() {
  yb_zelk_platform().yb_zelk_set_motor_config({.ip = ip, .current_value = output_config_current});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_servo_on() {
  yb_zelk_platform().yb_zelk_set_servo_on({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_servo_off() {
  yb_zelk_platform().yb_zelk_set_servo_off({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_clear_fault() {
  yb_zelk_platform().yb_zelk_set_clear_fault({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_servo_reboot() {
  yb_zelk_platform().yb_zelk_set_servo_reboot({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_set_servo_zero() {
  yb_zelk_platform().yb_zelk_set_servo_zero({.ip = ip, .motor_linear_count = 0});
  return kSuccess;
}

// The fast set-points wait for nothing: whether the drive follows shows in the next read.
FunctionResult ActuatorYBZELKV2::download_command_position_control() {
  yb_zelk_platform().yb_zelk_set_position_control_fast({.ip = ip, .command_position = output_position});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_velocity_control() {
  yb_zelk_platform().yb_zelk_set_velocity_control_fast({.ip = ip, .command_velocity = output_velocity});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_torque_control() {
  yb_zelk_platform().yb_zelk_set_torque_control_fast({.ip = ip, .command_torque = output_kinetic});
  return kSuccess;
}

FunctionResult ActuatorYBZELKV2::download_command_trapezoidal_control() {
  const ActuatorPvcAnswer reply =
      yb_zelk_platform().yb_zelk_set_trapezoidal_control({.ip = ip, .command_position = output_position, .reply_enable = false});
  if (reply.has_values) {
    if (!reply.position || !reply.velocity || !reply.current) return kFail;
    measured_position = *reply.position;
    measured_velocity = *reply.velocity;
    measured_kinetic = *reply.current;
    measured_current = *reply.current;
    return kSuccess;
  }
  return reply.result == kSuccess ? kSuccess : kFail;
}

}  // namespace tarvic_core
