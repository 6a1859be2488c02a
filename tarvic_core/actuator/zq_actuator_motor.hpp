#pragma once
// ActuatorMotor: the generic model of one motor, and the base of every motor driver.
//
// The four layers of motion state and the two gain sets are MotionLayers, in actuator
// units: the target is what the joints, tasks or the robot want, the output what goes to
// the device, the measured layer what the device last reported.
// Setters and getters touch the cached fields only. Data reaches the device only through
// download (target -> command -> output -> download_request) and comes from it only
// through upload; in this class both are driver hooks that do nothing.
//
// Every per-period operation here is a handful of field stores: no allocation, no log.
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_base.hpp"
#include "tarvic_core/actuator/zq_actuator_motion_layers.hpp"
#include "tarvic_core/predefine/zq_actuator_control_mode.hpp"
#include "tarvic_core/predefine/zq_actuator_manufactor.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"

namespace tarvic_core {

struct ActuatorDownloadControlPidArgs {
  // Send the gain set of this control mode (a device code) instead of the one of the
  // current output control mode. The motor model ignores it.
  std::optional<int> assign_control_mode;
  // Skip gains equal to those the device already holds. The motor model ignores it.
  bool pass_repeat = true;
  ActuatorControlPidArgs gains;
};

// FAIL when the motor has no conversion for the pair: the gains then mean nothing and the
// caller keeps the gains it had.
struct PositionPseudoPdGains {
  FunctionResult result = FunctionResult::SUCCESS;
  double pseudo_kp = 0.0;
  double pseudo_kd = 0.0;
};

// The older line's error report: the axis, motor and encoder error values (empty: none came).
using ActuatorErrorTriple = std::array<std::optional<long long>, 3>;

// The error last read from a device: the smart actuators report an error value, the older
// line a list of error names before its first read and an error triple after.
using ActuatorErrorValue = std::variant<long long, std::vector<std::string>, ActuatorErrorTriple>;

// The output layer's control mode is an int: an ActuatorControlMode value after
// command_to_output, then the driver's own device code.
class ActuatorMotor : public ActuatorBase, public MotionLayers<ActuatorControlMode, int> {
 public:
  // Consecutive timed-out periods after which a motor counts as unreachable.
  static constexpr int kAccessibleCheckCountLimit = 50;

  // `type` is the driver's model code; every model enumeration has NONE = 0.
  explicit ActuatorMotor(std::string id = "", ActuatorManufactor manufactor = ActuatorManufactor::NONE,
                         int type = 0)
      : ActuatorBase(std::move(id)), manufactor(manufactor), type(type) {}

  // --- lifecycle: do nothing and succeed; download runs the chain ---
  FunctionResult init(const LifecycleOptions& options) override;
  FunctionResult comm(const LifecycleOptions& options) override;
  FunctionResult check(const LifecycleOptions& options) override;
  FunctionResult subscribe(const LifecycleOptions& options) override;
  FunctionResult upload(const LifecycleOptions& options) override;
  // target_to_command, command_to_output, download_request; SUCCESS whatever they report.
  FunctionResult download(const LifecycleOptions& options) override;

  // Target gains in the motor model; the smart-actuator driver sends them to the device.
  virtual FunctionResult download_control_pid(const ActuatorDownloadControlPidArgs& args);
  virtual FunctionResult target_to_command();
  virtual FunctionResult command_to_output();
  // The per-period request step that sends the output layer (driver work).
  virtual FunctionResult download_request();

