#include "tarvic_core/hardware/zq_hardware_yb_zelk_adapter.hpp"

#include <algorithm>
#include <utility>

#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"

namespace tarvic_core {

namespace {

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

FunctionResult success_or_fail(FunctionResult result) { return result == kSuccess ? kSuccess : kFail; }

// A set-point's answer as the drivers take it: TIMEOUT (a drive that did not answer) stays
// apart from FAIL, so the driver marks the drive silent instead of failing the command.
FunctionResult set_point_result(const YbZelkPvc& answer) {
  return answer.result == FunctionResult::TIMEOUT ? FunctionResult::TIMEOUT : success_or_fail(answer.result);
}

FunctionResult all_succeeded(const std::vector<FunctionResult>& results, std::size_t n) {
  if (results.size() != n) return kFail;
  return std::all_of(results.begin(), results.end(), [](FunctionResult r) { return r == kSuccess; }) ? kSuccess : kFail;
}

ActuatorPvcAnswer pvc_no_reading() {
  ActuatorPvcAnswer answer{.result = kFail, .has_values = true};
  answer.timeout = 1;
  return answer;
}

ActuatorPvctAnswer pvct_no_reading() {
  ActuatorPvctAnswer answer{.result = kFail, .has_values = true};
  answer.timeout = 1;
  return answer;
}

// The drive's FAIL (another status) or TIMEOUT (no reply) stays told apart.
ActuatorPvcAnswer pvc_answer(const YbZelkPvc& reading) {
  if (reading.result != kSuccess) {
    ActuatorPvcAnswer answer = pvc_no_reading();
    if (reading.result == FunctionResult::TIMEOUT) answer.result = FunctionResult::TIMEOUT;
    return answer;
  }
  return {.result = kSuccess,
          .has_values = true,
          .position = reading.position,
          .velocity = reading.velocity,
          .current = reading.current,
          .timeout = 0};
}

ActuatorPvcGroupAnswer pvc_group_no_reading(std::size_t n) {
  return {.result = kFail,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n),
          .timeouts = std::vector<std::optional<int>>(n, 1)};
}

ActuatorPvctGroupAnswer pvct_group_no_reading(std::size_t n) {
  return {.result = kFail,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n),
          .torques = std::vector<std::optional<double>>(n),
          .timeouts = std::vector<std::optional<int>>(n, 1)};
}

bool whole(const YbZelkPvcLists& lists, std::size_t n) {
  return lists.result == kSuccess && lists.positions.size() == n && lists.velocities.size() == n &&
         lists.currents.size() == n && lists.timeouts.size() == n;
}

ActuatorPvcGroupAnswer pvc_group_answer(const YbZelkPvcLists& lists, std::size_t n) {
  if (!whole(lists, n)) return pvc_group_no_reading(n);
  return {.result = kSuccess,
          .has_values = true,
          .positions = lists.positions,
          .velocities = lists.velocities,
          .currents = lists.currents,
          .timeouts = std::vector<std::optional<int>>(lists.timeouts.begin(), lists.timeouts.end())};
}

// A set-point group hands back the measured lists of the replies; FAIL when any drive
// stayed silent.
ActuatorPvcListsAnswer pvc_lists_fail(std::size_t n) {
  return {.result = kFail,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n)};
}

ActuatorPvcListsAnswer pvc_lists_answer(const YbZelkPvcLists& lists, std::size_t n) {
  if (!whole(lists, n)) return pvc_lists_fail(n);
  const bool all = std::all_of(lists.timeouts.begin(), lists.timeouts.end(), [](int t) { return t == 0; });
  return {.result = all ? kSuccess : kFail,
          .has_values = true,
          .positions = lists.positions,
          .velocities = lists.velocities,
          .currents = lists.currents};
}

YbZelkErrorAnswer error_answer(const YbZelkErrors& errors, std::string_view ip) {
  if (errors.result != kSuccess) return {.result = kFail};
  return {.result = kSuccess,
          .has_values = true,
          .address = std::string(ip),
          .axis_error = errors.axis,
          .motor_error = errors.motor,
          .encoder_error = errors.encoder};
}

