/*
 * Maps the platform-level smart actuator operations onto a protocol generation's front table and
 * turns the table's readings into adapter answers. Plain commands, group commands and group reads
 * are generated from one macro table of shared kinds. Everything that needs argument repacking,
 * reply checking or a choice between two paths is written out below, each body wrapped in
 * ZQ_MVK_FORWARD so that it runs only when its slot is filled. JSON set-point groups count as done
 * only when every actuator replied, while byte-channel group set-points pass on the table's single
 * result.
 */
#include "tarvic_core/hardware/zq_hardware_zq_mvk_adapter.hpp"

#include <algorithm>
#include <utility>

#include "tarvic_core/hardware/zq_hardware_zq_mvk_front.hpp"

namespace tarvic_core {

namespace {

using zq_mvk::GroupPvcReading;
using zq_mvk::GroupPvctReading;
using zq_mvk::GroupResults;
namespace ctrl = zq_mvk::protocol_ctrl;

using namespace adapter_answers;

// Short names for the two results that every answer here is built from or compared against.
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// Used both as the macro's failure value and by the in-body checks of the two error group reads,
// so an empty slot and a count mismatch look the same to the caller.
ActuatorErrorGroupAnswer error_group_fail() { return {.result = kFail}; }

// --- reads with an answer -------------------------------------------------------------------

template <class Reading>
ActuatorPvcAnswer pvc_answer(const Reading& reading) {
  // A reply marked as timed out fails even when its result says SUCCESS, so a missing reading
  // never reaches the caller as values. The template takes both the JSON and the fast readings,
  // which share these field names.
  if (reading.result != kSuccess || reading.timeout) return pvc_no_reading();
  return {.result = kSuccess,
          .has_values = true,
          .position = reading.position,
          .velocity = reading.velocity,
          .current = reading.current,
          .timeout = 0};
}

template <class Reading>
ActuatorPvctAnswer pvct_answer(const Reading& reading) {
  // Same rule as pvc_answer with torque added; timeout is set to 0 only on the success path, since
  // the failure answer comes from pvct_no_reading.
  if (reading.result != kSuccess || reading.timeout) return pvct_no_reading();
  return {.result = kSuccess,
          .has_values = true,
          .position = reading.position,
          .velocity = reading.velocity,
          .current = reading.current,
          .torque = reading.torque,
          .timeout = 0};
}

template <class Reading>
ActuatorErrorAnswer error_answer(const Reading& reading) {
  // A silent actuator is not an actuator without error: no code, FAIL.
  if (reading.result != kSuccess || !reading.error_code) return {.result = kFail};
  // The code is passed through unchanged, and an engaged 0 is a SUCCESS reading, because only an
  // absent code fails.
  return {.result = kSuccess, .has_values = true, .error_code = *reading.error_code};
}

// --- group commands ---------------------------------------------------------------------------

// A set-point group awaited every reply: FAIL when any actuator stayed silent.
FunctionResult all_answered(const GroupPvctReading& reading, std::size_t n) {
  // A timeout list whose length differs from the address count fails, so three addresses with two
  // entries give FAIL. With n = 3, timeouts {0, 1, 0} give FAIL and {0, 0, 0} give SUCCESS. With
  // no addresses and an empty list, all_of holds and the answer is SUCCESS.
  if (reading.result != kSuccess || reading.timeouts.size() != n) return kFail;
  const bool all = std::all_of(reading.timeouts.begin(), reading.timeouts.end(), [](int t) { return t == 0; });
  return all ? kSuccess : kFail;
}

// Every element becomes an engaged optional, and the list keeps the order and length of the input,
// so entries stay matched to addresses.
zq_mvk::ValueList value_list(std::span<const double> values) {
  return std::vector<std::optional<double>>(values.begin(), values.end());
}

// A plain copy for the byte-channel group calls, which take a vector of doubles instead of
// optionals.
std::vector<double> values_of(std::span<const double> values) { return {values.begin(), values.end()}; }

}  // namespace

// A null front gives the base an empty name, but the front pointer itself is still handed on as
// given.
ZqMvkAdapter::ZqMvkAdapter(std::shared_ptr<const ZqMvkFront> front)
    : HardwareTableAdapter(front, front ? front->name : std::string(), "ZQ MVK init: ") {}
ZqMvkAdapter::~ZqMvkAdapter() = default;

// Each operation: the front operation of its purpose, or the failure answer when the
// generation lacks it; a driver exception becomes the failure answer too.
#define ZQ_MVK_FORWARD(adapter, failure, slot, ...) \
  return forward(#adapter, #slot, &ZqMvkFront::slot, failure, [&] { __VA_ARGS__ })

// The operations that forward as one of the shared kinds (zq_hardware_adapter_support.hpp):
// (operation, kind, front operation).
#define ZQ_MVK_TABLE_OPERATIONS(X)                                                \
  X(zq_mvk_init, logged_set_up, init)                                             \
  X(zq_mvk_comm, set_up, comm)                                                    \
  X(zq_mvk_check, command, check)                                                 \
  X(zq_mvk_set_servo_on, command, set_enable)                                     \
  X(zq_mvk_set_servo_off, command, set_disable)                                   \
  X(zq_mvk_set_clear_fault, command, set_clear_fault)                             \
  X(zq_mvk_set_servo_zero, command, set_zero)                                     \
  X(zq_mvk_set_servo_reboot, command, reboot)                                     \
  X(zq_mvk_set_absolute_zero, command, set_absolute_zero)                         \
  X(zq_mvk_set_servo_on_group, group_command, set_enable_group)                   \
  X(zq_mvk_set_servo_off_group, group_command, set_disable_group)                 \
  X(zq_mvk_set_clear_fault_group, group_command, set_clear_fault_group)           \
  X(zq_mvk_set_servo_reboot_group, command_in_turn, reboot)                       \
  X(zq_mvk_get_pvc_group, pvc_group_read, get_pvc_group)                          \
  X(zq_mvk_get_pvct_group, pvct_group_read, get_pvct_group)                       \
  X(zq_mvk_set_servo_on_fast, command, fast_set_enable)                           \
  X(zq_mvk_set_servo_off_fast, command, fast_set_disable)                         \
  X(zq_mvk_set_clear_fault_fast, command, fast_set_clear_fault)                   \
  X(zq_mvk_set_servo_on_fast_group, group_command, fast_set_enable_group)         \
  X(zq_mvk_set_servo_off_fast_group, group_command, fast_set_disable_group)       \
  X(zq_mvk_set_clear_fault_fast_group, group_command, fast_set_clear_fault_group) \
  X(zq_mvk_get_pvc_fast_group, pvc_group_read, fast_get_pvc_group)                \
  X(zq_mvk_get_pvct_fast_group, pvct_group_read, fast_get_pvct_group)             \
  X(zq_mvk_subscribe, command, subscribe)                                         \
  X(zq_mvk_set_control_mode, command, set_mode_of_operation)                      \
  X(zq_mvk_set_control_mode_fast, command, fast_set_mode_of_operation)            \
  X(zq_mvk_set_position_control_fast, command, fast_set_position_control)         \
  X(zq_mvk_set_velocity_control_fast, command, fast_set_velocity_control)         \
  X(zq_mvk_set_torque_control_fast, command, fast_set_torque_control)             \
  X(zq_mvk_set_current_control_fast, command, fast_set_current_control)           \
  X(zq_mvk_set_pd_control_fast, command, fast_set_pd_control)

// Names this class for the expansion of TARVIC_HARDWARE_TABLE_OPERATION and is undefined right
// after, so the name does not leak past this table. Each row defines one method of the given kind
// against the front slot in its third column; the group reboot, for one, is served by the
// single-device reboot slot under command_in_turn.
#define TARVIC_TABLE_ADAPTER ZqMvkAdapter
ZQ_MVK_TABLE_OPERATIONS(TARVIC_HARDWARE_TABLE_OPERATION)
#undef TARVIC_TABLE_ADAPTER

// --- configuration and gains --------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_config(const ZqMvkSetConfigArgs& args) {
  // The body is passed as the macro's variadic part, so the commas inside it do not split it, and
  // the macro supplies the return. ConfigArgs is filled by position, so the order here must match
  // its field order. A field left empty in the arguments stays an empty optional instead of
  // becoming zero.
  ZQ_MVK_FORWARD(zq_mvk_set_config, kFail, set_config, {
    const auto json = [](const std::optional<double>& v) { return v ? std::optional<Json>(*v) : std::nullopt; };
    ctrl::ConfigArgs config{json(args.actuator_type),       json(args.actuator_comm_hardware_type),
                            json(args.actuator_direction),  json(args.actuator_reduction_ratio),
                            json(args.motor_type),          json(args.motor_hardware_type),
                            json(args.motor_vbus),          json(args.motor_direction),
                            json(args.motor_max_speed),     json(args.motor_max_acceleration),
                            json(args.motor_max_current)};
    return success_or_fail(table_->set_config(args.ip, config));
  });
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pid(const ActuatorPidGainArgs& args) {
  // Gains left empty stay empty in the request. The same set_pid_param_imm slot also takes the PD
  // gains in the next method, and each call fills only its own fields, leaving the rest default.
  ZQ_MVK_FORWARD(zq_mvk_set_control_pid, kFail, set_pid_param_imm,
                 return success_or_fail(table_->set_pid_param_imm(
                     args.ip, {.control_position_kp = args.position_control_kp,
                               .control_velocity_kp = args.velocity_control_kp,
                               .control_velocity_ki = args.velocity_control_ki})););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pd(const ActuatorPdGainArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_pd, kFail, set_pid_param_imm,
                 return success_or_fail(table_->set_pid_param_imm(
                     args.ip, {.control_pd_kp = args.pd_control_kp, .control_pd_kd = args.pd_control_kd})););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_param(const ActuatorControlParamArgs& args) {
  // The three limits go through as given, empty ones included, over the immediate
  // control-parameter slot.
  ZQ_MVK_FORWARD(zq_mvk_set_control_param, kFail, set_control_param_imm,
                 return success_or_fail(table_->set_control_param_imm(
                     args.ip, {.motor_max_speed = args.motor_max_speed,
                               .motor_max_acceleration = args.motor_max_acceleration,
                               .motor_max_current = args.motor_max_current})););
}

// --- JSON set-points: SUCCESS once the actuator's reply came ---------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control(const ActuatorPositionControlArgs& args) {
  // Only the reply's result is kept; the position, velocity and current the reading may carry are
  // dropped.
  ZQ_MVK_FORWARD(zq_mvk_set_position_control, kFail, set_position_control,
                 return success_or_fail(table_->set_position_control(args.ip, {.position = args.command_position,
                                                                                .velocity_ff = args.velocity_ff,
                                                                                .current_ff = args.current_ff})
                                            .result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control(const ActuatorVelocityControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control, kFail, set_velocity_control,
                 return success_or_fail(
                     table_->set_velocity_control(args.ip, {.velocity = args.command_velocity, .current_ff = args.current_ff})
                         .result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control(const ActuatorTorqueControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control, kFail, set_torque_control,
                 return success_or_fail(table_->set_torque_control(args.ip, {.torque = args.command_torque}).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control(const ActuatorCurrentControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control, kFail, set_current_control,
                 return success_or_fail(table_->set_current_control(args.ip, {.current = args.command_current}).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control(const ActuatorPdControlArgs& args) {
  // PD control sends only the target position, with no feed-forward terms in this form.
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control, kFail, set_pd_control,
                 return success_or_fail(table_->set_pd_control(args.ip, {.position = args.command_position}).result););
}

// --- JSON reads --------------------------------------------------------------------------------------

ActuatorPvcAnswer ZqMvkAdapter::zq_mvk_get_pvc(const HardwareIpArgs& args) {
  // An empty get_pvc slot yields the same no-reading answer that a failed or timed-out reply
  // gives, so callers cannot tell the two apart.
  ZQ_MVK_FORWARD(zq_mvk_get_pvc, pvc_no_reading(), get_pvc, return pvc_answer(table_->get_pvc(args.ip)););
}

ActuatorPvctAnswer ZqMvkAdapter::zq_mvk_get_pvct(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct, pvct_no_reading(), get_pvct, return pvct_answer(table_->get_pvct(args.ip)););
}

ActuatorErrorAnswer ZqMvkAdapter::zq_mvk_get_error(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error, ActuatorErrorAnswer{.result = kFail}, get_error_code,
                 return error_answer(table_->get_error_code(args.ip)););
}

ActuatorPositionAnswer ZqMvkAdapter::zq_mvk_get_absolute_position(const HardwareIpArgs& args) {
  // A reply whose value is not a number, such as null or a string, fails instead of reading as
  // zero.
  ZQ_MVK_FORWARD(zq_mvk_get_absolute_position, ActuatorPositionAnswer{.result = kFail}, get_absolute_position, {
    const zq_mvk::JsonValue reading = table_->get_absolute_position(args.ip);
    if (reading.result != kSuccess || !reading.value.is_number()) return ActuatorPositionAnswer{.result = kFail};
    return ActuatorPositionAnswer{.result = kSuccess, .has_values = true, .position = reading.value.get<double>()};
  });
}

// --- JSON groups -------------------------------------------------------------------------------------

// Each actuator's result is handed on, so the caller asks again only those that did not
// take their mode.
ActuatorGroupResultsAnswer ZqMvkAdapter::zq_mvk_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  // Modes become engaged optionals one for one. A table answer whose count differs from the
  // addresses fails as a whole, since its entries could not be matched to actuators.
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode_group, ActuatorGroupResultsAnswer{.result = kFail}, set_mode_of_operation_group, {
    const zq_mvk::IntList modes = std::vector<std::optional<int>>(args.control_modes.begin(), args.control_modes.end());
    const GroupResults results = table_->set_mode_of_operation_group(args.ips, modes);
    if (results.result != kSuccess || results.results.size() != args.ips.size()) {
      return ActuatorGroupResultsAnswer{.result = kFail};
    }
    return ActuatorGroupResultsAnswer{
        .result = group_result_of(results, args.ips.size()), .has_values = true, .results = results.results};
  });
}

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control_group(const ActuatorPositionControlGroupArgs& args) {
  // The JSON group set-points wait for the replies, and all_answered folds the per-actuator
  // timeouts into one result, discarding the measured values.
  ZQ_MVK_FORWARD(zq_mvk_set_position_control_group, kFail, set_position_control_group,
                 return all_answered(table_->set_position_control_group(
                                         args.ips, {.positions = value_list(args.command_positions)}),
                                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control_group(const ActuatorVelocityControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control_group, kFail, set_velocity_control_group,
                 return all_answered(table_->set_velocity_control_group(
                                         args.ips, {.velocities = value_list(args.command_velocities)}),
                                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control_group(const ActuatorTorqueControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control_group, kFail, set_torque_control_group,
                 return all_answered(
                     table_->set_torque_control_group(args.ips, {.torques = value_list(args.command_torques)}),
                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control_group(const ActuatorCurrentControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control_group, kFail, set_current_control_group,
                 return all_answered(
                     table_->set_current_control_group(args.ips, {.currents = value_list(args.command_currents)}),
                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control_group, kFail, set_pd_control_group,
                 return all_answered(
                     table_->set_pd_control_group(args.ips, {.positions = value_list(args.command_positions)}),
                     args.ips.size()););
}

ActuatorErrorGroupAnswer ZqMvkAdapter::zq_mvk_get_error_group(const HardwareIpsArgs& args) {
  // A code that is not an integer, such as null or 3.5, becomes an empty entry while the overall
  // answer stays SUCCESS; [0, null, 5] gives {0, empty, 5}.
  ZQ_MVK_FORWARD(zq_mvk_get_error_group, error_group_fail(), get_error_code_group, {
    const zq_mvk::GroupErrorCodes codes = table_->get_error_code_group(args.ips);
    if (codes.result != kSuccess || codes.error_codes.size() != args.ips.size()) return error_group_fail();
    ActuatorErrorGroupAnswer answer{.result = kSuccess, .has_values = true};
    answer.error_codes.reserve(codes.error_codes.size());
    for (const Json& code : codes.error_codes) {
      answer.error_codes.push_back(code.is_number_integer() ? std::optional<long long>(code.get<long long>())
                                                            : std::nullopt);
    }
    return answer;
  });
}

// --- byte channel, one device: SUCCESS once the datagram is handed over ---------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pid_fast(const ActuatorPidGainArgs& args) {
  // The byte command carries every gain; a gain left out goes over the JSON write, which
  // leaves it unchanged on the actuator instead of sending a made-up value.
  if (!args.position_control_kp || !args.velocity_control_kp || !args.velocity_control_ki) {
    // The macro returns here, so the byte path below runs only when all three gains are set and
    // every dereference there has a value; failures on this path are still reported under the fast
    // operation's name.
    ZQ_MVK_FORWARD(zq_mvk_set_control_pid_fast, kFail, set_pid_param_imm,
                   return success_or_fail(table_->set_pid_param_imm(
                       args.ip, {.control_position_kp = args.position_control_kp,
                                 .control_velocity_kp = args.velocity_control_kp,
                                 .control_velocity_ki = args.velocity_control_ki})););
  }
  ZQ_MVK_FORWARD(zq_mvk_set_control_pid_fast, kFail, fast_set_pid_param_imm,
                 return success_or_fail(table_->fast_set_pid_param_imm(
                     args.ip, *args.position_control_kp, *args.velocity_control_kp, *args.velocity_control_ki)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pd_fast(const ActuatorPdGainArgs& args) {
  // Same split as the PID form: a pair with either gain missing goes over the JSON write and
  // returns here.
  if (!args.pd_control_kp || !args.pd_control_kd) {
    ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, set_pid_param_imm,
                   return success_or_fail(table_->set_pid_param_imm(
                       args.ip, {.control_pd_kp = args.pd_control_kp, .control_pd_kd = args.pd_control_kd})););
  }
  // Tests the slot itself: a filled zq_mvk_set_control_pd_fast slot takes precedence over the byte
  // write, and an empty one falls through to fast_set_pd_param_imm.
  if (table_->zq_mvk_set_control_pd_fast) {
    // v1: its own PD write, over the JSON path.
    ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, zq_mvk_set_control_pd_fast,
                   return success_or_fail(
                       table_->zq_mvk_set_control_pd_fast(args.ip, *args.pd_control_kp, *args.pd_control_kd)););
  }
  ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, fast_set_pd_param_imm,
                 return success_or_fail(table_->fast_set_pd_param_imm(args.ip, *args.pd_control_kp, *args.pd_control_kd)););
}

ActuatorPvcAnswer ZqMvkAdapter::zq_mvk_get_pvc_fast(const HardwareIpArgs& args) {
  // The byte-channel reads share pvc_answer and pvct_answer with the JSON reads, so the timeout
  // rule is the same on both paths.
  ZQ_MVK_FORWARD(zq_mvk_get_pvc_fast, pvc_no_reading(), fast_get_pvc, return pvc_answer(table_->fast_get_pvc(args.ip)););
}

ActuatorPvctAnswer ZqMvkAdapter::zq_mvk_get_pvct_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct_fast, pvct_no_reading(), fast_get_pvct, return pvct_answer(table_->fast_get_pvct(args.ip)););
}

ActuatorErrorAnswer ZqMvkAdapter::zq_mvk_get_error_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error_fast, ActuatorErrorAnswer{.result = kFail}, fast_get_error,
                 return error_answer(table_->fast_get_error(args.ip)););
}

// --- byte channel, groups ----------------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_control_mode_fast_group(const ActuatorControlModeGroupArgs& args) {
  // Modes are copied into a plain int list, and the frame passes on one result for the whole
  // group, not one per actuator.
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode_fast_group, kFail, fast_set_mode_of_operation_group,
                 return success_or_fail(table_->fast_set_mode_of_operation_group(
                     args.ips, std::vector<int>(args.control_modes.begin(), args.control_modes.end()))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control_fast_group(const ActuatorPositionControlGroupArgs& args) {
  // The two trailing optional arguments are left empty, so only the positions go out.
  ZQ_MVK_FORWARD(zq_mvk_set_position_control_fast_group, kFail, fast_set_position_control_group,
                 return success_or_fail(table_->fast_set_position_control_group(args.ips, values_of(args.command_positions), std::nullopt, std::nullopt)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control_fast_group(const ActuatorVelocityControlFastGroupArgs& args) {
  // The trailing optional argument is left empty, so only the velocities go out.
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control_fast_group, kFail, fast_set_velocity_control_group,
                 return success_or_fail(table_->fast_set_velocity_control_group(args.ips, values_of(args.command_velocitys), std::nullopt)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control_fast_group(const ActuatorTorqueControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control_fast_group, kFail, fast_set_torque_control_group,
                 return success_or_fail(table_->fast_set_torque_control_group(args.ips, values_of(args.command_torques))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control_fast_group(const ActuatorCurrentControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control_fast_group, kFail, fast_set_current_control_group,
                 return success_or_fail(table_->fast_set_current_control_group(args.ips, values_of(args.command_currents))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control_fast_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control_fast_group, kFail, fast_set_pd_control_group,
                 return success_or_fail(table_->fast_set_pd_control_group(args.ips, values_of(args.command_positions))););
}

ActuatorErrorGroupAnswer ZqMvkAdapter::zq_mvk_get_error_fast_group(const HardwareIpsArgs& args) {
  // The error entries are copied as they arrive, after the same result and count check as the JSON
  // group read, so no per-entry integer test applies here.
  ZQ_MVK_FORWARD(zq_mvk_get_error_fast_group, error_group_fail(), fast_get_error_group, {
    const zq_mvk::FastGroupErrors codes = table_->fast_get_error_group(args.ips);
    if (codes.result != kSuccess || codes.errors.size() != args.ips.size()) return error_group_fail();
    ActuatorErrorGroupAnswer answer{.result = kSuccess, .has_values = true};
    answer.error_codes.assign(codes.errors.begin(), codes.errors.end());
    return answer;
  });
}

#undef ZQ_MVK_FORWARD

}  // namespace tarvic_core
