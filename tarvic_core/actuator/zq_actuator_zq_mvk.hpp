#pragma once
// ActuatorZQMVK: the motor model of one smart actuator of the newer line, addressed by
// its IPv4 address.
//
// The driver owns no socket: every exchange is one `zq_mvk_` operation of the platform,
// fetched anew from HardwareInterface::instance() at each call, with the actuator's `ip`.
// Every period the owner calls upload (feedback into the measured layer) and, after its
// algorithm step, download (target -> command -> output, then the request state machine:
// gains when they changed, the mode of operation on a change into a motion mode, then the
// one request the output control mode names).
//
// Control modes are numbers throughout: the target layer holds unified ActuatorControlMode
// codes, `output_control_mode` the line's ActuatorZQMVKControlMode code after the
// translation (or the unified code when the table has no row for it), and every test and
// table lookup compares the numbers, whatever enumeration a value came from.
//
// With `flag_use_fast` true the feedback and error reads, the gain writes, the mode of
// operation, servo on/off, clear fault and the five set-points use the no-reply `_fast`
// operations; reboot, zero, absolute zero, parameters, configuration, the absolute encoder
// and the start-up steps always use the plain ones.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/predefine/zq_actuator_zq_mvk_type.hpp"

namespace tarvic_core {

// The motion limits of download_command_set_param; an empty value is sent as no value.
struct ActuatorZQMVKParamArgs {
  std::optional<double> motor_max_speed;
  std::optional<double> motor_max_acceleration;
  std::optional<double> motor_max_current;
};

// The configuration of download_command_set_config, in the order the actuator takes it.
struct ActuatorZQMVKConfigArgs {
  std::optional<double> actuator_type;
  std::optional<double> actuator_comm_hardware_type;
  std::optional<double> actuator_direction;
  std::optional<double> actuator_reduction_ratio;
  std::optional<double> motor_type;
  std::optional<double> motor_hardware_type;
  std::optional<double> motor_vbus;
  std::optional<double> motor_direction;
  std::optional<double> motor_max_speed;
  std::optional<double> motor_max_acceleration;
  std::optional<double> motor_max_current;
};

class ActuatorZQMVK : public ActuatorMotor {
 public:
  // Rows (key, value) in construction order; a lookup compares numbers.
  using ModeTable = std::vector<std::pair<int, int>>;

  explicit ActuatorZQMVK(std::string ip = "192.168.137.100", ActuatorZQMVKType type = ActuatorZQMVKType::NONE);

  // The row of `table` whose key equals `mode`, or no value.
  static std::optional<int> lookup(const ModeTable& table, int mode);

  // --- start-up (options: comm takes enable (true) and use_fast (false), subscribe takes
  // enable (false); everything else is ignored) ---
  FunctionResult init(const LifecycleOptions& options) override;
  FunctionResult comm(const LifecycleOptions& options) override;
  FunctionResult check(const LifecycleOptions& options) override;
  FunctionResult subscribe(const LifecycleOptions& options) override;

  // --- feedback ---
  // Both reads, their results dropped; always SUCCESS.
  FunctionResult upload(const LifecycleOptions& options) override;
  // FAIL when the answer carries no readings; a true time-out mark sets flag_timeout and
  // keeps the measurements (SUCCESS); otherwise the readings are stored.
  FunctionResult upload_measured_position_velocity_current_torque();
  // Served once per request of flag_upload_measured_error (cleared before the read).
  FunctionResult upload_measured_error();

  // --- per-period download ---
  FunctionResult download(const LifecycleOptions& options) override;
  FunctionResult target_to_command() override;
  // The base copy, then the unified mode translated into the line's mode.
  FunctionResult command_to_output() override;
  FunctionResult download_request() override;

  // The output control mode as the request cycle acts on it: `output_control_mode`, except
  // that an untranslated unified TRAJECTORY or GET_PARAM (whose numbers the line gives to
  // PD and SET_PARAM) reads as -1, a mode the line has no request for.
  int request_control_mode() const;

  // --- gains ---
  FunctionResult download_control_pid(const ActuatorDownloadControlPidArgs& args) override;
  FunctionResult download_position_control_pid(bool pass_repeat = true);
  FunctionResult download_velocity_control_pid(bool pass_repeat = true);
  // The current-loop gains are never written: both answer SUCCESS and do nothing.
  FunctionResult download_kinetic_control_pid(bool pass_repeat = true);
  FunctionResult download_current_control_pid(bool pass_repeat = true);
  FunctionResult download_pd_control_pid(bool pass_repeat = true);

  // --- one-shot commands ---
  // FAIL (with an error line, nothing sent) for a mode without a mode-of-operation code,
  // FAIL when the platform does not answer SUCCESS.
  FunctionResult download_command_control_mode(int control_mode);
  FunctionResult download_command_servo_on();
  FunctionResult download_command_servo_off();
  FunctionResult download_command_servo_reboot();
  FunctionResult download_command_servo_zero();
  FunctionResult download_command_set_pid();
  FunctionResult download_command_clear_fault();
  FunctionResult download_command_set_param(const ActuatorZQMVKParamArgs& args = {});
  FunctionResult download_command_set_config(const ActuatorZQMVKConfigArgs& args = {});
  FunctionResult download_command_absolute_zero();

  // --- set-points of the output layer; FAIL only when the plain form answers a result
  // other than SUCCESS ---
  FunctionResult download_command_position_control();
  FunctionResult download_command_velocity_control();
  FunctionResult download_command_torque_control();
  FunctionResult download_command_current_control();
  FunctionResult download_command_pd_control();

  // --- target setters ---
  FunctionResult set_target_position_control(double position, std::optional<double> velocity,
                                             std::optional<double> acceleration) override;
  FunctionResult set_target_velocity_control(double velocity, std::optional<double> acceleration) override;
  FunctionResult set_target_kinetic_control(double kinetic) override;
  FunctionResult set_target_current_control(double current);
  FunctionResult set_target_pd_control(double position, double velocity) override;

  // --- absolute encoder ---
  // The platform's answer unchanged (its position, or no value when the actuator did not
  // answer); upload_absolute_position() returns that answer's result.
  ActuatorPositionAnswer upload_absolute_position_reading();
  FunctionResult upload_absolute_position() override;
  FunctionResult download_absolute_zero() override;

  // The model's position-loop kp and velocity-loop kp for a PD pair, each rounded to 4
  // places (ties to even). A model without a conversion (NONE included) logs one error
  // naming the address and the model and answers FAIL.
  PositionPseudoPdGains calculate_position_pseudo_pd_kp_kd(double kp, double kd) override;
  // The rounding of the pseudo-PD gains: 4 places, an exact tie to the even digit.
  static double round_pseudo_pd_gain(double value);

  std::string ip;
  bool comm_enable = true;
  bool flag_use_fast = false;
  FlagState flag_upload_measured_position_velocity_current = FlagState::SET;
  FlagState flag_upload_measured_error = FlagState::CLEAR;
  // Unified ActuatorControlMode -> ActuatorZQMVKControlMode.
  ModeTable control_mode_mapping_from_unified_to_specified;
  // ActuatorZQMVKControlMode (motion modes) -> MVKModeOfOperation code.
  ModeTable mode_of_operation_mapping_from_control_mode;

 private:
  void log_pid_gains() const;
};

}  // namespace tarvic_core
