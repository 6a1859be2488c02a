/*
 * Implements the shared older-line drive for the two generations instantiated at the end, with
 * every device call made through yb_zelk_platform() and keyed by the drive's ip. upload reads
 * position, velocity and current each period, and reads the error report only when
 * flag_upload_measured_error is set. download converts target to command to output;
 * command_to_output maps the unified target mode to a line mode, and download_request dispatches
 * that line mode to one command. dispatch_mode records each dispatched mode in
 * download_control_mode, so a motion-mode change is sent once.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_line.hpp"

#include <fmt/format.h>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_control_mode.hpp"

namespace tarvic_core {

namespace {
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;
}  // namespace

template <class Line>
ActuatorYBZELKLine<Line>::ActuatorYBZELKLine(std::string name, std::string ip_, int type)
    : ActuatorMotor(ip_, ActuatorManufactor::YBZELK, type), ip(std::move(ip_)), name_(std::move(name)) {
  // Before the first error read the report is a list of three names; upload_measured_error
  // replaces it with a number triple.
  measured_error_value = std::vector<std::string>{"ERROR_NONE", "ERROR_NONE", "ERROR_NONE"};
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::init(const LifecycleOptions&) {
  yb_zelk_platform().yb_zelk_init({.ip = ip});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::comm(const LifecycleOptions& options) {
  // An empty enable counts as on, and the value is kept in comm_enable.
  comm_enable = options.enable.value_or(true);
  yb_zelk_platform().yb_zelk_comm({.ip = ip, .enable = comm_enable});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::check(const LifecycleOptions&) {
  // The only lifecycle step here that passes the platform's result back.
  return yb_zelk_platform().yb_zelk_check({.ip = ip});
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::upload(const LifecycleOptions&) {
  // Both reads run and their results are dropped, so upload reports SUCCESS even when a read
  // failed.
  upload_measured_position_velocity_current();
  upload_measured_error();
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::upload_measured_position_velocity_current() {
  const ActuatorPvcAnswer reading = read_position_velocity_current();
  if (!reading.has_values) return kFail;
  // A time-out marks the drive and keeps the last measured values, and it is not a failure; only a
  // complete reading clears the flag again.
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
  // The kinetic layer takes the measured current; no separate torque is read.
  measured_kinetic = *reading.current;
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::upload_measured_error() {
  // One read per request: the flag is cleared before the call, so a failed read is not repeated
  // until the flag is set again.
  if (flag_upload_measured_error != FlagState::SET) return kSuccess;
  flag_upload_measured_error = FlagState::CLEAR;
  const YbZelkErrorValueAnswer answer = yb_zelk_platform().yb_zelk_v1_get_error({.ip = ip});
  if (answer.has_values) {
    measured_error_value = ActuatorErrorTriple(answer.error_value);
    return kSuccess;
  }
  // Without values the report stays as it was, and the result only says whether the platform call
  // itself failed.
  return answer.result == kSuccess ? kSuccess : kFail;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download(const LifecycleOptions&) {
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::target_to_command() {
  ActuatorMotor::target_to_command();
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::command_to_output() {
  ActuatorMotor::command_to_output();
  // The lookup uses target_control_mode, not the command layer's mode. A unified mode missing from
  // the map clears the line mode and leaves output_control_mode as MotionLayers wrote it, so
  // download_request dispatches nothing.
  const auto entry = control_mode_mapping_from_unified_to_specified.find(target_control_mode);
  if (entry == control_mode_mapping_from_unified_to_specified.end()) {
    output_control_mode_line.reset();
  } else {
    output_control_mode_line = entry->second;
    output_control_mode = static_cast<int>(entry->second);
  }
  return kSuccess;
}

template <class Line>
bool ActuatorYBZELKLine<Line>::is_motion_mode(Line mode) const {
  return mode == Line::KINETIC || mode == Line::VELOCITY || mode == Line::POSITION;
}

template <class Line>
bool ActuatorYBZELKLine<Line>::download_generation_mode(Line) {
  // The shared line has no generation-only mode; a generation that has one overrides this and
  // returns true after dispatching it.
  return false;
}

template <class Line>
void ActuatorYBZELKLine<Line>::dispatch_mode(Line mode, ActuatorModeOfOperation operation) {
  // mode_of_operation tells the robot what the drive does this period; download_control_mode is
  // what the mode-change check in download_request compares against.
  mode_of_operation = static_cast<int>(operation);
  download_control_mode = static_cast<int>(mode);
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_request() {
  // A unified mode without a line mode dispatches nothing and changes no mode.
  if (!output_control_mode_line) {
    mode_of_operation = static_cast<int>(ActuatorModeOfOperation::NONE);
    return kSuccess;
  }
  const Line output = *output_control_mode_line;
  // Example: POSITION in two periods in a row sends the mode command once. POSITION, SERVO_ON,
  // POSITION sends it twice, because dispatching SERVO_ON stores that mode. dispatch_mode records
  // the mode whatever the mode command returned.
  if (is_motion_mode(output) && static_cast<int>(output) != download_control_mode) {
    Logger& logger = Logger::instance();
    logger.print_info(name_ + " update control_modes = [");
    logger.print_info(fmt::format("{} : {}", ip, enum_name(output)));
    logger.print_info("]");
    download_command_control_mode(output);
  }
  // Records the dispatch, then calls the command through a member pointer; calls through a pointer
  // to a virtual member still reach the generation's override of the three set-point commands.
  auto dispatch = [&](ActuatorModeOfOperation operation, FunctionResult (ActuatorYBZELKLine::*command)()) {
    dispatch_mode(output, operation);
    (this->*command)();
  };
  using M = ActuatorModeOfOperation;
  using Self = ActuatorYBZELKLine;
  switch (output) {
    case Line::SERVO_ON: dispatch(M::NONE, &Self::download_command_servo_on); break;
    case Line::SERVO_OFF: dispatch(M::NONE, &Self::download_command_servo_off); break;
    case Line::SERVO_REBOOT: dispatch(M::NONE, &Self::download_command_servo_reboot); break;
    case Line::SERVO_ZERO: dispatch(M::NONE, &Self::download_command_set_servo_zero); break;
    case Line::CLEAR_FAULT: dispatch(M::NONE, &Self::download_command_clear_fault); break;
    case Line::SET_PARAM: dispatch(M::NONE, &Self::download_command_set_param); break;
    case Line::SET_CONFIG: dispatch(M::NONE, &Self::download_command_set_config); break;
    case Line::KINETIC: dispatch(M::KINETIC, &Self::download_command_torque_control); break;
    case Line::VELOCITY: dispatch(M::VELOCITY, &Self::download_command_velocity_control); break;
    case Line::POSITION: dispatch(M::POSITION, &Self::download_command_position_control); break;
    default:
      // A mode outside the shared switch is offered to the generation. If the generation declines
      // it, the drive reports no operation and download_control_mode keeps its value.
      if (!download_generation_mode(output)) mode_of_operation = static_cast<int>(M::NONE);
      break;
  }
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_control_mode(Line control_mode) {
  // A line mode that has no mode-of-operation code is logged and not sent.
  const auto entry = mode_of_operation_mapping_from_control_mode.find(control_mode);
  if (entry == mode_of_operation_mapping_from_control_mode.end()) {
    Logger::instance().print_error(fmt::format("{} {} control mode not supported", name_, ip));
    return kFail;
  }
  const FunctionResult answer = yb_zelk_platform().yb_zelk_set_control_mode({.ip = ip, .control_mode = entry->second});
  return answer == kSuccess ? kSuccess : kFail;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_set_param() {
  // Sends the three config limits, which stay at 0.0 unless something writes them from outside.
  yb_zelk_platform().yb_zelk_set_control_param({.ip = ip,
                                                .motor_max_speed = output_config_velocity,
                                                .motor_max_acceleration = output_config_acceleration,
                                                .motor_max_current = output_config_current});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_set_config() {
  yb_zelk_platform().yb_zelk_set_motor_config({.ip = ip, .current_value = output_config_current});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_servo_on() {
  yb_zelk_platform().yb_zelk_set_servo_on({.ip = ip});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_servo_off() {
  yb_zelk_platform().yb_zelk_set_servo_off({.ip = ip});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_clear_fault() {
  yb_zelk_platform().yb_zelk_set_clear_fault({.ip = ip});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_servo_reboot() {
  yb_zelk_platform().yb_zelk_set_servo_reboot({.ip = ip});
  return kSuccess;
}

template <class Line>
FunctionResult ActuatorYBZELKLine<Line>::download_command_set_servo_zero() {
  yb_zelk_platform().yb_zelk_set_servo_zero({.ip = ip, .motor_linear_count = 0});
  return kSuccess;
}

// The template is defined only in this file, so these two generations are the only ones that can
// be used.
template class ActuatorYBZELKLine<ActuatorYBZELKV1ControlMode>;
template class ActuatorYBZELKLine<ActuatorYBZELKV2ControlMode>;

}  // namespace tarvic_core
