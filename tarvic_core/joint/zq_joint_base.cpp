/*
 * JointBase puts one ActuatorMotor behind joint units and keeps the two in step. On the
 * measurement path, upload refreshes the actuator and update converts its readings through
 * direction, home_position and the two reduction ratios, then recomputes ten protection flags. On
 * the command path, download runs the target-to-command-to-output chain, pushes each output to the
 * actuator in actuator units, then downloads the actuator. Gain writes go through download_gains,
 * which remembers the last gains the motor accepted, so repeats can be skipped. The constructor
 * ends the process instead of building a joint with a wrong actuator type or a zero ratio.
 */
#include "tarvic_core/joint/zq_joint_base.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// Logs at critical level and ends the whole process with FAIL's value. No caller gets control
// back, so no joint object exists with rejected arguments.
[[noreturn]] void refuse_joint(std::string_view reason) {
  Logger::instance().print_critical(fmt::format("JointBase {}, JointBase class init failed", reason));
  process_exit(enum_value(FunctionResult::FAIL));
}

std::shared_ptr<ActuatorMotor> accepted_motor(const JointArgs& args) {
  // The cast yields null both when no actuator was given and when it is of another type, so both
  // cases are refused.
  auto motor = std::dynamic_pointer_cast<ActuatorMotor>(args.actuator);
  if (!motor) refuse_joint("actuator is not ActuatorMotor");
  // Every update and every output conversion divides by one of the two ratios: a zero
  // ratio would send infinite targets to the motor.
  if (args.kinematic_reduction_ratio == 0.0) refuse_joint("kinematic_reduction_ratio is 0");
  if (args.kinetic_reduction_ratio == 0.0) refuse_joint("kinetic_reduction_ratio is 0");
  return motor;
}

// A gain as the log shows it: a decimal number that keeps its ".0", or None.
std::string gain_text(const std::optional<double>& gain) { return gain ? py_repr(*gain) : py_none(); }

// A gain that is present and not zero; anything else is passed on as "no value".
std::optional<double> nonzero_gain(const std::optional<double>& gain) {
  // Examples: 2.5 stays 2.5, while 0.0 and an absent gain both become nullopt. A zero target gain
  // is therefore never sent by flash_control_pid.
  return gain && *gain != 0.0 ? gain : std::nullopt;
}

}  // namespace

// MotionLayers starts from the argument gains with both kinetic gains unset. Every servo and
// command mode of the actuator reads back as OTHER, and OTHER maps to no actuator mode, so
// flash_control_mode sends nothing for it.
JointBase::JointBase(const JointArgs& args)
    : MotionLayers({.position_control_kp = args.position_control_kp,
                    .velocity_control_kp = args.velocity_control_kp,
                    .velocity_control_ki = args.velocity_control_ki,
                    .kinetic_control_kp = std::nullopt,
                    .kinetic_control_ki = std::nullopt,
                    .pd_control_kp = args.pd_control_kp,
                    .pd_control_kd = args.pd_control_kd}),
      actuator(accepted_motor(args)),
      direction(args.direction),
      home_position(args.home_position),
      min_position(args.min_position),
      max_position(args.max_position),
      kinematic_reduction_ratio(args.kinematic_reduction_ratio),
      kinetic_reduction_ratio(args.kinetic_reduction_ratio),
      control_mode_mapping_actuator_to_joint{
          {ActuatorControlMode::NONE, JointControlMode::NONE},
          {ActuatorControlMode::CURRENT, JointControlMode::CURRENT},
          {ActuatorControlMode::KINETIC, JointControlMode::KINETIC},
          {ActuatorControlMode::VELOCITY, JointControlMode::VELOCITY},
          {ActuatorControlMode::POSITION, JointControlMode::POSITION},
          {ActuatorControlMode::TRAPEZOIDAL, JointControlMode::TRAPEZOIDAL},
          {ActuatorControlMode::PD, JointControlMode::PD},
          {ActuatorControlMode::SERVO_ON, JointControlMode::OTHER},
          {ActuatorControlMode::SERVO_OFF, JointControlMode::OTHER},
          {ActuatorControlMode::SERVO_REBOOT, JointControlMode::OTHER},
          {ActuatorControlMode::SERVO_ZERO, JointControlMode::OTHER},
          {ActuatorControlMode::SET_HOME, JointControlMode::OTHER},
          {ActuatorControlMode::FIND_HOME, JointControlMode::OTHER},
          {ActuatorControlMode::CLEAR_FAULT, JointControlMode::OTHER},
          {ActuatorControlMode::SET_PARAM, JointControlMode::OTHER},
          {ActuatorControlMode::SET_CONFIG, JointControlMode::OTHER},
      },
      control_mode_mapping_joint_to_actuator{
          {JointControlMode::NONE, ActuatorControlMode::NONE},
          {JointControlMode::CURRENT, ActuatorControlMode::CURRENT},
          {JointControlMode::KINETIC, ActuatorControlMode::KINETIC},
          {JointControlMode::VELOCITY, ActuatorControlMode::VELOCITY},
          {JointControlMode::POSITION, ActuatorControlMode::POSITION},
          {JointControlMode::TRAPEZOIDAL, ActuatorControlMode::TRAPEZOIDAL},
          {JointControlMode::PD, ActuatorControlMode::PD},
          {JointControlMode::OTHER, std::nullopt},
      } {}

