#pragma once
// What one drive of the older actuator line does whatever protocol generation it speaks: the
// lifecycle, the error read, the mode bookkeeping, the dispatch of the line mode and the
// commands without a set-point. ActuatorYBZELKV1 and ActuatorYBZELKV2 add how they read
// position, velocity and current, and their set-points (and the one mode each has alone).
#include <map>
#include <optional>
#include <string>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"

namespace tarvic_core {

// `Line` is the generation's control-mode enumeration (ActuatorYBZELKV1ControlMode, ...).
template <class Line>
class ActuatorYBZELKLine : public ActuatorMotor {
 public:
  FunctionResult init(const LifecycleOptions& options) override;
  // `use_fast` is accepted and changes nothing: the drive has no fast path here.
  FunctionResult comm(const LifecycleOptions& options) override;
  FunctionResult check(const LifecycleOptions& options) override;
  FunctionResult upload(const LifecycleOptions& options) override;
  FunctionResult upload_measured_position_velocity_current();
  FunctionResult upload_measured_error();

  FunctionResult download(const LifecycleOptions& options) override;
  FunctionResult target_to_command() override;
  FunctionResult command_to_output() override;
  FunctionResult download_request() override;
  FunctionResult download_command_control_mode(Line control_mode);
  FunctionResult download_command_set_param();
  FunctionResult download_command_set_config();
  FunctionResult download_command_servo_on();
  FunctionResult download_command_servo_off();
  FunctionResult download_command_clear_fault();
  FunctionResult download_command_servo_reboot();
  FunctionResult download_command_set_servo_zero();
  virtual FunctionResult download_command_position_control() = 0;
  virtual FunctionResult download_command_velocity_control() = 0;
  virtual FunctionResult download_command_torque_control() = 0;

  std::string ip;
  bool comm_enable = true;
  FlagState flag_upload_measured_position_velocity_current = FlagState::SET;
  FlagState flag_upload_measured_error = FlagState::CLEAR;
  // The unified modes the line knows, and the drive's mode-of-operation code per line mode.
  std::map<ActuatorControlMode, Line> control_mode_mapping_from_unified_to_specified;
  std::map<Line, int> mode_of_operation_mapping_from_control_mode;

  // After command_to_output: the line mode of this period, or empty when the unified target
  // mode has no line mode (output_control_mode then still holds the unified value). Kept
  // apart so a unified value never passes for the line mode of the same number.
  std::optional<Line> output_control_mode_line;
  // Drive limits sent by the parameter and configuration commands; nothing sets them.
  double output_config_velocity = 0.0;
  double output_config_acceleration = 0.0;
  double output_config_current = 0.0;
  // The line mode a group dispatched for this drive last period (NONE before the first).
  Line mode_of_operation_output = Line::NONE;

 protected:
  // `name` begins the driver's log lines ("ActuatorYBZELKV1").
  ActuatorYBZELKLine(std::string name, std::string ip, int type);

  // The generation's reading of position, velocity and current.
  virtual ActuatorPvcAnswer read_position_velocity_current() = 0;
  // A line mode that drives the motor: a change to it first sets the drive's mode.
  virtual bool is_motion_mode(Line mode) const;
  // A line mode only this generation dispatches: true when it did (after dispatch_mode).
  virtual bool download_generation_mode(Line mode);
  // Records the dispatch of `mode` for this period.
  void dispatch_mode(Line mode, ActuatorModeOfOperation operation);

 private:
  std::string name_;
};

}  // namespace tarvic_core