YbZelkErrorGroupAnswer error_group_answer(const YbZelkErrorLists& lists, std::size_t n) {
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
  if (errors.result != kSuccess) return {.result = kFail};
  return {.result = kSuccess,
          .has_values = true,
          .address = std::string(ip),
          .error_value = {errors.axis, errors.motor, errors.encoder}};
}

YbZelkEncoderReadyGroupAnswer encoder_ready_answer(const std::vector<std::optional<int>>& flags, std::size_t n) {
  if (flags.size() != n) return {.result = kFail};
  return {.result = kSuccess, .has_values = true, .encoder_is_ready_flags = flags};
}

// A profiled move: the drive's reply when one was asked for and came, else the bare result.
ActuatorPvcAnswer trapezoidal_answer(const YbZelkPvc& reply) {
  if (reply.result != kSuccess) {
    return {.result = reply.result == FunctionResult::TIMEOUT ? FunctionResult::TIMEOUT : kFail};
  }
  if (!reply.position && !reply.velocity && !reply.current) return {.result = kSuccess};
  return {.result = kSuccess, .has_values = true, .position = reply.position, .velocity = reply.velocity,
          .current = reply.current, .timeout = 0};
}

}  // namespace

YbZelkAdapter::YbZelkAdapter(std::shared_ptr<const YbZelkDriver> driver, std::string module)
    : driver_(std::move(driver)), module_(std::move(module)) {}
YbZelkAdapter::~YbZelkAdapter() = default;

template <class Slot>
bool YbZelkAdapter::offered(const Slot& slot, std::string_view adapter, std::string_view operation) {
  if (slot) return true;
  missing_.report(adapter, module_, operation);
  return false;
}

void YbZelkAdapter::missing(std::string_view adapter, std::string_view operation) {
  missing_.report(adapter, module_, operation);
}

// The generation's operation of the purpose, or the failure answer without one.
#define YB_FORWARD(adapter, failure, slot, ...)                                              \
  return hardware_guarded(#adapter, failure, [&] {                                           \
    if (!driver_) {                                                                          \
      missing(#adapter, #slot);                                                              \
      return failure;                                                                        \
    }                                                                                        \
    if (!offered(driver_->slot, #adapter, #slot)) return failure;                            \
    __VA_ARGS__                                                                              \
  })


#define YB_MISSING(adapter, failure, operation) \
  missing(#adapter, operation);                 \
  return failure

// --- lifecycle ----------------------------------------------------------------------------------------

FunctionResult YbZelkAdapter::yb_zelk_init(const HardwareIpArgs& args) {
  hardware_logger().print_info(fmt::format("YB ZELK init: {}...", args.ip));
  YB_FORWARD(yb_zelk_init, kFail, init, driver_->init(args.ip); return kSuccess;);
}

FunctionResult YbZelkAdapter::yb_zelk_comm(const HardwareCommArgs& args) {
  YB_FORWARD(yb_zelk_comm, kFail, comm, driver_->comm(args.ip, args.enable); return kSuccess;);
}

FunctionResult YbZelkAdapter::yb_zelk_check(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_check, kFail, check, return success_or_fail(driver_->check(args.ip)););
}

FunctionResult YbZelkAdapter::yb_zelk_subscribe(const HardwareSubscribeArgs& args) {
  YB_FORWARD(yb_zelk_subscribe, kFail, subscribe, return success_or_fail(driver_->subscribe(args.ip)););
}

// --- one drive ------------------------------------------------------------------------------------------

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_get_pvc(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_get_pvc, pvc_no_reading(), get_pvc, return pvc_answer(driver_->get_pvc(args.ip)););
}

ActuatorPvctAnswer YbZelkAdapter::yb_zelk_get_pvct(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_get_pvct, pvct_no_reading(), "get_pvct");
}

YbZelkErrorAnswer YbZelkAdapter::yb_zelk_get_error(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_get_error, YbZelkErrorAnswer{.result = kFail}, get_error,
             return error_answer(driver_->get_error(args.ip), args.ip););
}

FunctionResult YbZelkAdapter::yb_zelk_set_control_pid(const ActuatorPidGainArgs&) {
  YB_MISSING(yb_zelk_set_control_pid, kFail, "set_pid_param_imm");
}

FunctionResult YbZelkAdapter::yb_zelk_set_control_pd(const ActuatorPdGainArgs&) {
  YB_MISSING(yb_zelk_set_control_pd, kFail, "set_pid_param_imm");
}