// --- measurement path -------------------------------------------------------------------

FunctionResult JointBase::upload() {
  // Without an actuator neither the read nor update runs, so every joint value keeps what it held
  // before.
  if (!actuator) return kFail;
  actuator->upload({});
  update();
  return kSuccess;
}

FunctionResult JointBase::update() {
  if (!actuator) {
    Logger::instance().print_error("JointBase update actuator is None");
    return kFail;
  }
  // The raw readings are kept in actuator units beside the converted joint values below.
  actuator_state = actuator->state;
  actuator_control_mode = actuator->measured_control_mode;
  actuator_measured_position = actuator->measured_position;
  actuator_measured_velocity = actuator->measured_velocity;
  actuator_measured_acceleration = actuator->measured_acceleration;
  actuator_measured_kinetic = actuator->measured_kinetic;
  actuator_measured_current = actuator->measured_current;

  state = actuator_state;
  const auto mode = control_mode_mapping_actuator_to_joint.find(actuator_control_mode);
  // An actuator mode missing from the map reads as OTHER instead of failing.
  measured_control_mode = mode != control_mode_mapping_actuator_to_joint.end() ? mode->second : JointControlMode::OTHER;

  // Example: actuator position 20, kinematic ratio 10, direction -1, home 0.5 gives 20 / 10 * -1 -
  // 0.5 = -2.5. flash_output_position reverses this: (-2.5 + 0.5) * 10 * -1 = 20.
  measured_position = actuator_measured_position / kinematic_reduction_ratio * direction - home_position;
  measured_velocity = actuator_measured_velocity / kinematic_reduction_ratio * direction;
  measured_acceleration = actuator_measured_acceleration / kinematic_reduction_ratio * direction;
  // Kinetic values scale the other way, by multiplying: 0.2 at the actuator with ratio 10 reads
  // 2.0 at the joint.
  measured_kinetic = actuator_measured_kinetic * kinetic_reduction_ratio * direction;
  // Current is only signed by direction; neither ratio applies to it.
  measured_current = actuator_measured_current * direction;

  // Member pointers let one loop test all ten limits against the values just converted.
  struct Protection {
    FlagState JointBase::* flag;
    double JointBase::* value;
    double JointBase::* limit;
    bool below;  // SET when value < limit; otherwise SET when value > limit
  };
  static constexpr std::array<Protection, 10> kProtections{{
      {&JointBase::flag_protect_min_buffer_position, &JointBase::measured_position,
       &JointBase::protect_min_buffer_position, true},
      {&JointBase::flag_protect_max_buffer_position, &JointBase::measured_position,
       &JointBase::protect_max_buffer_position, false},
      {&JointBase::flag_protect_min_prohibit_position, &JointBase::measured_position,
       &JointBase::protect_min_prohibit_position, true},
      {&JointBase::flag_protect_max_prohibit_position, &JointBase::measured_position,
       &JointBase::protect_max_prohibit_position, false},
      {&JointBase::flag_protect_min_velocity, &JointBase::measured_velocity, &JointBase::protect_min_velocity, true},
      {&JointBase::flag_protect_max_velocity, &JointBase::measured_velocity, &JointBase::protect_max_velocity, false},
      {&JointBase::flag_protect_min_kinetic, &JointBase::measured_kinetic, &JointBase::protect_min_kinetic, true},
      {&JointBase::flag_protect_max_kinetic, &JointBase::measured_kinetic, &JointBase::protect_max_kinetic, false},
      {&JointBase::flag_protect_min_current, &JointBase::measured_current, &JointBase::protect_min_current, true},
      {&JointBase::flag_protect_max_current, &JointBase::measured_current, &JointBase::protect_max_current, false},
  }};
  for (const auto& protection : kProtections) {
    const double value = this->*protection.value;
    const double limit = this->*protection.limit;
    // The comparison is strict, so a value equal to its limit leaves the flag CLEAR. With a min
    // buffer of -1.0, a position of -1.0 is CLEAR and -1.01 is SET. Flags are rewritten on every
    // update, so they clear as soon as the value is back inside.
    const bool outside = protection.below ? value < limit : value > limit;
    this->*protection.flag = outside ? FlagState::SET : FlagState::CLEAR;
  }
  return kSuccess;
}

