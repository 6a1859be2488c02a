#pragma once
// ActuatorYBZELKV1: one drive of the older actuator line speaking protocol v1, addressed by
// its IPv4 address (also its id). Each period `upload` reads position, velocity and current
// (and the error triple on request); `download` turns the unified target mode into at most one
// control-mode change and one drive command. Every request goes through the platform's
// older-line operations. The drive measures no torque: the current stands for it.
#include <map>
#include <optional>
#include <string>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_control_mode.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_type.hpp"

namespace tarvic_core {

class ActuatorYBZELKV1 : public ActuatorMotor {
 public:
  explicit ActuatorYBZELKV1(std::string ip = "192.168.102.161", ActuatorYBZELKV1Type type = ActuatorYBZELKV1Type::NONE);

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
  FunctionResult download_command_control_mode(ActuatorYBZELKV1ControlMode control_mode);
  FunctionResult download_command_set_param();
  FunctionResult download_command_set_config();
  FunctionResult download_command_servo_on();
  FunctionResult download_command_servo_off();
  FunctionResult download_command_clear_fault();
  FunctionResult download_command_servo_reboot();
  FunctionResult download_command_set_servo_zero();
  FunctionResult download_command_position_control();
  FunctionResult download_command_velocity_control();
  FunctionResult download_command_torque_control();
  FunctionResult download_command_current_control();

  std::string ip;
  bool comm_enable = true;
  FlagState flag_upload_measured_position_velocity_current = FlagState::SET;
  FlagState flag_upload_measured_error = FlagState::CLEAR;
  // The unified modes the line knows, and the drive's mode-of-operation code per line mode.
  std::map<ActuatorControlMode, ActuatorYBZELKV1ControlMode> control_mode_mapping_from_unified_to_specified;
  std::map<ActuatorYBZELKV1ControlMode, int> mode_of_operation_mapping_from_control_mode;

  // After command_to_output: the line mode of this period, or empty when the unified target
  // mode has no line mode (output_control_mode then still holds the unified value). Kept
  // apart so a unified value never passes for the line mode of the same number.
  std::optional<ActuatorYBZELKV1ControlMode> output_control_mode_line;
  // Drive limits sent by the parameter and configuration commands; nothing sets them.
  double output_config_velocity = 0.0;
  double output_config_acceleration = 0.0;
  double output_config_current = 0.0;
  // The line mode a group dispatched for this drive last period (NONE before the first).
  ActuatorYBZELKV1ControlMode mode_of_operation_output = ActuatorYBZELKV1ControlMode::NONE;

 private:
  FunctionResult set_point_answer(const FunctionResult& answer, bool clear_timeout_on_reply);
};

}  // namespace tarvic_core
