/*
 * Implements the newer-line smart actuator on top of ActuatorMotor, sending every exchange through
 * the platform's zq_mvk operations with the actuator's ip. comm fixes whether the no-reply fast
 * forms are used; upload fills the measured layer from a feedback read and an on-request error
 * read. download copies target to command to output and translates the unified mode through the
 * first table. download_request then writes changed gains, writes the mode of operation when a
 * motion mode differs from download_control_mode, and sends the request the mode names.
 * download_control_mode carries that decision from one period to the next.
 */
#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"

#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"
#include "tarvic_core/predefine/zq_actuator_zq_mvk_control_mode.hpp"
#include "tarvic_core/tools/zq_tools_pd_conversion.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

using Mode = ActuatorZQMVKControlMode;
using Unified = ActuatorControlMode;
using Moo = ActuatorModeOfOperation;
using zq_mvk::MVKModeOfOperation;

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// The per-period gain download's arguments, built once: no new gain, repeat check on.
const ActuatorDownloadControlPidArgs kNoNewGains{};

// The overloads turn codes of the three enumerations into plain ints, so tables and switch case
// labels compare them as numbers; constexpr lets them serve as case labels.
constexpr int code(Mode mode) { return enum_value(mode); }
constexpr int code(Unified mode) { return enum_value(mode); }
constexpr int code(Moo mode) { return enum_value(mode); }

// A value of the request cycle that is no mode at all.
constexpr int kNoLineMode = -1;

ZqMvkOperations& mvk() { return HardwareInterface::instance().platform().zq_mvk(); }

// Used for every optional value in the logs, the parameter and configuration fields as well as the
// gains.
std::string gain_text(const std::optional<double>& gain) { return gain ? py_repr(*gain) : py_none(); }

// These five are exactly the keys of the mode-of-operation table, and only they trigger a
// mode-of-operation write in download_request.
bool is_motion_mode(int mode) {
  return mode == code(Mode::CURRENT) || mode == code(Mode::KINETIC) || mode == code(Mode::VELOCITY) ||
         mode == code(Mode::POSITION) || mode == code(Mode::PD);
}

}  // namespace

// The model reaches the base as its number. TRAPEZOIDAL shares the line's POSITION code, so a
// trapezoidal target goes out as a plain position set-point; unified modes with no row leave
// output_control_mode as the base copy set it.
ActuatorZQMVK::ActuatorZQMVK(std::string ip_address, ActuatorZQMVKType model)
    : ActuatorMotor(ip_address, ActuatorManufactor::ZQMVK, enum_value(model)),
      ip(std::move(ip_address)),
      control_mode_mapping_from_unified_to_specified{
          {code(Unified::NONE), code(Mode::NONE)},
          {code(Unified::CURRENT), code(Mode::CURRENT)},
          {code(Unified::KINETIC), code(Mode::KINETIC)},
          {code(Unified::VELOCITY), code(Mode::VELOCITY)},
          {code(Unified::POSITION), code(Mode::POSITION)},
          {code(Unified::TRAPEZOIDAL), code(Mode::POSITION)},
          {code(Unified::PD), code(Mode::PD)},
          {code(Unified::SERVO_ON), code(Mode::SERVO_ON)},
          {code(Unified::SERVO_OFF), code(Mode::SERVO_OFF)},
          {code(Unified::SERVO_REBOOT), code(Mode::SERVO_REBOOT)},
          {code(Unified::SERVO_ZERO), code(Mode::SERVO_ZERO)},
          {code(Unified::SET_PID), code(Mode::SET_PID)},
          {code(Unified::SET_PARAM), code(Mode::SET_PARAM)},
          {code(Unified::CLEAR_FAULT), code(Mode::CLEAR_FAULT)},
      },
      mode_of_operation_mapping_from_control_mode{
          {code(Mode::CURRENT), MVKModeOfOperation::CURRENT_CONTROL},
          {code(Mode::KINETIC), MVKModeOfOperation::TORQUE_CONTROL},
          {code(Mode::VELOCITY), MVKModeOfOperation::VELOCITY_CONTROL},
          {code(Mode::POSITION), MVKModeOfOperation::POSITION_CONTROL},
          {code(Mode::PD), MVKModeOfOperation::PD_CONTROL},
      } {}