// --- command path -----------------------------------------------------------------------

FunctionResult JointBase::download() {
  // The chain runs even without an actuator, so output fields are still computed. Each flash step
  // then logs an error, and only the actuator download is skipped.
  run_command_chain();
  if (!actuator) return kFail;
  actuator->download({});
  return kSuccess;
}

// The output fields must be produced before the flash steps read them. Gains and mode reach the
// actuator before the set-points of the same cycle.
void JointBase::run_command_chain() {
  target_to_command();
  command_to_output();
  flash_control_pid();
  flash_control_mode();
  flash_output_position();
  flash_output_velocity();
  flash_output_acceleration();
  flash_output_kinetic();
  flash_output_current();
}

FunctionResult JointBase::flash_control_pid() {
  ActuatorControlPidArgs gains;
  // Only the gains of the output mode are filled and the rest stay unset. CURRENT uses the kinetic
  // gains, and NONE, OTHER and other modes send an empty gain set.
  switch (output_control_mode) {
    case JointControlMode::CURRENT:
    case JointControlMode::KINETIC:
      gains.kinetic_control_kp = nonzero_gain(target_kinetic_control_kp);
      gains.kinetic_control_ki = nonzero_gain(target_kinetic_control_ki);
      break;
    case JointControlMode::VELOCITY:
      gains.velocity_control_kp = nonzero_gain(target_velocity_control_kp);
      gains.velocity_control_ki = nonzero_gain(target_velocity_control_ki);
      break;
    case JointControlMode::POSITION:
    case JointControlMode::TRAPEZOIDAL:
      gains.position_control_kp = nonzero_gain(target_position_control_kp);
      gains.velocity_control_kp = nonzero_gain(target_velocity_control_kp);
      gains.velocity_control_ki = nonzero_gain(target_velocity_control_ki);
      break;
    case JointControlMode::PD:
      gains.pd_control_kp = nonzero_gain(target_pd_control_kp);
      gains.pd_control_kd = nonzero_gain(target_pd_control_kd);
      break;
    default:
      break;
  }
  if (!actuator) {
    Logger::instance().print_error("Joint flash_control_pid actuator is None");
    return kFail;
  }
  // This runs every cycle, even with an empty set. Zero targets arrive as absent through
  // nonzero_gain.
  actuator->set_target_control_pid(gains);
  return kSuccess;
}