  // --- getters: cached values ---
  int get_accessible() const { return accessible; }
  int get_state() const { return state; }
  int get_error_code() const { return error_code; }
  int get_mode_of_operation() const { return mode_of_operation; }
  ActuatorControlMode get_target_control_mode() const { return target_control_mode; }
  double get_target_position() const { return target_position; }
  double get_target_velocity() const { return target_velocity; }
  double get_target_acceleration() const { return target_acceleration; }
  double get_target_kinetic() const { return target_kinetic; }
  double get_target_current() const { return target_current; }
  ActuatorControlMode get_command_control_mode() const { return command_control_mode; }
  double get_command_position() const { return command_position; }
  double get_command_velocity() const { return command_velocity; }
  double get_command_acceleration() const { return command_acceleration; }
  double get_command_kinetic() const { return command_kinetic; }
  double get_command_current() const { return command_current; }
  int get_output_control_mode() const { return output_control_mode; }
  double get_output_position() const { return output_position; }
  double get_output_velocity() const { return output_velocity; }
  double get_output_acceleration() const { return output_acceleration; }
  double get_output_kinetic() const { return output_kinetic; }
  double get_output_current() const { return output_current; }
  ActuatorControlMode get_measured_control_mode() const { return measured_control_mode; }
  FlagState get_flag_enable() const { return flag_enable; }
  FlagState get_flag_timeout() const { return flag_timeout; }
  FlagState get_flag_encoder() const { return flag_encoder; }
  FlagState get_flag_encoder_ready() const { return flag_encoder_ready; }

  // --- hooks that the robot calls on every actuator; nothing to do in the model ---
  virtual FunctionResult set_servo_on();
  virtual FunctionResult set_servo_off();
  virtual FunctionResult set_clear_fault();
  virtual FunctionResult update_receive_data();
  virtual FunctionResult update_send_data();

  // --- target setters: cache only, no check, no limit ---
  virtual FunctionResult set_target_control_pid(const ActuatorControlPidArgs& gains);
  virtual FunctionResult set_target_control_mode(ActuatorControlMode control_mode);
  virtual FunctionResult set_target_position(double position);
  virtual FunctionResult set_target_velocity(double velocity);
  virtual FunctionResult set_target_acceleration(double acceleration);
  virtual FunctionResult set_target_kinetic(double kinetic);
  virtual FunctionResult set_target_current(double current);
  // Composite setters: the mode and its targets in one call; an empty optional target
  // keeps its earlier value, a given 0 is stored.
  virtual FunctionResult set_target_position_control(double position, std::optional<double> velocity,
                                                     std::optional<double> acceleration);
  virtual FunctionResult set_target_velocity_control(double velocity, std::optional<double> acceleration);
  virtual FunctionResult set_target_kinetic_control(double kinetic);
  virtual FunctionResult set_target_pd_control(double position, double velocity);

  // Absolute encoder (smart-actuator driver only).
  virtual FunctionResult upload_absolute_position();
  virtual FunctionResult download_absolute_zero();

  // The motor's pseudo-PD position gains for a PD pair; the identity in the model.
  virtual PositionPseudoPdGains calculate_position_pseudo_pd_kp_kd(double kp, double kd);

  // The robot's per-period accessibility bookkeeping, from the flag_timeout that the last
  // upload left: up to kAccessibleCheckCountLimit timed-out periods in a row keep the
  // motor accessible, the next one clears flag_accessible (the count holds at the
  // limit); one period without a time-out resets both.
  void update_flag_accessible();

  // --- fields (public: drivers, joints and the robot read and write them directly) ---
  ActuatorManufactor manufactor = ActuatorManufactor::NONE;
  int type = 0;
  int accessible = 0;
  int state = 0;
  int error_code = 0;
  int mode_of_operation = 0;
  int download_control_mode = 0;
  FlagState flag_calibration = FlagState::CLEAR;
  FlagState flag_enable = FlagState::CLEAR;
  FlagState flag_timeout = FlagState::CLEAR;
  FlagState flag_encoder = FlagState::CLEAR;
  FlagState flag_encoder_ready = FlagState::CLEAR;

  // The error last read from the device, beside the measured layer.
  ActuatorErrorValue measured_error_value = 0LL;

  int accessible_check_count = 0;
  FlagState flag_accessible = FlagState::SET;
};

}  // namespace tarvic_core
