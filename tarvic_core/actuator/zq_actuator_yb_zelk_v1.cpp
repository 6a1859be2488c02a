/*
 * The protocol-v1 drive of the older line: the constructor fills two lookup tables, and the rest
 * answers the line base class's hooks with single-drive platform requests. The first table turns a
 * unified control mode into this line's mode, and the second turns that mode into the drive's
 * mode-of-operation number. The period read uses the plain position-velocity-current request,
 * download_generation_mode takes the CURRENT mode itself, and every set-point command passes its
 * bare platform result through set_point_answer.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"

namespace tarvic_core {

namespace {
using Line = ActuatorYBZELKV1ControlMode;
using Unified = ActuatorControlMode;
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;
// The drive's modes of operation.
constexpr int kCurrentControl = 1, kVelocityControl = 2, kPositionControl = 3;
}  // namespace

ActuatorYBZELKV1::ActuatorYBZELKV1(std::string ip_, ActuatorYBZELKV1Type type_)
    : ActuatorYBZELKLine("ActuatorYBZELKV1", std::move(ip_), static_cast<int>(type_)) {
  // No unified mode maps to Line::CURRENT or to a trajectory mode here, so this table alone never
  // selects either.
  control_mode_mapping_from_unified_to_specified = {
      {Unified::KINETIC, Line::KINETIC},         {Unified::VELOCITY, Line::VELOCITY},
      {Unified::POSITION, Line::POSITION},       {Unified::SERVO_ON, Line::SERVO_ON},
      {Unified::SERVO_OFF, Line::SERVO_OFF},     {Unified::SERVO_ZERO, Line::SERVO_ZERO},
      {Unified::SERVO_REBOOT, Line::SERVO_REBOOT}, {Unified::CLEAR_FAULT, Line::CLEAR_FAULT},
      {Unified::SET_PARAM, Line::SET_PARAM},     {Unified::SET_CONFIG, Line::SET_CONFIG},
  };
  // KINETIC and CURRENT both map to current control (1), since the drive has no torque mode and a
  // torque target is driven through current.
  mode_of_operation_mapping_from_control_mode = {
      {Line::CURRENT, kCurrentControl},
      {Line::KINETIC, kCurrentControl},
      {Line::VELOCITY, kVelocityControl},
      {Line::POSITION, kPositionControl},
  };
}

ActuatorPvcAnswer ActuatorYBZELKV1::read_position_velocity_current() {
  return yb_zelk_platform().yb_zelk_get_pvc({.ip = ip});
}

// Only CURRENT is handled here: it switches the mode of operation to CURRENT and sends
// output_current. Any other mode returns false with nothing sent, so the caller must handle it.
bool ActuatorYBZELKV1::download_generation_mode(Line mode) {
  if (mode != Line::CURRENT) return false;
  dispatch_mode(mode, ActuatorModeOfOperation::CURRENT);
  download_command_current_control();
  return true;
}

// The set-point operations answer a bare result (no reply is asked for): TIMEOUT marks the
// drive silent and still counts as sent.
FunctionResult ActuatorYBZELKV1::set_point_answer(const FunctionResult& answer, bool) {
  if (answer == kSuccess) return kSuccess;
  // A non-SUCCESS result that is TIMEOUT does not fail the period.
  if (answer == FunctionResult::TIMEOUT) {
    flag_timeout = FlagState::SET;
    return kSuccess;
  }
  // Any result other than SUCCESS or TIMEOUT collapses to FAIL.
  return kFail;
}

FunctionResult ActuatorYBZELKV1::download_command_position_control() {
  return set_point_answer(yb_zelk_platform().yb_zelk_set_position_control({.ip = ip, .command_position = output_position}), true);
}

FunctionResult ActuatorYBZELKV1::download_command_velocity_control() {
  return set_point_answer(yb_zelk_platform().yb_zelk_set_velocity_control({.ip = ip, .command_velocity = output_velocity}), false);
}

FunctionResult ActuatorYBZELKV1::download_command_torque_control() {
  // The drive's torque set-point is fed from output_kinetic.
  return set_point_answer(yb_zelk_platform().yb_zelk_set_torque_control({.ip = ip, .command_torque = output_kinetic}), false);
}

FunctionResult ActuatorYBZELKV1::download_command_current_control() {
  return set_point_answer(yb_zelk_platform().yb_zelk_set_current_control({.ip = ip, .command_current = output_current}), false);
}

}  // namespace tarvic_core
