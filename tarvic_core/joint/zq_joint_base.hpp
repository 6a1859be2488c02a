#pragma once
// JointBase: one robot joint over one motor.
//
// The robot and its tasks work in joint units, the motor in actuator units. The joint
// converts with a direction, a home offset (joint units) and two reduction ratios:
//   measured (upward, update):
//     position     = actuator / kinematic_ratio * direction - home_position
//     velocity     = actuator / kinematic_ratio * direction          (acceleration alike)
//     kinetic      = actuator * kinetic_ratio * direction
//     current      = actuator * direction
//   output (downward, flash_output_*), the inverse of the above for direction +-1:
//     position     = (output + home_position) * kinematic_ratio * direction
//     velocity     = output * kinematic_ratio * direction            (acceleration alike)
//     kinetic      = output / kinetic_ratio * direction
//     current      = output * direction
// Verbs: upload reads the motor and then updates; update converts what the motor holds;
// set_target_* caches in the joint; flash_* writes into the motor's target cache without
// sending; download runs target -> command -> output -> flash and has the motor send.
//
// A joint refers to its motor (shared) and never frees it. It refuses, by ending the
// process, anything but a motor and a reduction ratio of 0.
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_joint_control_mode.hpp"

namespace tarvic_core {

struct JointArgs {
  std::shared_ptr<ActuatorBase> actuator;
  double direction = 1;
  double home_position = 0.0;
  double min_position = 0.0;
  double max_position = 0.0;
  double kinematic_reduction_ratio = 1.0;
  double kinetic_reduction_ratio = 1.0;
  std::optional<double> position_control_kp;
  std::optional<double> velocity_control_kp;
  std::optional<double> velocity_control_ki;
  std::optional<double> pd_control_kp;
  std::optional<double> pd_control_kd;
};

struct JointDownloadControlPidArgs {
  // The mode whose gains are downloaded; empty: the joint's output control mode.
  std::optional<JointControlMode> assign_control_mode;
  // Skip the download when the mode's target gains equal those last written.
  bool pass_repeat = true;
};

// The layers and gains are MotionLayers, in joint units, with JointControlMode throughout.
class JointBase : public MotionLayers<JointControlMode> {
 public:
  explicit JointBase(const JointArgs& args);
  virtual ~JointBase() = default;

  // --- measurement path ---
  FunctionResult upload();
  FunctionResult update();
  int get_state() const { return state; }

  // --- command path ---
  // run_command_chain, then the motor's own download.
  FunctionResult download();
  // target -> command -> output, then every flash step (gains, mode, position, velocity,
  // acceleration, kinetic, current): the motor's target layer is ready to send. Every
  // step runs; a failing one reports for itself. The joint group runs this for each joint
  // and sends once for all.
  void run_command_chain();

  // --- gain download ---
  FunctionResult download_control_pid(const JointDownloadControlPidArgs& args);
  FunctionResult download_position_control_pid(bool pass_repeat = true);
  FunctionResult download_velocity_control_pid(bool pass_repeat = true);
  FunctionResult download_kinetic_control_pid(bool pass_repeat = true);
  FunctionResult download_current_control_pid(bool pass_repeat = true);
  FunctionResult download_pd_control_pid(bool pass_repeat = true);

  FunctionResult flash_control_pid();
  FunctionResult flash_control_mode();
  FunctionResult flash_output_position();
  FunctionResult flash_output_velocity();
  FunctionResult flash_output_acceleration();
  FunctionResult flash_output_kinetic();
  FunctionResult flash_output_current();

  // target_to_command and command_to_output (plain copies) come with MotionLayers.

  // POSITION_PSEUDO_PD is stored as POSITION (its gains are set separately).
  FunctionResult set_target_control_mode(JointControlMode control_mode);
  // set_target_position ... set_target_current store as given (MotionLayers).
  FunctionResult set_target_position_control_kp(std::optional<double> kp);
  FunctionResult set_target_velocity_control_kp(std::optional<double> kp);
  FunctionResult set_target_velocity_control_ki(std::optional<double> ki);
  FunctionResult set_target_pd_control_kp(std::optional<double> kp);
  FunctionResult set_target_pd_control_kd(std::optional<double> kd);

