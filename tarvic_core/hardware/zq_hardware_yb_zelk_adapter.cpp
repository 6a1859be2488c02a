/*
 * Maps the older-line operations onto a YbZelkDriver. Each operation checks its arguments, calls
 * one driver slot through HardwareTableAdapter's forward, and turns the driver's raw result into
 * the platform's answer type. Operations take one of three routes: a table of (operation, kind,
 * slot) rows expanded by TARVIC_HARDWARE_TABLE_OPERATION, a table of operations that answer FAIL
 * through missing and send nothing, and hand-written bodies for the rest. forward is given the
 * adapter and operation names, a pointer to the driver slot, a failure answer, and a lambda that
 * makes the call. Checks that parallel lists match in length run before forward, so a mismatch
 * sends nothing.
 */
#include "tarvic_core/hardware/zq_hardware_yb_zelk_adapter.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"

namespace tarvic_core {

namespace {

using namespace adapter_answers;

// Short names for the two results that most helpers below choose between.
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// The drive's FAIL (another status) or TIMEOUT (no reply) stays told apart.
ActuatorPvcAnswer pvc_answer(const YbZelkPvc& reading) {
  // Any non-success starts from pvc_no_reading(), and only TIMEOUT replaces that answer's result.
  // So a TIMEOUT reading answers TIMEOUT, and any other failure keeps the no-reading result.
  if (reading.result != kSuccess) {
    ActuatorPvcAnswer answer = pvc_no_reading();
    if (reading.result == FunctionResult::TIMEOUT) answer.result = FunctionResult::TIMEOUT;
    return answer;
  }
  // A good reading copies its three values and sets timeout to 0, the value that pvc_lists_answer
  // counts as a drive that replied.
  return {.result = kSuccess,
          .has_values = true,
          .position = reading.position,
          .velocity = reading.velocity,
          .current = reading.current,
          .timeout = 0};
}

// A set-point group hands back the measured lists of the replies; FAIL when any drive
// stayed silent.
ActuatorPvcListsAnswer pvc_lists_fail(std::size_t n) {
  // Builds n empty optionals per list, one slot per address, so callers still get lists of the
  // expected length. has_values is true even though no slot holds a value.
  return {.result = kFail,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n)};
}

ActuatorPvcListsAnswer pvc_lists_answer(const YbZelkPvcLists& lists, std::size_t n) {
  // The driver's lists are read through pvc_group_answer. If that answer is not SUCCESS, the
  // measured lists are dropped and pvc_lists_fail(n) is returned instead.
  const ActuatorPvcGroupAnswer read = pvc_group_answer(lists, n);
  if (read.result != kSuccess) return pvc_lists_fail(n);
  // The result is SUCCESS only when every drive's timeout is 0. For example, timeouts {0, 0, 3}
  // keep all three drives' values but answer FAIL. An empty group has no timeouts, so all_of is
  // true and it answers SUCCESS.
  const bool all = std::all_of(read.timeouts.begin(), read.timeouts.end(), [](const auto& t) { return t == 0; });
  return {.result = all ? kSuccess : kFail,
          .has_values = true,
          .positions = read.positions,
          .velocities = read.velocities,
          .currents = read.currents};
}

YbZelkErrorAnswer error_answer(const YbZelkErrors& errors, std::string_view ip) {
  // A failed read answers a bare FAIL, with no values and no address. On success, the three error
  // values are tagged with the drive's ip, copied into a string.
  if (errors.result != kSuccess) return {.result = kFail};
  return {.result = kSuccess,
          .has_values = true,
          .address = std::string(ip),
          .axis_error = errors.axis,
          .motor_error = errors.motor,
          .encoder_error = errors.encoder};
}

YbZelkErrorGroupAnswer error_group_answer(const YbZelkErrorLists& lists, std::size_t n) {
  // Each of the three lists must hold exactly one entry per address. For example, 3 ips with 2
  // motor errors answer FAIL, as does any failure reported by the driver.
  if (lists.result != kSuccess || lists.axis.size() != n || lists.motor.size() != n || lists.encoder.size() != n) {
    return {.result = kFail};
  }
  return {.result = kSuccess,
          .has_values = true,
          .axis_errors = lists.axis,
          .motor_errors = lists.motor,
          .encoder_errors = lists.encoder};
}

YbZelkErrorValueAnswer error_value_answer(const YbZelkErrors& errors, std::string_view ip) {
  // Reads like error_answer, but packs the axis, motor and encoder errors, in that order, into a
  // single error_value.
  if (errors.result != kSuccess) return {.result = kFail};
  return {.result = kSuccess,
          .has_values = true,
          .address = std::string(ip),
          .error_value = {errors.axis, errors.motor, errors.encoder}};
}

YbZelkEncoderReadyGroupAnswer encoder_ready_answer(const std::vector<std::optional<int>>& flags, std::size_t n) {
  // Only the number of flags is checked. A list of n flags passes even if some entries are empty,
  // and the result is SUCCESS whatever the flags hold.
  if (flags.size() != n) return {.result = kFail};
  return {.result = kSuccess, .has_values = true, .encoder_is_ready_flags = flags};
}

// A profiled move: the drive's reply when one was asked for and came, else the bare result.
ActuatorPvcAnswer trapezoidal_answer(const YbZelkPvc& reply) {
  // TIMEOUT passes through unchanged, and any other non-success becomes FAIL.
  if (reply.result != kSuccess) {
    return {.result = reply.result == FunctionResult::TIMEOUT ? FunctionResult::TIMEOUT : kFail};
  }
  // has_values is set only when at least one of the three values is present. A reply that carries
  // only a position still reports has_values, with the other two left empty.
  if (!reply.position && !reply.velocity && !reply.current) return {.result = kSuccess};
  return {.result = kSuccess, .has_values = true, .position = reply.position, .velocity = reply.velocity,
          .current = reply.current, .timeout = 0};
}

// A group operation's value list and its name in the refusal line.
struct GroupValues {
  // A view into the argument struct's vector, so it is valid only while the arguments live. Each
  // use stays within a single call, so the arguments are always still alive.
  std::span<const double> values;
  std::string_view name;
};

// These overloads pick each group struct's set-point list, plus the field name printed on a length
// mismatch. The Fast struct's field is spelled command_velocitys, and its name string uses that
// same spelling.
GroupValues group_values(const ActuatorPositionControlGroupArgs& a) { return {a.command_positions, "args.command_positions"}; }
GroupValues group_values(const ActuatorVelocityControlGroupArgs& a) { return {a.command_velocities, "args.command_velocities"}; }
GroupValues group_values(const ActuatorVelocityControlFastGroupArgs& a) { return {a.command_velocitys, "args.command_velocitys"}; }
GroupValues group_values(const ActuatorTorqueControlGroupArgs& a) { return {a.command_torques, "args.command_torques"}; }

// A single byte frame's set-point.
double frame_value(const ActuatorPositionControlArgs& a) { return a.command_position; }
// These overloads are chosen by argument type in frame_set_point, so one template serves the
// position, velocity and torque _fast rows.
double frame_value(const ActuatorVelocityControlArgs& a) { return a.command_velocity; }
double frame_value(const ActuatorTorqueControlArgs& a) { return a.command_torque; }

// Holds a list's length and its name for the refusal line, so that refused can check any parallel
// list.
struct ListSize {
  std::size_t size;
  std::string_view name;
};

// Parallel lists of another length than the addresses are refused before anything is sent:
// a value would otherwise reach the wrong drive, or none.
bool refused(std::string_view adapter, ListSize list, std::size_t addresses) {
  // Equal lengths pass without logging anything. Otherwise one error line is logged, for example
  // "yb_zelk_v1_set_control_mode_group refused: 3 addresses, 2 args.control_modes", and the caller
  // returns its failure answer.
  if (list.size == addresses) return false;
  hardware_logger().print_error(fmt::format("{} refused: {} addresses, {} {}", adapter, addresses, list.size, list.name));
  return true;
}

// What an operation no generation has answers: FAIL, and for a reading its no-reading form.
template <class R, class Args>
R not_offered_answer([[maybe_unused]] const Args& args) {
  // The answer is chosen at compile time by result type. Single pvct readings get their no-reading
  // form, pvct groups get a no-reading form sized by args.ips, and pvc lists get the all-empty
  // lists of pvc_lists_fail. Every other type gets hardware_fail_answer<R>(). Only the group
  // branches read args, which is why the parameter is marked maybe_unused.
  if constexpr (std::is_same_v<R, ActuatorPvctAnswer>) {
    return pvct_no_reading();
  } else if constexpr (std::is_same_v<R, ActuatorPvctGroupAnswer>) {
    return pvct_group_no_reading(args.ips.size());
  } else if constexpr (std::is_same_v<R, ActuatorPvcListsAnswer>) {
    return pvc_lists_fail(args.ips.size());
  } else {
    return hardware_fail_answer<R>();
  }
}

}  // namespace