FunctionResult JointBase::flash_control_mode() {
  const auto entry = control_mode_mapping_joint_to_actuator.find(output_control_mode);
  // OTHER, or a mode not in the map, sends no mode and counts as success. This is checked before
  // the actuator, so no error is logged for these modes even without one.
  if (entry == control_mode_mapping_joint_to_actuator.end() || !entry->second) return kSuccess;
  if (!actuator) {
    Logger::instance().print_error("Joint flash_control_mode actuator is None");
    return kFail;
  }
  actuator->set_target_control_mode(*entry->second);
  return kSuccess;
}

// This is the shared tail of the five flash_output_* methods. The setter's own result is
// discarded, and success means only that an actuator was there to call.
FunctionResult JointBase::flash_output(std::string_view operation, double value,
                                       FunctionResult (ActuatorMotor::*setter)(double)) {
  if (!actuator) {
    Logger::instance().print_error(fmt::format("Joint {} actuator is None", operation));
    return kFail;
  }
  ((*actuator).*setter)(value);
  return kSuccess;
}

FunctionResult JointBase::flash_output_position() {
  // This is the inverse of update's position formula: home is added back before scaling into
  // actuator units.
  return flash_output("flash_output_position", (output_position + home_position) * kinematic_reduction_ratio * direction,
                      &ActuatorMotor::set_target_position);
}

FunctionResult JointBase::flash_output_velocity() {
  return flash_output("flash_output_velocity", output_velocity * kinematic_reduction_ratio * direction,
                      &ActuatorMotor::set_target_velocity);
}

FunctionResult JointBase::flash_output_acceleration() {
  return flash_output("flash_output_acceleration", output_acceleration * kinematic_reduction_ratio * direction,
                      &ActuatorMotor::set_target_acceleration);
}

FunctionResult JointBase::flash_output_kinetic() {
  // This is the inverse of measured_kinetic. A joint value of 2.0 with ratio 10 and direction 1
  // sends 0.2.
  return flash_output("flash_output_kinetic", output_kinetic / kinetic_reduction_ratio * direction,
                      &ActuatorMotor::set_target_kinetic);
}

FunctionResult JointBase::flash_output_current() {
  return flash_output("flash_output_current", output_current * direction, &ActuatorMotor::set_target_current);
}

FunctionResult JointBase::set_target_control_mode(JointControlMode control_mode) {
  // POSITION_PSEUDO_PD is stored as POSITION, so this setter never leaves that mode in
  // target_control_mode.
  target_control_mode =
      control_mode == JointControlMode::POSITION_PSEUDO_PD ? JointControlMode::POSITION : control_mode;
  return kSuccess;
}

// These setters only store the target. It reaches the motor through flash_control_pid in the next
// download or through download_control_pid.
FunctionResult JointBase::set_target_position_control_kp(std::optional<double> kp) {
  target_position_control_kp = kp;
  return kSuccess;
}

FunctionResult JointBase::set_target_velocity_control_kp(std::optional<double> kp) {
  target_velocity_control_kp = kp;
  return kSuccess;
}

FunctionResult JointBase::set_target_velocity_control_ki(std::optional<double> ki) {
  target_velocity_control_ki = ki;
  return kSuccess;
}

FunctionResult JointBase::set_target_pd_control_kp(std::optional<double> kp) {
  target_pd_control_kp = kp;
  return kSuccess;
}

FunctionResult JointBase::set_target_pd_control_kd(std::optional<double> kd) {
  target_pd_control_kd = kd;
  return kSuccess;
}

