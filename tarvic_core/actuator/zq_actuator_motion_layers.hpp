#pragma once
// MotionLayers: the motion state that a motor and a joint over it both keep, under the same
// names, each in its own units and with its own control-mode type:
//   target   - what the layers above want;
//   command  - the target as taken over for the current control period;
//   output   - what goes down in the current period;
//   measured - what came up last;
// each a control mode, position, velocity, acceleration, kinetic value (torque) and
// current; and two gain sets, the held gains (what the device holds, or what a joint last
// wrote to its motor) and the target gains (what is wanted next).
//
// The plain target setters and the two copy steps of the download chain are written here
// once. ActuatorMotor re-declares them as virtual operations (its drivers extend them) that
// run these; JointBase uses them as they are. Everything is a field store: no allocation,
// no log line.
#include <array>
#include <optional>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

// The seven control gains by name; an empty gain means "no value" (which is not 0).
struct ActuatorControlPidArgs {
  std::optional<double> position_control_kp;
  std::optional<double> velocity_control_kp;
  std::optional<double> velocity_control_ki;
  std::optional<double> kinetic_control_kp;
  std::optional<double> kinetic_control_ki;
  std::optional<double> pd_control_kp;
  std::optional<double> pd_control_kd;
};

// `ControlMode` is an enumeration with NONE = 0; `OutputControlMode` is the type of the
// output layer's mode (a motor's driver puts its own device code there).
template <class ControlMode, class OutputControlMode = ControlMode>
class MotionLayers {
 public:
  MotionLayers() = default;
  // Both gain sets start from `gains`: what is wanted is what is held.
  explicit MotionLayers(const ActuatorControlPidArgs& gains) {
    for (const GainFields& fields : kGainFields) {
      this->*fields.held = gains.*fields.given;
      this->*fields.target = gains.*fields.given;
    }
  }

  FunctionResult set_target_position(double position) { return store(target_position, position); }
  FunctionResult set_target_velocity(double velocity) { return store(target_velocity, velocity); }
  FunctionResult set_target_acceleration(double acceleration) { return store(target_acceleration, acceleration); }
  FunctionResult set_target_kinetic(double kinetic) { return store(target_kinetic, kinetic); }
  FunctionResult set_target_current(double current) { return store(target_current, current); }

  // All six fields, unconditionally: the same target goes down every period until it changes.
  void target_to_command() {
    command_control_mode = target_control_mode;
    command_position = target_position;
    command_velocity = target_velocity;
    command_acceleration = target_acceleration;
    command_kinetic = target_kinetic;
    command_current = target_current;
  }
  void command_to_output() {
    output_control_mode = static_cast<OutputControlMode>(command_control_mode);
    output_position = command_position;
    output_velocity = command_velocity;
    output_acceleration = command_acceleration;
    output_kinetic = command_kinetic;
    output_current = command_current;
  }

  // Held gains.
  std::optional<double> position_control_kp;
  std::optional<double> velocity_control_kp;
  std::optional<double> velocity_control_ki;
  std::optional<double> kinetic_control_kp;
  std::optional<double> kinetic_control_ki;
  std::optional<double> pd_control_kp;
  std::optional<double> pd_control_kd;

  ControlMode target_control_mode = ControlMode::NONE;
  double target_position = 0.0;
  double target_velocity = 0.0;
  double target_acceleration = 0.0;
  double target_kinetic = 0.0;
  double target_current = 0.0;

  // Gains wanted next.
  std::optional<double> target_position_control_kp;
  std::optional<double> target_velocity_control_kp;
  std::optional<double> target_velocity_control_ki;
  std::optional<double> target_kinetic_control_kp;
  std::optional<double> target_kinetic_control_ki;
  std::optional<double> target_pd_control_kp;
  std::optional<double> target_pd_control_kd;

  ControlMode measured_control_mode = ControlMode::NONE;
  double measured_position = 0.0;
  double measured_velocity = 0.0;
  double measured_acceleration = 0.0;
  double measured_kinetic = 0.0;
  double measured_current = 0.0;

  ControlMode command_control_mode = ControlMode::NONE;
  double command_position = 0.0;
  double command_velocity = 0.0;
  double command_acceleration = 0.0;
  double command_kinetic = 0.0;
  double command_current = 0.0;

  OutputControlMode output_control_mode{};
  double output_position = 0.0;
  double output_velocity = 0.0;
  double output_acceleration = 0.0;
  double output_kinetic = 0.0;
  double output_current = 0.0;

 protected:
  // Each present gain (0 included) replaces its target gain; an absent one leaves it.
  void take_target_gains(const ActuatorControlPidArgs& gains) {
    for (const GainFields& fields : kGainFields) {
      if (gains.*fields.given) this->*fields.target = gains.*fields.given;
    }
  }

 private:
  using Gain = std::optional<double> MotionLayers::*;
  struct GainFields {
    Gain held;
    Gain target;
    std::optional<double> ActuatorControlPidArgs::* given;
  };
  static constexpr std::array<GainFields, 7> kGainFields{{
      {&MotionLayers::position_control_kp, &MotionLayers::target_position_control_kp,
       &ActuatorControlPidArgs::position_control_kp},
      {&MotionLayers::velocity_control_kp, &MotionLayers::target_velocity_control_kp,
       &ActuatorControlPidArgs::velocity_control_kp},
      {&MotionLayers::velocity_control_ki, &MotionLayers::target_velocity_control_ki,
       &ActuatorControlPidArgs::velocity_control_ki},
      {&MotionLayers::kinetic_control_kp, &MotionLayers::target_kinetic_control_kp,
       &ActuatorControlPidArgs::kinetic_control_kp},
      {&MotionLayers::kinetic_control_ki, &MotionLayers::target_kinetic_control_ki,
       &ActuatorControlPidArgs::kinetic_control_ki},
      {&MotionLayers::pd_control_kp, &MotionLayers::target_pd_control_kp, &ActuatorControlPidArgs::pd_control_kp},
      {&MotionLayers::pd_control_kd, &MotionLayers::target_pd_control_kd, &ActuatorControlPidArgs::pd_control_kd},
  }};

  static FunctionResult store(double& field, double value) {
    field = value;
    return FunctionResult::SUCCESS;
  }
};

}  // namespace tarvic_core