  // Composite setters: the mode, then the targets. A velocity or acceleration that is
  // empty or 0 is skipped, so the earlier target stays.
  FunctionResult set_target_position_control(double position, std::optional<double> velocity = std::nullopt,
                                             std::optional<double> acceleration = std::nullopt);
  FunctionResult set_target_velocity_control(double velocity, std::optional<double> acceleration = std::nullopt);
  FunctionResult set_target_kinetic_control(double kinetic);
  FunctionResult set_target_current_control(double current);
  // The velocity is always stored (0 when not given).
  FunctionResult set_target_pd_control(double position, double velocity = 0.0);

  // The motor's pseudo-PD gains for a PD pair.
  PositionPseudoPdGains calculate_position_pseudo_pd_kp_kd(double kp, double kd);

  // --- fields, after those of MotionLayers (whose held gains are the gains as last
  // written to the motor), in construction order ---
  std::shared_ptr<ActuatorMotor> actuator;
  double direction;
  double home_position;
  double min_position;
  double max_position;
  double kinematic_reduction_ratio;
  double kinetic_reduction_ratio;

  double kinetic_transmission_ratio = 1;
  double radius = 0;
  double rate_speed = 0;
  int state = 0;

  // Output limits: kept for robot applications; the joint does not apply them.
  double output_min_position = 0.0;
  double output_min_velocity = 0.0;
  double output_min_acceleration = 0.0;
  double output_min_kinetic = 0.0;
  double output_max_position = 0.0;
  double output_max_velocity = 0.0;
  double output_max_acceleration = 0.0;
  double output_max_kinetic = 0.0;

  // Protection thresholds; update sets each flag afresh (strict comparison, no latching).
  double protect_min_buffer_position = 0.0;
  double protect_min_prohibit_position = 0.0;
  double protect_min_velocity = 0.0;
  double protect_min_kinetic = 0.0;
  double protect_min_current = 0.0;
  FlagState flag_protect_min_buffer_position = FlagState::CLEAR;
  FlagState flag_protect_min_prohibit_position = FlagState::CLEAR;
  FlagState flag_protect_min_velocity = FlagState::CLEAR;
  FlagState flag_protect_min_kinetic = FlagState::CLEAR;
  FlagState flag_protect_min_current = FlagState::CLEAR;
  double protect_max_buffer_position = 0.0;
  double protect_max_prohibit_position = 0.0;
  double protect_max_velocity = 0.0;
  double protect_max_kinetic = 0.0;
  double protect_max_current = 0.0;
  FlagState flag_protect_max_buffer_position = FlagState::CLEAR;
  FlagState flag_protect_max_prohibit_position = FlagState::CLEAR;
  FlagState flag_protect_max_velocity = FlagState::CLEAR;
  FlagState flag_protect_max_kinetic = FlagState::CLEAR;
  FlagState flag_protect_max_current = FlagState::CLEAR;

  // Raw copies of the motor's values, in actuator units, as of the last update.
  int actuator_state = 0;
  ActuatorControlMode actuator_control_mode = ActuatorControlMode::NONE;
  double actuator_measured_position = 0.0;
  double actuator_measured_velocity = 0.0;
  double actuator_measured_acceleration = 0.0;
  double actuator_measured_kinetic = 0.0;
  double actuator_measured_current = 0.0;

  // Motor mode -> joint mode (a mode without an entry reads as OTHER), and joint mode ->
  // motor mode (empty or missing: the motor's mode is left as it is). Each joint owns
  // its own copy.
  std::map<ActuatorControlMode, JointControlMode> control_mode_mapping_actuator_to_joint;
  std::map<JointControlMode, std::optional<ActuatorControlMode>> control_mode_mapping_joint_to_actuator;

 private:
  struct GainPair;
  FunctionResult download_gains(std::string_view operation, std::string_view prefix, const GainPair* pairs,
                                std::size_t count, bool pass_repeat);
  FunctionResult flash_output(std::string_view operation, double value,
                              FunctionResult (ActuatorMotor::*setter)(double));
};

}  // namespace tarvic_core