FunctionResult YbZelkAdapter::yb_zelk_set_control_mode(const ActuatorControlModeArgs& args) {
  YB_FORWARD(yb_zelk_set_control_mode, kFail, set_control_mode,
             return success_or_fail(driver_->set_control_mode(args.ip, args.control_mode)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_position_control(const ActuatorPositionControlArgs& args) {
  YB_FORWARD(yb_zelk_set_position_control, kFail, set_position,
             return set_point_result(
                 driver_->set_position(args.ip, args.command_position, args.velocity_ff, args.current_ff)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_velocity_control(const ActuatorVelocityControlArgs& args) {
  YB_FORWARD(yb_zelk_set_velocity_control, kFail, set_velocity,
             return set_point_result(driver_->set_velocity(args.ip, args.command_velocity, args.current_ff)););
}

// The older line's torque control is current control, as in its group set-points.
FunctionResult YbZelkAdapter::yb_zelk_set_torque_control(const ActuatorTorqueControlArgs& args) {
  YB_FORWARD(yb_zelk_set_torque_control, kFail, set_current,
             return set_point_result(driver_->set_current(args.ip, args.command_torque)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_current_control(const ActuatorCurrentControlArgs& args) {
  YB_FORWARD(yb_zelk_set_current_control, kFail, set_current,
             return set_point_result(driver_->set_current(args.ip, args.command_current)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_pd_control(const ActuatorPdControlArgs&) {
  YB_MISSING(yb_zelk_set_pd_control, kFail, "set_pd_control");
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_on(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_on, kFail, enable, return success_or_fail(driver_->enable(args.ip)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_off(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_off, kFail, disable, return success_or_fail(driver_->disable(args.ip)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_reboot(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_reboot, kFail, reboot, return success_or_fail(driver_->reboot(args.ip)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_clear_fault(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_set_clear_fault, kFail, clear_error, return success_or_fail(driver_->clear_error(args.ip)););
}

ActuatorPositionAnswer YbZelkAdapter::yb_zelk_get_absolute_position(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_get_absolute_position, ActuatorPositionAnswer{.result = kFail}, "get_absolute_position");
}

FunctionResult YbZelkAdapter::yb_zelk_set_absolute_zero(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_set_absolute_zero, kFail, "set_absolute_zero");
}

// --- groups ------------------------------------------------------------------------------------------------

FunctionResult YbZelkAdapter::yb_zelk_set_servo_on_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_on_group, kFail, enable_group,
             return all_succeeded(driver_->enable_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_off_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_off_group, kFail, disable_group,
             return all_succeeded(driver_->disable_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_reboot_group(const HardwareIpsArgs& args) {
  // One drive after the other, each reboot finished before the next is asked.
  YB_FORWARD(yb_zelk_set_servo_reboot_group, kFail, reboot, {
    FunctionResult result = kSuccess;
    for (const std::string& ip : args.ips) {
      if (driver_->reboot(ip) != kSuccess) result = kFail;
    }
    return result;
  });
}

FunctionResult YbZelkAdapter::yb_zelk_set_clear_fault_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_set_clear_fault_group, kFail, clear_error_group,
             return all_succeeded(driver_->clear_error_group(args.ips), args.ips.size()););
}

ActuatorPvcGroupAnswer YbZelkAdapter::yb_zelk_get_pvc_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_get_pvc_group, pvc_group_no_reading(args.ips.size()), get_pvc_group,
             return pvc_group_answer(driver_->get_pvc_group(args.ips), args.ips.size()););
}

ActuatorPvctGroupAnswer YbZelkAdapter::yb_zelk_get_pvct_group(const HardwareIpsArgs& args) {
  YB_MISSING(yb_zelk_get_pvct_group, pvct_group_no_reading(args.ips.size()), "get_pvct_group");
}

YbZelkErrorGroupAnswer YbZelkAdapter::yb_zelk_get_error_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_get_error_group, YbZelkErrorGroupAnswer{.result = kFail}, get_error_group,
             return error_group_answer(driver_->get_error_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_control_mode_group, kFail, set_control_mode_group,
             return success_or_fail(driver_->set_control_mode_group(args.ips, args.control_modes)););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_position_control_group(const ActuatorPositionControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_position_control_group, pvc_lists_fail(args.ips.size()), set_position_group,
             return pvc_lists_answer(driver_->set_position_group(args.ips, args.command_positions), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_velocity_control_group(const ActuatorVelocityControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_velocity_control_group, pvc_lists_fail(args.ips.size()), set_velocity_group,
             return pvc_lists_answer(driver_->set_velocity_group(args.ips, args.command_velocities), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_torque_control_group(const ActuatorTorqueControlGroupArgs& args) {
  YB_MISSING(yb_zelk_set_torque_control_group, pvc_lists_fail(args.ips.size()), "set_torque_control_group");
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_current_control_group(const ActuatorCurrentControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_current_control_group, pvc_lists_fail(args.ips.size()), set_current_group,
             return pvc_lists_answer(driver_->set_current_group(args.ips, args.command_currents), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_pd_control_group(const ActuatorPositionControlGroupArgs& args) {
  YB_MISSING(yb_zelk_set_pd_control_group, pvc_lists_fail(args.ips.size()), "set_pd_control_group");
}

// --- fast channel: protocol v2's byte frames where it has one ----------------------------------------------

FunctionResult YbZelkAdapter::yb_zelk_set_servo_on_fast(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_set_servo_on_fast, kFail, "fast_set_enable");
}
FunctionResult YbZelkAdapter::yb_zelk_set_servo_off_fast(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_set_servo_off_fast, kFail, "fast_set_disable");
}
FunctionResult YbZelkAdapter::yb_zelk_set_clear_fault_fast(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_set_clear_fault_fast, kFail, "fast_set_clear_fault");
}
FunctionResult YbZelkAdapter::yb_zelk_set_control_mode_fast(const ActuatorControlModeArgs&) {
  YB_MISSING(yb_zelk_set_control_mode_fast, kFail, "fast_set_mode_of_operation");
}

FunctionResult YbZelkAdapter::yb_zelk_set_position_control_fast(const ActuatorPositionControlArgs& args) {
  YB_FORWARD(yb_zelk_set_position_control_fast, kFail, set_input_position_fast,
             return success_or_fail(driver_->set_input_position_fast(args.ip, args.command_position)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_velocity_control_fast(const ActuatorVelocityControlArgs& args) {
  YB_FORWARD(yb_zelk_set_velocity_control_fast, kFail, set_input_velocity_fast,
             return success_or_fail(driver_->set_input_velocity_fast(args.ip, args.command_velocity)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_torque_control_fast(const ActuatorTorqueControlArgs& args) {
  YB_FORWARD(yb_zelk_set_torque_control_fast, kFail, set_input_torque_fast,
             return success_or_fail(driver_->set_input_torque_fast(args.ip, args.command_torque)););
}

FunctionResult YbZelkAdapter::yb_zelk_set_current_control_fast(const ActuatorCurrentControlArgs&) {
  YB_MISSING(yb_zelk_set_current_control_fast, kFail, "fast_set_current_control");
}
FunctionResult YbZelkAdapter::yb_zelk_set_pd_control_fast(const ActuatorPdControlArgs&) {
  YB_MISSING(yb_zelk_set_pd_control_fast, kFail, "fast_set_pd_control");
}

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_get_pvc_fast(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_get_pvc_fast, pvc_no_reading(), get_pvc_fast, return pvc_answer(driver_->get_pvc_fast(args.ip)););
}

ActuatorPvctAnswer YbZelkAdapter::yb_zelk_get_pvct_fast(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_get_pvct_fast, pvct_no_reading(), "fast_get_pvct");
}
YbZelkErrorAnswer YbZelkAdapter::yb_zelk_get_error_fast(const HardwareIpArgs&) {
  YB_MISSING(yb_zelk_get_error_fast, YbZelkErrorAnswer{.result = kFail}, "fast_get_error");
}
FunctionResult YbZelkAdapter::yb_zelk_set_control_pid_fast(const ActuatorPidGainArgs&) {
  YB_MISSING(yb_zelk_set_control_pid_fast, kFail, "fast_set_pid_param_imm");
}
FunctionResult YbZelkAdapter::yb_zelk_set_control_pd_fast(const ActuatorPdGainArgs&) {
  YB_MISSING(yb_zelk_set_control_pd_fast, kFail, "fast_set_pd_param_imm");
}
FunctionResult YbZelkAdapter::yb_zelk_set_servo_on_fast_group(const HardwareIpsArgs&) {
  YB_MISSING(yb_zelk_set_servo_on_fast_group, kFail, "fast_set_enable_group");
}
FunctionResult YbZelkAdapter::yb_zelk_set_servo_off_fast_group(const HardwareIpsArgs&) {
  YB_MISSING(yb_zelk_set_servo_off_fast_group, kFail, "fast_set_disable_group");
}
FunctionResult YbZelkAdapter::yb_zelk_set_clear_fault_fast_group(const HardwareIpsArgs&) {
  YB_MISSING(yb_zelk_set_clear_fault_fast_group, kFail, "fast_set_clear_fault_group");
}
FunctionResult YbZelkAdapter::yb_zelk_set_control_mode_fast_group(const ActuatorControlModeGroupArgs&) {
  YB_MISSING(yb_zelk_set_control_mode_fast_group, kFail, "fast_set_mode_of_operation_group");
}

FunctionResult YbZelkAdapter::yb_zelk_set_position_control_fast_group(const ActuatorPositionControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_position_control_fast_group, kFail, set_input_position_pt_group,
             return success_or_fail(driver_->set_input_position_pt_group(args.ips, args.command_positions).result););
}

FunctionResult YbZelkAdapter::yb_zelk_set_velocity_control_fast_group(const ActuatorVelocityControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_velocity_control_fast_group, kFail, set_input_velocity_pt_group,
             return success_or_fail(driver_->set_input_velocity_pt_group(args.ips, args.command_velocities).result););
}

FunctionResult YbZelkAdapter::yb_zelk_set_torque_control_fast_group(const ActuatorTorqueControlGroupArgs& args) {
  YB_FORWARD(yb_zelk_set_torque_control_fast_group, kFail, set_input_torque_pt_group,
             return success_or_fail(driver_->set_input_torque_pt_group(args.ips, args.command_torques).result););
}

FunctionResult YbZelkAdapter::yb_zelk_set_current_control_fast_group(const ActuatorCurrentControlGroupArgs&) {
  YB_MISSING(yb_zelk_set_current_control_fast_group, kFail, "fast_set_current_control_group");
}
FunctionResult YbZelkAdapter::yb_zelk_set_pd_control_fast_group(const ActuatorPositionControlGroupArgs&) {
  YB_MISSING(yb_zelk_set_pd_control_fast_group, kFail, "fast_set_pd_control_group");
}

ActuatorPvcGroupAnswer YbZelkAdapter::yb_zelk_get_pvc_fast_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_get_pvc_fast_group, pvc_group_no_reading(args.ips.size()), get_pvc_pt_group,
             return pvc_group_answer(driver_->get_pvc_pt_group(args.ips), args.ips.size()););
}

ActuatorPvctGroupAnswer YbZelkAdapter::yb_zelk_get_pvct_fast_group(const HardwareIpsArgs& args) {
  YB_MISSING(yb_zelk_get_pvct_fast_group, pvct_group_no_reading(args.ips.size()), "fast_get_pvct_group");
}
YbZelkErrorGroupAnswer YbZelkAdapter::yb_zelk_get_error_fast_group(const HardwareIpsArgs&) {
  YB_MISSING(yb_zelk_get_error_fast_group, YbZelkErrorGroupAnswer{.result = kFail}, "fast_get_error_group");
}

YbAbsEncoderValueAnswer YbZelkAdapter::yb_abs_encoder_get_value(const HardwareIpArgs&) {
  YB_MISSING(yb_abs_encoder_get_value, YbAbsEncoderValueAnswer{.result = kFail}, "get_abs_encoder");
}


// --- the batched and service operations of the older-line actuator drivers ----------------------------------

// Parallel lists of another length than the addresses are refused before anything is sent:
// a value would otherwise reach the wrong drive, or none.
#define YB_SAME_LENGTH(adapter, failure, list)                                                     \
  if ((list).size() != args.ips.size()) {                                                          \
    hardware_logger().print_error(fmt::format(#adapter " refused: {} addresses, {} " #list,          \
                                              args.ips.size(), (list).size()));                    \
    return failure;                                                                                \
  }

FunctionResult YbZelkAdapter::yb_zelk_v1_init_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_init_group, kFail, init, {
    for (const std::string& ip : args.ips) driver_->init(ip);
    return kSuccess;
  });
}

FunctionResult YbZelkAdapter::yb_zelk_init_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_init_group, kFail, init, {
    for (const std::string& ip : args.ips) driver_->init(ip);
    return kSuccess;
  });
}

FunctionResult YbZelkAdapter::yb_zelk_v1_comm_group(const HardwareCommGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_v1_comm_group, kFail, args.enables);
  YB_FORWARD(yb_zelk_v1_comm_group, kFail, comm, {
    for (std::size_t i = 0; i < args.ips.size(); ++i) driver_->comm(args.ips[i], args.enables[i]);
    return kSuccess;
  });
}

FunctionResult YbZelkAdapter::yb_zelk_comm_group(const HardwareCommGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_comm_group, kFail, args.enables);
  YB_FORWARD(yb_zelk_comm_group, kFail, comm, {
    for (std::size_t i = 0; i < args.ips.size(); ++i) driver_->comm(args.ips[i], args.enables[i]);
    return kSuccess;
  });
}

ActuatorPvcGroupAnswer YbZelkAdapter::yb_zelk_v1_get_pvc_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_get_pvc_group, pvc_group_no_reading(args.ips.size()), get_pvc_group,
             return pvc_group_answer(driver_->get_pvc_group(args.ips), args.ips.size()););
}

ActuatorPvcGroupAnswer YbZelkAdapter::yb_zelk_get_pvc_pt_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_get_pvc_pt_group, pvc_group_no_reading(args.ips.size()), get_pvc_pt_group,
             return pvc_group_answer(driver_->get_pvc_pt_group(args.ips), args.ips.size()););
}

YbZelkEncoderReadyGroupAnswer YbZelkAdapter::yb_zelk_v1_get_encoder_is_ready_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_get_encoder_is_ready_group, YbZelkEncoderReadyGroupAnswer{.result = kFail},
             encoder_is_ready_group,
             return encoder_ready_answer(driver_->encoder_is_ready_group(args.ips), args.ips.size()););
}

YbZelkEncoderReadyGroupAnswer YbZelkAdapter::yb_zelk_get_encoder_is_ready_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_get_encoder_is_ready_group, YbZelkEncoderReadyGroupAnswer{.result = kFail},
             encoder_is_ready_group,
             return encoder_ready_answer(driver_->encoder_is_ready_group(args.ips), args.ips.size()););
}

YbZelkErrorGroupAnswer YbZelkAdapter::yb_zelk_v1_get_error_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_get_error_group, YbZelkErrorGroupAnswer{.result = kFail}, get_error_group,
             return error_group_answer(driver_->get_error_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_v1_set_control_mode_group, kFail, args.control_modes);
  YB_FORWARD(yb_zelk_v1_set_control_mode_group, kFail, set_control_mode_group,
             return success_or_fail(driver_->set_control_mode_group(args.ips, args.control_modes)););
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_servo_on_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_set_servo_on_group, kFail, enable_group,
             return all_succeeded(driver_->enable_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_servo_off_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_set_servo_off_group, kFail, disable_group,
             return all_succeeded(driver_->disable_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_servo_reboot_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_set_servo_reboot_group, kFail, reboot, {
    FunctionResult result = kSuccess;
    for (const std::string& ip : args.ips) {
      if (driver_->reboot(ip) != kSuccess) result = kFail;
    }
    return result;
  });
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_clear_fault_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_set_clear_fault_group, kFail, clear_error_group,
             return all_succeeded(driver_->clear_error_group(args.ips), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_v1_set_servo_zero_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_v1_set_servo_zero_group, kFail, set_linear_count_group,
             return all_succeeded(driver_->set_linear_count_group(args.ips, 0), args.ips.size()););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_zero_group(const HardwareIpsArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_zero_group, kFail, set_linear_count_group,
             return all_succeeded(driver_->set_linear_count_group(args.ips, 0), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_v1_set_position_control_group(const ActuatorPositionControlGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_v1_set_position_control_group, pvc_lists_fail(args.ips.size()), args.command_positions);
  YB_FORWARD(yb_zelk_v1_set_position_control_group, pvc_lists_fail(args.ips.size()), set_position_group,
             return pvc_lists_answer(driver_->set_position_group(args.ips, args.command_positions), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_v1_set_velocity_control_group(const ActuatorVelocityControlFastGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_v1_set_velocity_control_group, pvc_lists_fail(args.ips.size()), args.command_velocitys);
  YB_FORWARD(yb_zelk_v1_set_velocity_control_group, pvc_lists_fail(args.ips.size()), set_velocity_group,
             return pvc_lists_answer(driver_->set_velocity_group(args.ips, args.command_velocitys), args.ips.size()););
}

// The older line's torque control is current control.
ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_v1_set_torque_control_group(const ActuatorTorqueControlGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_v1_set_torque_control_group, pvc_lists_fail(args.ips.size()), args.command_torques);
  YB_FORWARD(yb_zelk_v1_set_torque_control_group, pvc_lists_fail(args.ips.size()), set_current_group,
             return pvc_lists_answer(driver_->set_current_group(args.ips, args.command_torques), args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_position_control_pt_group(const ActuatorPositionControlGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_set_position_control_pt_group, pvc_lists_fail(args.ips.size()), args.command_positions);
  YB_FORWARD(yb_zelk_set_position_control_pt_group, pvc_lists_fail(args.ips.size()), set_input_position_pt_group,
             return pvc_lists_answer(driver_->set_input_position_pt_group(args.ips, args.command_positions),
                                     args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_velocity_control_pt_group(const ActuatorVelocityControlFastGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_set_velocity_control_pt_group, pvc_lists_fail(args.ips.size()), args.command_velocitys);
  YB_FORWARD(yb_zelk_set_velocity_control_pt_group, pvc_lists_fail(args.ips.size()), set_input_velocity_pt_group,
             return pvc_lists_answer(driver_->set_input_velocity_pt_group(args.ips, args.command_velocitys),
                                     args.ips.size()););
}

ActuatorPvcListsAnswer YbZelkAdapter::yb_zelk_set_torque_control_pt_group(const ActuatorTorqueControlGroupArgs& args) {
  YB_SAME_LENGTH(yb_zelk_set_torque_control_pt_group, pvc_lists_fail(args.ips.size()), args.command_torques);
  YB_FORWARD(yb_zelk_set_torque_control_pt_group, pvc_lists_fail(args.ips.size()), set_input_torque_pt_group,
             return pvc_lists_answer(driver_->set_input_torque_pt_group(args.ips, args.command_torques),
                                     args.ips.size()););
}

YbZelkErrorValueAnswer YbZelkAdapter::yb_zelk_v1_get_error(const HardwareIpArgs& args) {
  YB_FORWARD(yb_zelk_v1_get_error, YbZelkErrorValueAnswer{.result = kFail}, get_error,
             return error_value_answer(driver_->get_error(args.ip), args.ip););
}

FunctionResult YbZelkAdapter::yb_zelk_set_servo_zero(const YbZelkServoZeroArgs& args) {
  YB_FORWARD(yb_zelk_set_servo_zero, kFail, set_linear_count,
             return success_or_fail(driver_->set_linear_count(args.ip, args.motor_linear_count)););
}

// No request of either generation carries these values, and nothing in the system sets the
// limits a driver would send: sending its zero defaults as drive limits is unsafe.
FunctionResult YbZelkAdapter::yb_zelk_set_control_param(const ActuatorControlParamArgs&) {
  YB_MISSING(yb_zelk_set_control_param, kFail, "request for the motion limits");
}

FunctionResult YbZelkAdapter::yb_zelk_set_motor_config(const YbZelkMotorConfigArgs&) {
  YB_MISSING(yb_zelk_set_motor_config, kFail, "request for the motor current setting alone");
}

ActuatorPvcAnswer YbZelkAdapter::yb_zelk_set_trapezoidal_control(const YbZelkTrapezoidalArgs& args) {
  YB_FORWARD(yb_zelk_set_trapezoidal_control, ActuatorPvcAnswer{.result = kFail}, trapezoidal,
             return trapezoidal_answer(driver_->trapezoidal(args.ip, args.command_position, args.reply_enable)););
}

#undef YB_SAME_LENGTH

#undef YB_FORWARD
#undef YB_MISSING

}  // namespace tarvic_core