FunctionResult JointBase::set_target_position_control(double position, std::optional<double> velocity,
                                                      std::optional<double> acceleration) {
  set_target_control_mode(JointControlMode::POSITION);
  set_target_position(position);
  // An absent or zero velocity or acceleration leaves the earlier target as it was instead of
  // clearing it.
  if (velocity && *velocity != 0.0) set_target_velocity(*velocity);
  if (acceleration && *acceleration != 0.0) set_target_acceleration(*acceleration);
  return kSuccess;
}

FunctionResult JointBase::set_target_velocity_control(double velocity, std::optional<double> acceleration) {
  set_target_control_mode(JointControlMode::VELOCITY);
  set_target_velocity(velocity);
  if (acceleration && *acceleration != 0.0) set_target_acceleration(*acceleration);
  return kSuccess;
}

FunctionResult JointBase::set_target_kinetic_control(double kinetic) {
  set_target_control_mode(JointControlMode::KINETIC);
  set_target_kinetic(kinetic);
  return kSuccess;
}

FunctionResult JointBase::set_target_current_control(double current) {
  set_target_control_mode(JointControlMode::CURRENT);
  set_target_current(current);
  return kSuccess;
}

// Unlike the position setter, PD mode always overwrites velocity, even with 0.
FunctionResult JointBase::set_target_pd_control(double position, double velocity) {
  set_target_control_mode(JointControlMode::PD);
  set_target_position(position);
  set_target_velocity(velocity);
  return kSuccess;
}

// --- gain download ----------------------------------------------------------------------

struct JointBase::GainPair {
  // `target` is the requested gain and `written` is the gain the motor last accepted. Comparing
  // the two decides whether a write can be skipped.
  std::optional<double> JointBase::* target;
  std::optional<double> JointBase::* written;
  std::string_view label;
  std::optional<double> ActuatorControlPidArgs::* argument;
};

FunctionResult JointBase::download_gains(std::string_view operation, std::string_view prefix, const GainPair* pairs,
                                         std::size_t count, bool pass_repeat) {
  // With pass_repeat, when every target equals its written value the method returns success at
  // once: nothing is logged and the actuator is not called. Two absent gains count as equal, while
  // an absent gain and a present one do not.
  if (pass_repeat) {
    bool unchanged = true;
    // The loop stops at the first gain that differs.
    for (std::size_t i = 0; i < count && unchanged; ++i) unchanged = this->*pairs[i].target == this->*pairs[i].written;
    if (unchanged) return kSuccess;
  }

  // Example log line for PD with kp 1.0 and no kd: "Joint download PD pid pd_kp=1.0 pd_kd=None ".
  std::string line(prefix);
  ActuatorControlPidArgs gains;
  for (std::size_t i = 0; i < count; ++i) {
    line += pairs[i].label;
    line += gain_text(this->*pairs[i].target);
    // Unlike flash_control_pid, a zero gain is passed on as it is.
    gains.*pairs[i].argument = this->*pairs[i].target;
  }
  line += ' ';
  Logger::instance().print_debug(line);

  if (!actuator) {
    Logger::instance().print_error(fmt::format("Joint {} actuator is None", operation));
    return kFail;
  }
  // No mode is assigned, so only gains change. pass_repeat is passed on to the actuator as well.
  const FunctionResult result = actuator->download_control_pid(
      {.assign_control_mode = std::nullopt, .pass_repeat = pass_repeat, .gains = gains});
  // Only gains that the motor took count as written, so a refused write is tried again.
  if (result == kSuccess) {
    for (std::size_t i = 0; i < count; ++i) this->*pairs[i].written = this->*pairs[i].target;
  }
  return result;
}

