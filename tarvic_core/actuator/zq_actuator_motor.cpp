/*
 * Gives one motor the generic behavior that every driver inherits and overrides. The lifecycle
 * steps and device hooks succeed without touching a device, and the target setters only store into
 * the target layer of MotionLayers. download converts target to command to output, then calls a
 * request hook that is empty here. update_flag_accessible is the one piece with its own state: a
 * count of timed-out periods.
 */
#include "tarvic_core/actuator/zq_actuator_motor.hpp"

namespace tarvic_core {

namespace {
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
}

FunctionResult ActuatorMotor::init(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorMotor::comm(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorMotor::check(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorMotor::subscribe(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorMotor::upload(const LifecycleOptions&) { return kSuccess; }

// The three steps are virtual calls, so a driver can override one step without rewriting the
// chain.
FunctionResult ActuatorMotor::download(const LifecycleOptions&) {
  // The chain runs every step; a failing step has already spoken for itself.
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

// Only args.gains is used; assign_control_mode and pass_repeat have no effect here.
FunctionResult ActuatorMotor::download_control_pid(const ActuatorDownloadControlPidArgs& args) {
  set_target_control_pid(args.gains);
  return kSuccess;
}

// Any result of the MotionLayers conversion is not passed on; the caller always sees SUCCESS.
FunctionResult ActuatorMotor::target_to_command() {
  MotionLayers::target_to_command();
  return kSuccess;
}

FunctionResult ActuatorMotor::command_to_output() {
  MotionLayers::command_to_output();
  return kSuccess;
}

FunctionResult ActuatorMotor::download_request() { return kSuccess; }

FunctionResult ActuatorMotor::set_servo_on() { return kSuccess; }
FunctionResult ActuatorMotor::set_servo_off() { return kSuccess; }
FunctionResult ActuatorMotor::set_clear_fault() { return kSuccess; }
FunctionResult ActuatorMotor::update_receive_data() { return kSuccess; }
FunctionResult ActuatorMotor::update_send_data() { return kSuccess; }

// Stored as target gains through take_target_gains; no device is told anything here.
FunctionResult ActuatorMotor::set_target_control_pid(const ActuatorControlPidArgs& gains) {
  take_target_gains(gains);
  return kSuccess;
}

FunctionResult ActuatorMotor::set_target_control_mode(ActuatorControlMode control_mode) {
  target_control_mode = control_mode;
  return kSuccess;
}

// These five forward to MotionLayers and return its result, and unlike the composite setters they
// leave the control mode as it is.
FunctionResult ActuatorMotor::set_target_position(double position) { return MotionLayers::set_target_position(position); }
FunctionResult ActuatorMotor::set_target_velocity(double velocity) { return MotionLayers::set_target_velocity(velocity); }
FunctionResult ActuatorMotor::set_target_acceleration(double acceleration) {
  return MotionLayers::set_target_acceleration(acceleration);
}
FunctionResult ActuatorMotor::set_target_kinetic(double kinetic) { return MotionLayers::set_target_kinetic(kinetic); }
FunctionResult ActuatorMotor::set_target_current(double current) { return MotionLayers::set_target_current(current); }

// Example: set_target_position_control(1.5, std::nullopt, 0.0) switches to POSITION, stores 1.5,
// keeps target_velocity and stores acceleration 0.
FunctionResult ActuatorMotor::set_target_position_control(double position, std::optional<double> velocity,
                                                          std::optional<double> acceleration) {
  target_control_mode = ActuatorControlMode::POSITION;
  target_position = position;
  if (velocity) target_velocity = *velocity;
  if (acceleration) target_acceleration = *acceleration;
  return kSuccess;
}

FunctionResult ActuatorMotor::set_target_velocity_control(double velocity, std::optional<double> acceleration) {
  target_control_mode = ActuatorControlMode::VELOCITY;
  target_velocity = velocity;
  if (acceleration) target_acceleration = *acceleration;
  return kSuccess;
}

FunctionResult ActuatorMotor::set_target_kinetic_control(double kinetic) {
  target_control_mode = ActuatorControlMode::KINETIC;
  target_kinetic = kinetic;
  return kSuccess;
}

// PD stores both values with no optional, and target_acceleration is left untouched.
FunctionResult ActuatorMotor::set_target_pd_control(double position, double velocity) {
  target_control_mode = ActuatorControlMode::PD;
  target_position = position;
  target_velocity = velocity;
  return kSuccess;
}

FunctionResult ActuatorMotor::upload_absolute_position() { return kSuccess; }
FunctionResult ActuatorMotor::download_absolute_zero() { return kSuccess; }

// Returns the pair unchanged with the struct's default SUCCESS, so a caller of the model never
// falls back to its earlier gains.
PositionPseudoPdGains ActuatorMotor::calculate_position_pseudo_pd_kp_kd(double kp, double kd) {
  return {.pseudo_kp = kp, .pseudo_kd = kd};
}

// Called once per period after upload. With the limit 50, timed-out periods 1 to 50 raise the
// count to 50 and keep flag_accessible SET. The 51st makes it 51, which is clamped to 50 and
// clears the flag, and each later timed-out period repeats that clamp.
void ActuatorMotor::update_flag_accessible() {
  if (flag_timeout == FlagState::SET) {
    accessible_check_count += 1;
    if (accessible_check_count > kAccessibleCheckCountLimit) {
      accessible_check_count = kAccessibleCheckCountLimit;
      flag_accessible = FlagState::CLEAR;
    } else {
      flag_accessible = FlagState::SET;
    }
  } else {
    // Any period without a time-out restores access at once and restarts the count from zero.
    accessible_check_count = 0;
    flag_accessible = FlagState::SET;
  }
}

}  // namespace tarvic_core