// Linear scan in row order, so on a duplicate key the first row wins. Example: the unified table
// with code(Unified::TRAPEZOIDAL) yields code(Mode::POSITION).
std::optional<int> ActuatorZQMVK::lookup(const ModeTable& table, int mode) {
  for (const auto& [key, value] : table) {
    if (key == mode) return value;
  }
  return std::nullopt;
}

// --- start-up ---------------------------------------------------------------------------

FunctionResult ActuatorZQMVK::init(const LifecycleOptions&) {
  mvk().zq_mvk_init({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::comm(const LifecycleOptions& options) {
  // Defaults are enabled and the replying forms; the flag_use_fast chosen here decides the form of
  // every later read and write until comm runs again.
  comm_enable = options.enable.value_or(true);
  flag_use_fast = options.use_fast.value_or(false);
  // comm_enable is sent to the device as well as being stored.
  mvk().zq_mvk_comm({.ip = ip, .enable = comm_enable});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::check(const LifecycleOptions&) { return mvk().zq_mvk_check({.ip = ip}); }

FunctionResult ActuatorZQMVK::subscribe(const LifecycleOptions& options) {
  // Subscription defaults to off, whereas comm's enable defaults to on.
  return mvk().zq_mvk_subscribe({.ip = ip, .enable = options.enable.value_or(false)});
}

// --- feedback ---------------------------------------------------------------------------

FunctionResult ActuatorZQMVK::upload(const LifecycleOptions&) {
  // Feedback is read before the error. Both results are dropped, so a failed read shows only in
  // flag_timeout or in measured values left from an earlier period.
  upload_measured_position_velocity_current_torque();
  upload_measured_error();
  return kSuccess;
}

FunctionResult ActuatorZQMVK::upload_measured_position_velocity_current_torque() {
  const ActuatorPvctAnswer answer =
      flag_use_fast ? mvk().zq_mvk_get_pvct_fast({.ip = ip}) : mvk().zq_mvk_get_pvct({.ip = ip});
  // An answer with no values counts as a failure and leaves flag_timeout as it was.
  if (!answer.has_values) return kFail;
  // A missing time-out mark counts as 0, so such an answer is taken as fresh data; a nonzero mark
  // sets the flag yet still reports SUCCESS.
  if (answer.timeout.value_or(0) != 0) {
    flag_timeout = FlagState::SET;
    return kSuccess;
  }
  flag_timeout = FlagState::CLEAR;
  // A reading carried without a value keeps the last one: the measured layer holds numbers.
  if (answer.position) measured_position = *answer.position;
  if (answer.velocity) measured_velocity = *answer.velocity;
  if (answer.current) measured_current = *answer.current;
  if (answer.torque) measured_kinetic = *answer.torque;
  return kSuccess;
}

FunctionResult ActuatorZQMVK::upload_measured_error() {
  if (flag_upload_measured_error != FlagState::SET) return kSuccess;
  // Cleared before the read, so one request gives exactly one read even when it fails; nothing
  // retries until the flag is SET again.
  flag_upload_measured_error = FlagState::CLEAR;
  const ActuatorErrorAnswer answer =
      flag_use_fast ? mvk().zq_mvk_get_error_fast({.ip = ip}) : mvk().zq_mvk_get_error({.ip = ip});
  // An answer without an error code keeps the previous measured_error_value.
  if (!answer.has_values || !answer.error_code) return kFail;
  measured_error_value = *answer.error_code;
  return kSuccess;
}

// --- per-period download ----------------------------------------------------------------

// The unified TRAJECTORY (7) and GET_PARAM (50) have no translation and stay in the output
// layer as they are, where their numbers would name the line's PD and SET_PARAM: a
// trajectory would send an unasked PD set-point. They are handled like the other modes
// without a translation.
int ActuatorZQMVK::request_control_mode() const {
  const int unified = enum_value(command_control_mode);
  // Both tests are needed: output_control_mode equal to the unified number shows that the
  // translation left it untouched. Example: command TRAJECTORY has no row, the base copy leaves
  // output_control_mode at the same number, and -1 comes back.
  if (output_control_mode == unified && (unified == code(Unified::TRAJECTORY) || unified == code(Unified::GET_PARAM)))
    return kNoLineMode;
  return output_control_mode;
}

FunctionResult ActuatorZQMVK::download(const LifecycleOptions&) {
  // The request cycle reads only the output layer, so both copies must run first within the same
  // period.
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

FunctionResult ActuatorZQMVK::target_to_command() {
  ActuatorMotor::target_to_command();
  return kSuccess;
}

FunctionResult ActuatorZQMVK::command_to_output() {
  ActuatorMotor::command_to_output();
  const std::optional<int> line_mode =
      lookup(control_mode_mapping_from_unified_to_specified, enum_value(command_control_mode));
  // A row that maps to NONE is not applied, so unified NONE keeps whatever the base copy left in
  // output_control_mode.
  if (line_mode && *line_mode != code(Mode::NONE)) output_control_mode = *line_mode;
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_request() {
  // Gains go first so a mode switch below runs with them. With no new gains and the repeat check
  // on, a write happens only when the targets differ from the last written gains.
  download_control_pid(kNoNewGains);

  const int mode = request_control_mode();
  bool mode_request_failed = false;
  // download_control_mode holds the mode last acted on, so the mode of operation is written only
  // on a change into a motion mode; non-motion requests never send it.
  if (mode != download_control_mode && is_motion_mode(mode)) {
    Logger& logger = Logger::instance();
    logger.print_info("ActuatorZQMVK update control_modes = [");
    // The cast names a valid enumerator because is_motion_mode passed, so mode is one of the five
    // line codes.
    logger.print_info(ip + " : " + std::string(enum_name(static_cast<Mode>(mode))));
    logger.print_info("]");
    // A failed write is only noted here, so the set-point below is still sent this period.
    mode_request_failed = download_command_control_mode(mode) != kSuccess;
  }

  // Every branch calls this before its request, so mode_of_operation and download_control_mode are
  // updated even when the request itself fails.
  const auto row = [this](Moo moo, int downloaded) {
    mode_of_operation = code(moo);
    download_control_mode = downloaded;
  };
  switch (mode) {
    // Non-motion requests are sent again every period for as long as the output mode names them;
    // download_control_mode gates only the mode-of-operation write.
    case code(Mode::SERVO_ON):
      row(Moo::NONE, mode);
      download_command_servo_on();
      break;
    case code(Mode::SERVO_OFF):
      row(Moo::NONE, mode);
      download_command_servo_off();
      break;
    case code(Mode::SERVO_REBOOT):
      row(Moo::NONE, mode);
      download_command_servo_reboot();
      break;
    case code(Mode::SERVO_ZERO):
      row(Moo::NONE, mode);
      download_command_servo_zero();
      break;
    case code(Mode::SET_PID):
      row(Moo::NONE, mode);
      download_command_set_pid();
      break;
    case code(Mode::CLEAR_FAULT):
      row(Moo::NONE, mode);
      download_command_clear_fault();
      break;
    case code(Mode::SET_PARAM):
      row(Moo::NONE, mode);
      // Called with empty parameters, so every limit goes out as no value; the same holds for the
      // configuration below.
      download_command_set_param();
      break;
    case code(Mode::SET_CONFIG):
      row(Moo::NONE, mode);
      download_command_set_config();
      break;
    case code(Mode::ABSOLUTE_ZERO):
      row(Moo::NONE, mode);
      download_command_absolute_zero();
      break;
    case code(Mode::CURRENT):
      row(Moo::CURRENT, mode);
      download_command_current_control();
      break;
    case code(Mode::KINETIC):
      row(Moo::KINETIC, mode);
      download_command_torque_control();
      break;
    case code(Mode::VELOCITY):
      row(Moo::VELOCITY, mode);
      download_command_velocity_control();
      break;
    case code(Mode::POSITION):
      row(Moo::POSITION, mode);
      download_command_position_control();
      break;
    case code(Mode::PD):
      row(Moo::PD, mode);
      download_command_pd_control();
      break;
    // Includes -1 from request_control_mode, so an untranslated TRAJECTORY or GET_PARAM sends
    // nothing and resets download_control_mode to NONE.
    default:  // NONE and every mode the line has no request for
      row(Moo::NONE, code(Mode::NONE));
      break;
  }
  // A mode of operation the actuator did not take is asked for again next period.
  if (mode_request_failed) download_control_mode = code(Mode::NONE);
  return kSuccess;
}

// --- gains ------------------------------------------------------------------------------

FunctionResult ActuatorZQMVK::download_control_pid(const ActuatorDownloadControlPidArgs& args) {
  const ActuatorControlPidArgs& g = args.gains;
  // The per-period call gives no gain: nothing to store.
  if (g.position_control_kp || g.velocity_control_kp || g.velocity_control_ki || g.kinetic_control_kp ||
      g.kinetic_control_ki || g.pd_control_kp || g.pd_control_kd)
    set_target_control_pid(g);
  // An explicit assign_control_mode chooses the gain set; otherwise it follows the mode the
  // request cycle acts on this period. Example: PD selects download_pd_control_pid, while
  // POSITION, -1 or SET_PID select the position set.
  const int mode = args.assign_control_mode ? *args.assign_control_mode : request_control_mode();
  switch (mode) {
    case code(Mode::CURRENT):
      return download_current_control_pid(args.pass_repeat);
    case code(Mode::KINETIC):
      return download_kinetic_control_pid(args.pass_repeat);
    case code(Mode::VELOCITY):
      return download_velocity_control_pid(args.pass_repeat);
    case code(Mode::PD):
      return download_pd_control_pid(args.pass_repeat);
    default:  // NONE, POSITION and every other code
      return download_position_control_pid(args.pass_repeat);
  }
}

void ActuatorZQMVK::log_pid_gains() const {
  Logger::instance().print_debug("Actuator " + ip + " PID: p_kp=" + gain_text(position_control_kp) +
                                 " v_kp=" + gain_text(velocity_control_kp) + " v_ki=" + gain_text(velocity_control_ki) +
                                 " c_kp=Protected c_ki=Protected ");
}

FunctionResult ActuatorZQMVK::download_position_control_pid(bool pass_repeat) {
  // With pass_repeat, the write is skipped when all three targets equal the last written gains.
  if (pass_repeat && target_position_control_kp == position_control_kp &&
      target_velocity_control_kp == velocity_control_kp && target_velocity_control_ki == velocity_control_ki)
    return kSuccess;
  // The stored gains change before the write, so a failed write still counts as done and the
  // repeat check does not send it again.
  position_control_kp = target_position_control_kp;
  velocity_control_kp = target_velocity_control_kp;
  velocity_control_ki = target_velocity_control_ki;
  log_pid_gains();
  const ActuatorPidGainArgs gains{.ip = ip,
                                  .position_control_kp = position_control_kp,
                                  .velocity_control_kp = velocity_control_kp,
                                  .velocity_control_ki = velocity_control_ki};
  return flag_use_fast ? mvk().zq_mvk_set_control_pid_fast(gains) : mvk().zq_mvk_set_control_pid(gains);
}

FunctionResult ActuatorZQMVK::download_velocity_control_pid(bool pass_repeat) {
  if (pass_repeat && target_velocity_control_kp == velocity_control_kp &&
      target_velocity_control_ki == velocity_control_ki)
    return kSuccess;
  velocity_control_kp = target_velocity_control_kp;
  velocity_control_ki = target_velocity_control_ki;
  log_pid_gains();
  // No position gain: the operation's own default (no value) applies.
  const ActuatorPidGainArgs gains{
      .ip = ip, .velocity_control_kp = velocity_control_kp, .velocity_control_ki = velocity_control_ki};
  return flag_use_fast ? mvk().zq_mvk_set_control_pid_fast(gains) : mvk().zq_mvk_set_control_pid(gains);
}

FunctionResult ActuatorZQMVK::download_kinetic_control_pid(bool) { return kSuccess; }
FunctionResult ActuatorZQMVK::download_current_control_pid(bool) { return kSuccess; }

FunctionResult ActuatorZQMVK::download_pd_control_pid(bool pass_repeat) {
  // Same repeat rule as the position set, applied to the PD pair only.
  if (pass_repeat && target_pd_control_kp == pd_control_kp && target_pd_control_kd == pd_control_kd) return kSuccess;
  pd_control_kp = target_pd_control_kp;
  pd_control_kd = target_pd_control_kd;
  Logger::instance().print_debug("Actuator " + ip + " PD: pd_kp=" + gain_text(pd_control_kp) +
                                 " pd_kd=" + gain_text(pd_control_kd) + " ");
  const ActuatorPdGainArgs gains{.ip = ip, .pd_control_kp = pd_control_kp, .pd_control_kd = pd_control_kd};
  return flag_use_fast ? mvk().zq_mvk_set_control_pd_fast(gains) : mvk().zq_mvk_set_control_pd(gains);
}

// --- one-shot commands ------------------------------------------------------------------

FunctionResult ActuatorZQMVK::download_command_control_mode(int control_mode) {
  // Only the five motion modes have a row, so servo, fault, parameter and configuration modes
  // always fail here.
  const std::optional<int> mode_of_operation_code = lookup(mode_of_operation_mapping_from_control_mode, control_mode);
  if (!mode_of_operation_code) {
    Logger::instance().print_error("ActuatorZQMVK " + ip + " control mode not supported");
    return kFail;
  }
  const ActuatorControlModeArgs args{.ip = ip, .control_mode = *mode_of_operation_code};
  const FunctionResult result =
      flag_use_fast ? mvk().zq_mvk_set_control_mode_fast(args) : mvk().zq_mvk_set_control_mode(args);
  // Any result other than SUCCESS, a time-out included, becomes FAIL.
  return result == kSuccess ? kSuccess : kFail;
}

FunctionResult ActuatorZQMVK::download_command_servo_on() {
  // Whatever the platform answers is dropped, so servo on, servo off and clear fault always report
  // SUCCESS.
  flag_use_fast ? mvk().zq_mvk_set_servo_on_fast({.ip = ip}) : mvk().zq_mvk_set_servo_on({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_servo_off() {
  flag_use_fast ? mvk().zq_mvk_set_servo_off_fast({.ip = ip}) : mvk().zq_mvk_set_servo_off({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_servo_reboot() {
  mvk().zq_mvk_set_servo_reboot({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_servo_zero() {
  mvk().zq_mvk_set_servo_zero({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_set_pid() {
  // The request mode here is SET_PID, which selects the position gains. download_request has
  // already called download_control_pid this period, so with unchanged targets the repeat check
  // makes this call send nothing.
  download_control_pid(kNoNewGains);
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_clear_fault() {
  flag_use_fast ? mvk().zq_mvk_set_clear_fault_fast({.ip = ip}) : mvk().zq_mvk_set_clear_fault({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_set_param(const ActuatorZQMVKParamArgs& args) {
  Logger::instance().print_debug("Actuator " + ip + " Param: motor_max_speed=" + gain_text(args.motor_max_speed) +
                                 " motor_max_acceleration=" + gain_text(args.motor_max_acceleration) +
                                 " motor_max_current=" + gain_text(args.motor_max_current) + " ");
  mvk().zq_mvk_set_control_param({.ip = ip,
                                     .motor_max_speed = args.motor_max_speed,
                                     .motor_max_acceleration = args.motor_max_acceleration,
                                     .motor_max_current = args.motor_max_current});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_set_config(const ActuatorZQMVKConfigArgs& args) {
  Logger::instance().print_debug(
      "Actuator " + ip + " Config: actuator_type=" + gain_text(args.actuator_type) +
      " actuator_comm_hardware_type=" + gain_text(args.actuator_comm_hardware_type) +
      " actuator_direction=" + gain_text(args.actuator_direction) +
      " actuator_reduction_ratio=" + gain_text(args.actuator_reduction_ratio) + " motor_type=" +
      gain_text(args.motor_type) + " motor_hardware_type=" + gain_text(args.motor_hardware_type) +
      " motor_vbus=" + gain_text(args.motor_vbus) + " motor_direction=" + gain_text(args.motor_direction) +
      " motor_max_speed=" + gain_text(args.motor_max_speed) +
      " motor_max_acceleration=" + gain_text(args.motor_max_acceleration) +
      " motor_max_current=" + gain_text(args.motor_max_current) + " ");
  mvk().zq_mvk_set_config({.ip = ip,
                              .actuator_type = args.actuator_type,
                              .actuator_comm_hardware_type = args.actuator_comm_hardware_type,
                              .actuator_direction = args.actuator_direction,
                              .actuator_reduction_ratio = args.actuator_reduction_ratio,
                              .motor_type = args.motor_type,
                              .motor_hardware_type = args.motor_hardware_type,
                              .motor_vbus = args.motor_vbus,
                              .motor_direction = args.motor_direction,
                              .motor_max_speed = args.motor_max_speed,
                              .motor_max_acceleration = args.motor_max_acceleration,
                              .motor_max_current = args.motor_max_current});
  return kSuccess;
}

FunctionResult ActuatorZQMVK::download_command_absolute_zero() {
  mvk().zq_mvk_set_absolute_zero({.ip = ip});
  return kSuccess;
}

// --- set-points -------------------------------------------------------------------------
// The platform's set-point operations answer a bare result: the measured layer comes
// from the feedback read. The no-reply form never fails.

namespace {
FunctionResult set_point_result(bool fast, FunctionResult result) {
  // Example: fast on with the platform returning TIMEOUT gives SUCCESS; fast off with TIMEOUT
  // gives FAIL.
  if (fast) return kSuccess;
  return result == kSuccess ? kSuccess : kFail;
}
}  // namespace

FunctionResult ActuatorZQMVK::download_command_position_control() {
  // Sends the output layer, which is what command_to_output produced this period rather than the
  // raw target.
  const ActuatorPositionControlArgs args{.ip = ip, .command_position = output_position};
  return set_point_result(flag_use_fast, flag_use_fast ? mvk().zq_mvk_set_position_control_fast(args)
                                                       : mvk().zq_mvk_set_position_control(args));
}

FunctionResult ActuatorZQMVK::download_command_velocity_control() {
  const ActuatorVelocityControlArgs args{.ip = ip, .command_velocity = output_velocity};
  return set_point_result(flag_use_fast, flag_use_fast ? mvk().zq_mvk_set_velocity_control_fast(args)
                                                       : mvk().zq_mvk_set_velocity_control(args));
}

FunctionResult ActuatorZQMVK::download_command_torque_control() {
  const ActuatorTorqueControlArgs args{.ip = ip, .command_torque = output_kinetic};
  return set_point_result(flag_use_fast, flag_use_fast ? mvk().zq_mvk_set_torque_control_fast(args)
                                                       : mvk().zq_mvk_set_torque_control(args));
}

FunctionResult ActuatorZQMVK::download_command_current_control() {
  const ActuatorCurrentControlArgs args{.ip = ip, .command_current = output_current};
  return set_point_result(flag_use_fast, flag_use_fast ? mvk().zq_mvk_set_current_control_fast(args)
                                                       : mvk().zq_mvk_set_current_control(args));
}

FunctionResult ActuatorZQMVK::download_command_pd_control() {
  // A PD set-point carries only the position; its gains travel separately through
  // download_pd_control_pid.
  const ActuatorPdControlArgs args{.ip = ip, .command_position = output_position};
  return set_point_result(flag_use_fast, flag_use_fast ? mvk().zq_mvk_set_pd_control_fast(args)
                                                       : mvk().zq_mvk_set_pd_control(args));
}

// --- target setters ---------------------------------------------------------------------

FunctionResult ActuatorZQMVK::set_target_position_control(double position, std::optional<double> velocity,
                                                          std::optional<double> acceleration) {
  return ActuatorMotor::set_target_position_control(position, velocity, acceleration);
}

FunctionResult ActuatorZQMVK::set_target_velocity_control(double velocity, std::optional<double> acceleration) {
  return ActuatorMotor::set_target_velocity_control(velocity, acceleration);
}

FunctionResult ActuatorZQMVK::set_target_kinetic_control(double kinetic) {
  return ActuatorMotor::set_target_kinetic_control(kinetic);
}

FunctionResult ActuatorZQMVK::set_target_current_control(double current) {
  // Sets the target layer directly instead of calling the base, so only the mode and the current
  // change.
  target_control_mode = ActuatorControlMode::CURRENT;
  target_current = current;
  return kSuccess;
}

FunctionResult ActuatorZQMVK::set_target_pd_control(double position, double velocity) {
  return ActuatorMotor::set_target_pd_control(position, velocity);
}

// --- absolute encoder -------------------------------------------------------------------

ActuatorPositionAnswer ActuatorZQMVK::upload_absolute_position_reading() {
  return mvk().zq_mvk_get_absolute_position({.ip = ip});
}

// The position itself is discarded; only the answer's result is kept.
FunctionResult ActuatorZQMVK::upload_absolute_position() { return upload_absolute_position_reading().result; }

// Returns the platform's result, whereas download_command_absolute_zero sends the same operation
// and always reports SUCCESS.
FunctionResult ActuatorZQMVK::download_absolute_zero() { return mvk().zq_mvk_set_absolute_zero({.ip = ip}); }

// --- pseudo-PD gains --------------------------------------------------------------------

double ActuatorZQMVK::round_pseudo_pd_gain(double value) { return round_half_even(value, 4); }

PositionPseudoPdGains ActuatorZQMVK::calculate_position_pseudo_pd_kp_kd(double kp, double kd) {
  // The conversion is keyed by the model number held in type. pseudo_kp takes the position-loop kp
  // and pseudo_kd the velocity-loop kp.
  const PdConversionResult converted = pd_conversion(type, kp, kd);
  if (converted.result != kSuccess || !converted.gains) {
    // Names the model by its enumerator when the number is a known model, and otherwise by the
    // number itself.
    const auto model = enum_from_value<ActuatorZQMVKType>(type);
    Logger::instance().print_error("ActuatorZQMVK " + ip + " calculate_position_pseudo_pd_kp_kd: no PD conversion for " +
                                   (model ? std::string(enum_name(*model)) : std::to_string(type)));
    // Only result is set; both gains keep their defaults.
    return {.result = kFail};
  }
  return {.result = kSuccess,
          .pseudo_kp = round_pseudo_pd_gain(converted.gains->position_kp),
          .pseudo_kd = round_pseudo_pd_gain(converted.gains->velocity_kp)};
}

}  // namespace tarvic_core