// The driver is held as a shared_ptr to a const YbZelkDriver and passed, together with the module
// name and the init log prefix, to HardwareTableAdapter.
YbZelkAdapter::YbZelkAdapter(std::shared_ptr<const YbZelkDriver> driver, std::string module)
    : HardwareTableAdapter(std::move(driver), std::move(module), "YB ZELK init: ") {}
YbZelkAdapter::~YbZelkAdapter() = default;

// The generation's operation of the purpose, or the failure answer without one.
#define YB_FORWARD(adapter, failure, slot, ...) \
  return forward(#adapter, #slot, &YbZelkDriver::slot, failure, [&] { __VA_ARGS__ })

// --- the older line's own forwarding kinds, for its general and its protocol-v1 forms ----------------------

template <class Slot>
FunctionResult YbZelkAdapter::set_up_each(std::string_view adapter, std::string_view operation,
                                          Slot YbZelkDriver::*slot, const HardwareIpsArgs& args) {
  // Calls the slot once per ip, in list order. The answer is SUCCESS once the loop finishes,
  // whatever each call returned. An empty ip list calls nothing and still answers SUCCESS.
  return forward(adapter, operation, slot, kFail, [&] {
    for (const std::string& ip : args.ips) ((*table_).*slot)(ip);
    return kSuccess;
  });
}

template <class Slot>
FunctionResult YbZelkAdapter::set_up_each(std::string_view adapter, std::string_view operation,
                                          Slot YbZelkDriver::*slot, const HardwareCommGroupArgs& args) {
  // The enables list must match the ips before any drive is touched. For example, 4 ips with 3
  // enables log a refusal and answer FAIL without calling the slot.
  if (refused(adapter, {args.enables.size(), "args.enables"}, args.ips.size())) return kFail;
  return forward(adapter, operation, slot, kFail, [&] {
    // Indexing enables by i relies on the length check above.
    for (std::size_t i = 0; i < args.ips.size(); ++i) ((*table_).*slot)(args.ips[i], args.enables[i]);
    return kSuccess;
  });
}

// Zero as every drive's present position.
template <class Slot>
FunctionResult YbZelkAdapter::zero_group(std::string_view adapter, std::string_view operation,
                                         Slot YbZelkDriver::*slot, const HardwareIpsArgs& args) {
  // Passes 0 as the linear count for every ip in a single slot call. The answer comes from
  // all_succeeded, given the slot's return value and the number of ips.
  return forward(adapter, operation, slot, kFail,
                 [&] { return all_succeeded(((*table_).*slot)(args.ips, 0), args.ips.size()); });
}

template <class Slot>
YbZelkEncoderReadyGroupAnswer YbZelkAdapter::encoder_ready_read(std::string_view adapter, std::string_view operation,
                                                                Slot YbZelkDriver::*slot, const HardwareIpsArgs& args) {
  // The failure answer is a bare FAIL. Otherwise encoder_ready_answer decides the result from the
  // length of the flag list.
  return forward(adapter, operation, slot, YbZelkEncoderReadyGroupAnswer{.result = kFail},
                 [&] { return encoder_ready_answer(((*table_).*slot)(args.ips), args.ips.size()); });
}

template <class Slot>
YbZelkErrorGroupAnswer YbZelkAdapter::error_group_read(std::string_view adapter, std::string_view operation,
                                                       Slot YbZelkDriver::*slot, const HardwareIpsArgs& args) {
  // The failure answer is a bare FAIL. Otherwise error_group_answer requires all three error lists
  // to match the ip count.
  return forward(adapter, operation, slot, YbZelkErrorGroupAnswer{.result = kFail},
                 [&] { return error_group_answer(((*table_).*slot)(args.ips), args.ips.size()); });
}

// A group set-point that hands back the drives' measured lists; lists of another length than
// the addresses are refused before anything is sent.
template <class Slot, class Args>
ActuatorPvcListsAnswer YbZelkAdapter::checked_set_point_group(std::string_view adapter, std::string_view operation,
                                                              Slot YbZelkDriver::*slot, const Args& args) {
  // group_values picks the set-point list by the type of the arguments, so one template serves the
  // v1 and _pt_group position, velocity and torque rows. The refusal answer has the same shape as
  // the answer for a driver failure.
  const GroupValues values = group_values(args);
  // For example, 2 ips with 3 command_positions log a refusal and answer pvc_lists_fail(2), and
  // nothing is sent.
  if (refused(adapter, {values.values.size(), values.name}, args.ips.size())) return pvc_lists_fail(args.ips.size());
  return forward(adapter, operation, slot, pvc_lists_fail(args.ips.size()),
                 [&] { return pvc_lists_answer(((*table_).*slot)(args.ips, values.values), args.ips.size()); });
}

// Protocol v2's byte frames: SUCCESS once handed over to every drive.
template <class Slot, class Args>
FunctionResult YbZelkAdapter::frame_group(std::string_view adapter, std::string_view operation,
                                          Slot YbZelkDriver::*slot, const Args& args) {
  // Only the slot's result field is mapped to SUCCESS or FAIL. The fast group forms answer a bare
  // FunctionResult, so any measured lists the slot returns are not passed on.
  return forward(adapter, operation, slot, kFail,
                 [&] { return success_or_fail(((*table_).*slot)(args.ips, group_values(args).values).result); });
}

template <class Slot, class Args>
FunctionResult YbZelkAdapter::frame_set_point(std::string_view adapter, std::string_view operation,
                                              Slot YbZelkDriver::*slot, const Args& args) {
  // frame_value picks the single set-point by argument type. The slot's return value goes through
  // success_or_fail.
  return forward(adapter, operation, slot, kFail,
                 [&] { return success_or_fail(((*table_).*slot)(args.ip, frame_value(args))); });
}

// The operations that forward as one kind each (these above and the shared ones of
// zq_hardware_adapter_support.hpp): (operation, kind, generation's operation). Protocol v1's
// forms are the same requests as the general ones; the older line's torque set-points are
// current set-points.
#define YB_ZELK_TABLE_OPERATIONS(X)                                                              \
  X(yb_zelk_init, logged_set_up, init)                                                           \
  X(yb_zelk_comm, set_up, comm)                                                                  \
  X(yb_zelk_check, command, check)                                                               \
  X(yb_zelk_set_servo_on, command, enable)                                                       \
  X(yb_zelk_set_servo_off, command, disable)                                                     \
  X(yb_zelk_set_servo_reboot, command, reboot)                                                   \
  X(yb_zelk_set_clear_fault, command, clear_error)                                               \
  X(yb_zelk_set_control_mode, command, set_control_mode)                                         \
  X(yb_zelk_set_position_control, set_point, set_position)                                       \
  X(yb_zelk_set_velocity_control, set_point, set_velocity)                                       \
  X(yb_zelk_set_torque_control, set_point, set_current)                                          \
  X(yb_zelk_set_current_control, set_point, set_current)                                         \
  X(yb_zelk_set_position_control_fast, frame_set_point, set_input_position_fast)                 \
  X(yb_zelk_set_velocity_control_fast, frame_set_point, set_input_velocity_fast)                 \
  X(yb_zelk_set_torque_control_fast, frame_set_point, set_input_torque_fast)                     \
  X(yb_zelk_init_group, set_up_each, init)                                                       \
  X(yb_zelk_v1_init_group, set_up_each, init)                                                    \
  X(yb_zelk_comm_group, set_up_each, comm)                                                       \
  X(yb_zelk_v1_comm_group, set_up_each, comm)                                                    \
  X(yb_zelk_set_servo_on_group, group_command, enable_group)                                     \
  X(yb_zelk_v1_set_servo_on_group, group_command, enable_group)                                  \
  X(yb_zelk_set_servo_off_group, group_command, disable_group)                                   \
  X(yb_zelk_v1_set_servo_off_group, group_command, disable_group)                                \
  X(yb_zelk_set_clear_fault_group, group_command, clear_error_group)                             \
  X(yb_zelk_v1_set_clear_fault_group, group_command, clear_error_group)                          \
  X(yb_zelk_set_servo_reboot_group, command_in_turn, reboot)                                     \
  X(yb_zelk_v1_set_servo_reboot_group, command_in_turn, reboot)                                  \
  X(yb_zelk_set_servo_zero_group, zero_group, set_linear_count_group)                            \
  X(yb_zelk_v1_set_servo_zero_group, zero_group, set_linear_count_group)                         \
  X(yb_zelk_get_pvc_group, pvc_group_read, get_pvc_group)                                        \
  X(yb_zelk_v1_get_pvc_group, pvc_group_read, get_pvc_group)                                     \
  X(yb_zelk_get_pvc_fast_group, pvc_group_read, get_pvc_pt_group)                                \
  X(yb_zelk_get_pvc_pt_group, pvc_group_read, get_pvc_pt_group)                                  \
  X(yb_zelk_get_encoder_is_ready_group, encoder_ready_read, encoder_is_ready_group)              \
  X(yb_zelk_v1_get_encoder_is_ready_group, encoder_ready_read, encoder_is_ready_group)           \
  X(yb_zelk_get_error_group, error_group_read, get_error_group)                                  \
  X(yb_zelk_v1_get_error_group, error_group_read, get_error_group)                               \
  X(yb_zelk_v1_set_position_control_group, checked_set_point_group, set_position_group)          \
  X(yb_zelk_v1_set_velocity_control_group, checked_set_point_group, set_velocity_group)          \
  X(yb_zelk_v1_set_torque_control_group, checked_set_point_group, set_current_group)             \
  X(yb_zelk_set_position_control_pt_group, checked_set_point_group, set_input_position_pt_group) \
  X(yb_zelk_set_velocity_control_pt_group, checked_set_point_group, set_input_velocity_pt_group) \
  X(yb_zelk_set_torque_control_pt_group, checked_set_point_group, set_input_torque_pt_group)     \
  X(yb_zelk_set_position_control_fast_group, frame_group, set_input_position_pt_group)           \
  X(yb_zelk_set_velocity_control_fast_group, frame_group, set_input_velocity_pt_group)           \
  X(yb_zelk_set_torque_control_fast_group, frame_group, set_input_torque_pt_group)

// TARVIC_HARDWARE_TABLE_OPERATION reads this name to know which class's members it defines. The
// name is undefined again right after the expansion.
#define TARVIC_TABLE_ADAPTER YbZelkAdapter
// Each row defines its operation by calling its kind with the driver slot. A kind is either one of
// the templates above or a shared one from zq_hardware_adapter_support.hpp. Several rows reuse one
// slot. Each v1 group row shares its slot with the matching general group row,
// yb_zelk_get_pvc_fast_group and yb_zelk_get_pvc_pt_group both read get_pvc_pt_group, and
// yb_zelk_set_torque_control and the v1 torque group go to the current slots.
YB_ZELK_TABLE_OPERATIONS(TARVIC_HARDWARE_TABLE_OPERATION)
#undef TARVIC_TABLE_ADAPTER

// The operations neither generation has: (operation, what the generation lacks). Each answers
// FAIL (a reading its no-reading form), logged once, and sends nothing. No request carries the
// motion limits or the motor current setting alone, and nothing in the system sets the limits a
// driver would send: sending its zero defaults as drive limits would be unsafe.
#define YB_ZELK_NOT_OFFERED_OPERATIONS(X)                                     \
  X(yb_zelk_get_pvct, "get_pvct")                                             \
  X(yb_zelk_set_control_pid, "set_pid_param_imm")                             \
  X(yb_zelk_set_control_pd, "set_pid_param_imm")                              \
  X(yb_zelk_set_pd_control, "set_pd_control")                                 \
  X(yb_zelk_get_absolute_position, "get_absolute_position")                   \
  X(yb_zelk_set_absolute_zero, "set_absolute_zero")                           \
  X(yb_zelk_get_pvct_group, "get_pvct_group")                                 \
  X(yb_zelk_set_torque_control_group, "set_torque_control_group")             \
  X(yb_zelk_set_pd_control_group, "set_pd_control_group")                     \
  X(yb_zelk_set_servo_on_fast, "fast_set_enable")                             \
  X(yb_zelk_set_servo_off_fast, "fast_set_disable")                           \
  X(yb_zelk_set_clear_fault_fast, "fast_set_clear_fault")                     \
  X(yb_zelk_set_control_mode_fast, "fast_set_mode_of_operation")              \
  X(yb_zelk_set_current_control_fast, "fast_set_current_control")             \
  X(yb_zelk_set_pd_control_fast, "fast_set_pd_control")                       \
  X(yb_zelk_get_pvct_fast, "fast_get_pvct")                                   \
  X(yb_zelk_get_error_fast, "fast_get_error")                                 \
  X(yb_zelk_set_control_pid_fast, "fast_set_pid_param_imm")                   \
  X(yb_zelk_set_control_pd_fast, "fast_set_pd_param_imm")                     \
  X(yb_zelk_set_servo_on_fast_group, "fast_set_enable_group")                 \
  X(yb_zelk_set_servo_off_fast_group, "fast_set_disable_group")               \
  X(yb_zelk_set_clear_fault_fast_group, "fast_set_clear_fault_group")         \
  X(yb_zelk_set_control_mode_fast_group, "fast_set_mode_of_operation_group")  \
  X(yb_zelk_set_current_control_fast_group, "fast_set_current_control_group") \
  X(yb_zelk_set_pd_control_fast_group, "fast_set_pd_control_group")           \
  X(yb_zelk_get_pvct_fast_group, "fast_get_pvct_group")                       \
  X(yb_zelk_get_error_fast_group, "fast_get_error_group")                     \
  X(yb_abs_encoder_get_value, "get_abs_encoder")                              \
  X(yb_zelk_set_control_param, "request for the motion limits")               \
  X(yb_zelk_set_motor_config, "request for the motor current setting alone")

#define YB_ZELK_NOT_OFFERED_OPERATION(name, lacks)                                                \
  HardwareOperationOf<decltype(&YbZelkAdapter::name)>::Result YbZelkAdapter::name(                   \
      const HardwareOperationOf<decltype(&YbZelkAdapter::name)>::Args& args) {                       \
    using Answer = HardwareOperationOf<decltype(&YbZelkAdapter::name)>::Result;                      \
    return missing(#name, lacks, not_offered_answer<Answer>(args));                                  \
  }
YB_ZELK_NOT_OFFERED_OPERATIONS(YB_ZELK_NOT_OFFERED_OPERATION)
#undef YB_ZELK_NOT_OFFERED_OPERATION

// --- lifecycle ----------------------------------------------------------------------------------------

FunctionResult YbZelkAdapter::yb_zelk_subscribe(const HardwareSubscribeArgs& args) {
  // Only args.ip reaches the driver's subscribe, and the result goes through success_or_fail.
  YB_FORWARD(yb_zelk_subscribe, kFail, subscribe, return success_or_fail(table_->subscribe(args.ip)););
}

// --- one drive ------------------------------------------------------------------------------------------

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_get_pvc(const HardwareIpArgs& args) {
  // Both a driver failure and the failure answer pvc_no_reading() reach the caller as a no-reading
  // answer. The one exception is TIMEOUT, which pvc_answer keeps.
  YB_FORWARD(yb_zelk_get_pvc, pvc_no_reading(), get_pvc, return pvc_answer(table_->get_pvc(args.ip)););
}

YbZelkErrorAnswer YbZelkAdapter::yb_zelk_get_error(const HardwareIpArgs& args) {
  // The ip is copied into the answer's address, so the caller can tell which drive the errors
  // belong to.
  YB_FORWARD(yb_zelk_get_error, YbZelkErrorAnswer{.result = kFail}, get_error,
             return error_answer(table_->get_error(args.ip), args.ip););
}

// --- groups ------------------------------------------------------------------------------------------------

FunctionResult YbZelkAdapter::yb_zelk_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  // The driver receives the ips and control modes as given, and its result goes through
  // success_or_fail.
  YB_FORWARD(yb_zelk_set_control_mode_group, kFail, set_control_mode_group,
             return success_or_fail(table_->set_control_mode_group(args.ips, args.control_modes)););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_position_control_group(const ActuatorPositionControlGroupArgs& args) {
  // The measured lists come back through pvc_lists_answer. A group in which one drive timed out
  // therefore answers FAIL but still carries the other drives' values.
  YB_FORWARD(yb_zelk_set_position_control_group, pvc_lists_fail(args.ips.size()), set_position_group,
             return pvc_lists_answer(table_->set_position_group(args.ips, args.command_positions), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_velocity_control_group(const ActuatorVelocityControlGroupArgs& args) {
  // Has the same shape as the position group, with command_velocities passed to
  // set_velocity_group.
  YB_FORWARD(yb_zelk_set_velocity_control_group, pvc_lists_fail(args.ips.size()), set_velocity_group,
             return pvc_lists_answer(table_->set_velocity_group(args.ips, args.command_velocities), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_current_control_group(const ActuatorCurrentControlGroupArgs& args) {
  // Passes command_currents to set_current_group. The v1 torque group row reaches the same slot
  // with command_torques.
  YB_FORWARD(yb_zelk_set_current_control_group, pvc_lists_fail(args.ips.size()), set_current_group,
             return pvc_lists_answer(table_->set_current_group(args.ips, args.command_currents), args.ips.size()););
}

// --- fast channel: protocol v2's byte frames where it has one ----------------------------------------------

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_get_pvc_fast(const HardwareIpArgs& args) {
  // Uses the same conversion as yb_zelk_get_pvc, through the get_pvc_fast slot, so TIMEOUT stays
  // distinct from FAIL.
  YB_FORWARD(yb_zelk_get_pvc_fast, pvc_no_reading(), get_pvc_fast, return pvc_answer(table_->get_pvc_fast(args.ip)););
}

// --- the batched and service operations of the older-line actuator drivers ----------------------------------

FunctionResult YbZelkAdapter::yb_zelk_v1_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  // The mode list is checked against the ips before anything is sent. For example, 3 ips with 1
  // mode log a refusal and answer FAIL.
  if (refused("yb_zelk_v1_set_control_mode_group", {args.control_modes.size(), "args.control_modes"}, args.ips.size())) {
    return kFail;
  }
  YB_FORWARD(yb_zelk_v1_set_control_mode_group, kFail, set_control_mode_group,
             return success_or_fail(table_->set_control_mode_group(args.ips, args.control_modes)););
}

YbZelkErrorValueAnswer YbZelkAdapter::yb_zelk_v1_get_error(const HardwareIpArgs& args) {
  // Makes the same read as yb_zelk_get_error through the get_error slot, but answers in the single
  // error_value form.
  YB_FORWARD(yb_zelk_v1_get_error, YbZelkErrorValueAnswer{.result = kFail}, get_error,
             return error_value_answer(table_->get_error(args.ip), args.ip););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_zero(const YbZelkServoZeroArgs& args) {
  // Sets the drive's linear count to the caller's motor_linear_count. The zero_group forms always
  // send 0 instead.
  YB_FORWARD(yb_zelk_set_servo_zero, kFail, set_linear_count,
             return success_or_fail(table_->set_linear_count(args.ip, args.motor_linear_count)););
}

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_set_trapezoidal_control(const YbZelkTrapezoidalArgs& args) {
  // reply_enable is passed on to the driver. When the reply carries no values, trapezoidal_answer
  // answers a bare SUCCESS.
  YB_FORWARD(yb_zelk_set_trapezoidal_control, ActuatorPvcAnswer{.result = kFail}, trapezoidal,
             return trapezoidal_answer(table_->trapezoidal(args.ip, args.command_position, args.reply_enable)););
}

#undef YB_FORWARD

}  // namespace tarvic_core
