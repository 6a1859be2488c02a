/*
 * The protocol-v2 drive of the older line: the constructor fills the mode tables as v1 does, plus
 * a trajectory mode. The period read uses the fast position-velocity-current request. Position,
 * velocity and torque set-points are fire-and-forget fast requests that always report SUCCESS. The
 * trajectory mode goes through a trapezoidal request whose reply, when it carries values,
 * refreshes the measurements directly.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"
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
    : ActuatorYBZELKLine("ActuatorYBZELKV2", std::move(ip_), static_cast<int>(type_)) {
  // TRAJECTORY is the one unified mode v2 maps that v1 does not.
  control_mode_mapping_from_unified_to_specified = {
      {Unified::KINETIC, Line::KINETIC},         {Unified::VELOCITY, Line::VELOCITY},
      {Unified::POSITION, Line::POSITION},       {Unified::TRAJECTORY, Line::TRAJECTORY},
      {Unified::SERVO_ON, Line::SERVO_ON},
      {Unified::SERVO_OFF, Line::SERVO_OFF},     {Unified::SERVO_ZERO, Line::SERVO_ZERO},
      {Unified::SERVO_REBOOT, Line::SERVO_REBOOT}, {Unified::CLEAR_FAULT, Line::CLEAR_FAULT},
      {Unified::SET_PARAM, Line::SET_PARAM},     {Unified::SET_CONFIG, Line::SET_CONFIG},
  };
  // KINETIC shares current control (1) with CURRENT; TRAJECTORY gets its own mode of operation
  // (4).
  mode_of_operation_mapping_from_control_mode = {
      {Line::CURRENT, kCurrentControl},
      {Line::KINETIC, kCurrentControl},
      {Line::VELOCITY, kVelocityControl},
      {Line::POSITION, kPositionControl},
      {Line::TRAJECTORY, kTrajectoryControl},
  };
}

ActuatorPvcAnswer ActuatorYBZELKV2::read_position_velocity_current() {
  return yb_zelk_platform().yb_zelk_get_pvc_fast({.ip = ip});
}

// Adds TRAJECTORY to whatever the base counts as a motion mode.
bool ActuatorYBZELKV2::is_motion_mode(Line mode) const {
  return mode == Line::TRAJECTORY || ActuatorYBZELKLine::is_motion_mode(mode);
}

// Only TRAJECTORY is handled here: it switches the mode of operation to TRAPEZOIDAL and sends
// output_position as the target. Other modes return false with nothing sent.
bool ActuatorYBZELKV2::download_generation_mode(Line mode) {
  if (mode != Line::TRAJECTORY) return false;
  dispatch_mode(mode, ActuatorModeOfOperation::TRAPEZOIDAL);
  download_command_trapezoidal_control();
  return true;
}

// The fast set-points wait for nothing: whether the drive follows shows in the next read.
FunctionResult ActuatorYBZELKV2::download_command_position_control() {
  // The platform's answer is discarded, so a timeout or error here never reaches flag_timeout or
  // the caller.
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

// reply_enable is false, so values may be absent. When values are present, current feeds both
// measured_kinetic and measured_current, since the drive measures no torque.
FunctionResult ActuatorYBZELKV2::download_command_trapezoidal_control() {
  const ActuatorPvcAnswer reply =
      yb_zelk_platform().yb_zelk_set_trapezoidal_control({.ip = ip, .command_position = output_position, .reply_enable = false});
  if (reply.has_values) {
    // A partial reply fails and writes no measurement, so the three readings never mix two
    // periods.
    if (!reply.position || !reply.velocity || !reply.current) return kFail;
    measured_position = *reply.position;
    measured_velocity = *reply.velocity;
    measured_kinetic = *reply.current;
    measured_current = *reply.current;
    return kSuccess;
  }
  // Without values only SUCCESS passes; TIMEOUT becomes FAIL here, unlike v1's set_point_answer.
  return reply.result == kSuccess ? kSuccess : kFail;
}

}  // namespace tarvic_core