FunctionResult JointBase::download_position_control_pid(bool pass_repeat) {
  static constexpr std::array<GainPair, 3> kGains{{
      {&JointBase::target_position_control_kp, &JointBase::position_control_kp, " p_kp=",
       &ActuatorControlPidArgs::position_control_kp},
      {&JointBase::target_velocity_control_kp, &JointBase::velocity_control_kp, " v_kp=",
       &ActuatorControlPidArgs::velocity_control_kp},
      {&JointBase::target_velocity_control_ki, &JointBase::velocity_control_ki, " v_ki=",
       &ActuatorControlPidArgs::velocity_control_ki},
  }};
  // The position download also writes the velocity loop gains, so a velocity gain change is sent
  // in position mode too.
  return download_gains("download_position_control_pid", "Joint download POSITION pid", kGains.data(), kGains.size(),
                        pass_repeat);
}

FunctionResult JointBase::download_velocity_control_pid(bool pass_repeat) {
  static constexpr std::array<GainPair, 2> kGains{{
      {&JointBase::target_velocity_control_kp, &JointBase::velocity_control_kp, " v_kp=",
       &ActuatorControlPidArgs::velocity_control_kp},
      {&JointBase::target_velocity_control_ki, &JointBase::velocity_control_ki, " v_ki=",
       &ActuatorControlPidArgs::velocity_control_ki},
  }};
  return download_gains("download_velocity_control_pid", "Joint download VELOCITY pid", kGains.data(), kGains.size(),
                        pass_repeat);
}

FunctionResult JointBase::download_kinetic_control_pid(bool pass_repeat) {
  static constexpr std::array<GainPair, 2> kGains{{
      {&JointBase::target_kinetic_control_kp, &JointBase::kinetic_control_kp, " c_kp=",
       &ActuatorControlPidArgs::kinetic_control_kp},
      {&JointBase::target_kinetic_control_ki, &JointBase::kinetic_control_ki, " c_ki=",
       &ActuatorControlPidArgs::kinetic_control_ki},
  }};
  return download_gains("download_kinetic_control_pid", "Joint download KINETIC pid", kGains.data(), kGains.size(),
                        pass_repeat);
}

FunctionResult JointBase::download_current_control_pid(bool pass_repeat) {
  // Current control runs on the kinetic gains.
  return download_kinetic_control_pid(pass_repeat);
}

FunctionResult JointBase::download_pd_control_pid(bool pass_repeat) {
  static constexpr std::array<GainPair, 2> kGains{{
      {&JointBase::target_pd_control_kp, &JointBase::pd_control_kp, " pd_kp=", &ActuatorControlPidArgs::pd_control_kp},
      {&JointBase::target_pd_control_kd, &JointBase::pd_control_kd, " pd_kd=", &ActuatorControlPidArgs::pd_control_kd},
  }};
  return download_gains("download_pd_control_pid", "Joint download PD pid", kGains.data(), kGains.size(), pass_repeat);
}

FunctionResult JointBase::download_control_pid(const JointDownloadControlPidArgs& args) {
  // An assigned mode overrides the output mode. For example, TRAPEZOIDAL or an unassigned NONE
  // both download the position gains.
  switch (args.assign_control_mode.value_or(output_control_mode)) {
    case JointControlMode::CURRENT:
      return download_current_control_pid(args.pass_repeat);
    case JointControlMode::KINETIC:
      return download_kinetic_control_pid(args.pass_repeat);
    case JointControlMode::VELOCITY:
      return download_velocity_control_pid(args.pass_repeat);
    case JointControlMode::PD:
      return download_pd_control_pid(args.pass_repeat);
    default:  // NONE, POSITION, TRAPEZOIDAL and every other mode
      return download_position_control_pid(args.pass_repeat);
  }
}

PositionPseudoPdGains JointBase::calculate_position_pseudo_pd_kp_kd(double kp, double kd) {
  // Without an actuator the given kp and kd come back unchanged, after an error line.
  if (!actuator) {
    Logger::instance().print_error("Joint calculate_position_pseudo_pd_kp_kd actuator is None");
    return {.pseudo_kp = kp, .pseudo_kd = kd};
  }
  return actuator->calculate_position_pseudo_pd_kp_kd(kp, kd);
}

}  // namespace tarvic_core
