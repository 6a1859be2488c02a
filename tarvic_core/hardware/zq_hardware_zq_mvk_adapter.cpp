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

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

FunctionResult success_or_fail(FunctionResult result) { return result == kSuccess ? kSuccess : kFail; }

// --- reads without a usable answer ----------------------------------------------------------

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

ActuatorErrorGroupAnswer error_group_fail() { return {.result = kFail}; }

// --- reads with an answer -------------------------------------------------------------------

template <class Reading>
ActuatorPvcAnswer pvc_answer(const Reading& reading) {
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
  if (reading.result != kSuccess || reading.timeout) return pvct_no_reading();
  return {.result = kSuccess,
          .has_values = true,
          .position = reading.position,
          .velocity = reading.velocity,
          .current = reading.current,
          .torque = reading.torque,
          .timeout = 0};
}

std::vector<std::optional<int>> timeouts_of(const std::vector<int>& timeouts) {
  return {timeouts.begin(), timeouts.end()};
}

template <class Reading>
ActuatorPvcGroupAnswer pvc_group_answer(const Reading& reading, std::size_t n) {
  const bool whole = reading.positions.size() == n && reading.velocities.size() == n &&
                     reading.currents.size() == n && reading.timeouts.size() == n;
  if (reading.result != kSuccess || !whole) return pvc_group_no_reading(n);
  return {.result = kSuccess,
          .has_values = true,
          .positions = reading.positions,
          .velocities = reading.velocities,
          .currents = reading.currents,
          .timeouts = timeouts_of(reading.timeouts)};
}

template <class Reading>
ActuatorPvctGroupAnswer pvct_group_answer(const Reading& reading, std::size_t n) {
  const bool whole = reading.positions.size() == n && reading.velocities.size() == n &&
                     reading.currents.size() == n && reading.torques.size() == n && reading.timeouts.size() == n;
  if (reading.result != kSuccess || !whole) return pvct_group_no_reading(n);
  return {.result = kSuccess,
          .has_values = true,
          .positions = reading.positions,
          .velocities = reading.velocities,
          .currents = reading.currents,
          .torques = reading.torques,
          .timeouts = timeouts_of(reading.timeouts)};
}

template <class Reading>
ActuatorErrorAnswer error_answer(const Reading& reading) {
  // A silent actuator is not an actuator without error: no code, FAIL.
  if (reading.result != kSuccess || !reading.error_code) return {.result = kFail};
  return {.result = kSuccess, .has_values = true, .error_code = *reading.error_code};
}

// --- group commands ---------------------------------------------------------------------------

// SUCCESS only when every listed actuator took the command.
FunctionResult all_succeeded(const GroupResults& results, std::size_t n) {
  if (results.result != kSuccess || results.results.size() != n) return kFail;
  const bool all = std::all_of(results.results.begin(), results.results.end(),
                               [](const std::optional<FunctionResult>& r) { return r == kSuccess; });
  return all ? kSuccess : kFail;
}

// A set-point group awaited every reply: FAIL when any actuator stayed silent.
FunctionResult all_answered(const GroupPvctReading& reading, std::size_t n) {
  if (reading.result != kSuccess || reading.timeouts.size() != n) return kFail;
  const bool all = std::all_of(reading.timeouts.begin(), reading.timeouts.end(), [](int t) { return t == 0; });
  return all ? kSuccess : kFail;
}

zq_mvk::ValueList value_list(std::span<const double> values) {
  return std::vector<std::optional<double>>(values.begin(), values.end());
}

std::vector<double> values_of(std::span<const double> values) { return {values.begin(), values.end()}; }

}  // namespace

ZqMvkAdapter::ZqMvkAdapter(std::shared_ptr<const ZqMvkFront> front) : front_(std::move(front)) {}
ZqMvkAdapter::~ZqMvkAdapter() = default;

template <class Slot>
bool ZqMvkAdapter::offered(const Slot& slot, std::string_view adapter, std::string_view operation) {
  if (slot) return true;
  missing_.report(adapter, front_->name, operation);
  return false;
}

// Each operation: the front operation of its purpose, or the failure answer when the
// generation lacks it; a driver exception becomes the failure answer too.
#define ZQ_MVK_FORWARD(adapter, failure, slot, ...)                                              \
  return hardware_guarded(#adapter, failure, [&] {                                               \
    if (!offered(front_->slot, #adapter, #slot)) return failure;                                 \
    __VA_ARGS__                                                                                  \
  })

// --- lifecycle ----------------------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_init(const HardwareIpArgs& args) {
  hardware_logger().print_info(fmt::format("ZQ MVK init: {}...", args.ip));
  ZQ_MVK_FORWARD(zq_mvk_init, kFail, init, front_->init(args.ip); return kSuccess;);
}

FunctionResult ZqMvkAdapter::zq_mvk_comm(const HardwareCommArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_comm, kFail, comm, front_->comm(args.ip, args.enable); return kSuccess;);
}

FunctionResult ZqMvkAdapter::zq_mvk_check(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_check, kFail, check, return success_or_fail(front_->check(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_subscribe(const HardwareSubscribeArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_subscribe, kFail, subscribe, return success_or_fail(front_->subscribe(args.ip, args.enable)););
}

// --- configuration and gains --------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_config(const ZqMvkSetConfigArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_config, kFail, set_config, {
    const auto json = [](const std::optional<double>& v) { return v ? std::optional<Json>(*v) : std::nullopt; };
    ctrl::ConfigArgs config{json(args.actuator_type),       json(args.actuator_comm_hardware_type),
                            json(args.actuator_direction),  json(args.actuator_reduction_ratio),
                            json(args.motor_type),          json(args.motor_hardware_type),
                            json(args.motor_vbus),          json(args.motor_direction),
                            json(args.motor_max_speed),     json(args.motor_max_acceleration),
                            json(args.motor_max_current)};
    return success_or_fail(front_->set_config(args.ip, config));
  });
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pid(const ActuatorPidGainArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_pid, kFail, set_pid_param_imm,
                 return success_or_fail(front_->set_pid_param_imm(
                     args.ip, {.control_position_kp = args.position_control_kp,
                               .control_velocity_kp = args.velocity_control_kp,
                               .control_velocity_ki = args.velocity_control_ki})););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pd(const ActuatorPdGainArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_pd, kFail, set_pid_param_imm,
                 return success_or_fail(front_->set_pid_param_imm(
                     args.ip, {.control_pd_kp = args.pd_control_kp, .control_pd_kd = args.pd_control_kd})););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_param(const ActuatorControlParamArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_param, kFail, set_control_param_imm,
                 return success_or_fail(front_->set_control_param_imm(
                     args.ip, {.motor_max_speed = args.motor_max_speed,
                               .motor_max_acceleration = args.motor_max_acceleration,
                               .motor_max_current = args.motor_max_current})););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_mode(const ActuatorControlModeArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode, kFail, set_mode_of_operation,
                 return success_or_fail(front_->set_mode_of_operation(args.ip, args.control_mode)););
}

// --- JSON set-points: SUCCESS once the actuator's reply came ---------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control(const ActuatorPositionControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_position_control, kFail, set_position_control,
                 return success_or_fail(front_->set_position_control(args.ip, {.position = args.command_position,
                                                                                .velocity_ff = args.velocity_ff,
                                                                                .current_ff = args.current_ff})
                                            .result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control(const ActuatorVelocityControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control, kFail, set_velocity_control,
                 return success_or_fail(
                     front_->set_velocity_control(args.ip, {.velocity = args.command_velocity, .current_ff = args.current_ff})
                         .result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control(const ActuatorTorqueControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control, kFail, set_torque_control,
                 return success_or_fail(front_->set_torque_control(args.ip, {.torque = args.command_torque}).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control(const ActuatorCurrentControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control, kFail, set_current_control,
                 return success_or_fail(front_->set_current_control(args.ip, {.current = args.command_current}).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control(const ActuatorPdControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control, kFail, set_pd_control,
                 return success_or_fail(front_->set_pd_control(args.ip, {.position = args.command_position}).result););
}

// --- commands --------------------------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_on(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_on, kFail, set_enable, return success_or_fail(front_->set_enable(args.ip).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_off(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_off, kFail, set_disable, return success_or_fail(front_->set_disable(args.ip).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_clear_fault(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_clear_fault, kFail, set_clear_fault,
                 return success_or_fail(front_->set_clear_fault(args.ip).result););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_zero(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_zero, kFail, set_zero, return success_or_fail(front_->set_zero(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_reboot(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_reboot, kFail, reboot, return success_or_fail(front_->reboot(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_absolute_zero(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_absolute_zero, kFail, set_absolute_zero,
                 return success_or_fail(front_->set_absolute_zero(args.ip)););
}

// --- JSON reads --------------------------------------------------------------------------------------

ActuatorPvcAnswer ZqMvkAdapter::zq_mvk_get_pvc(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvc, pvc_no_reading(), get_pvc, return pvc_answer(front_->get_pvc(args.ip)););
}

ActuatorPvctAnswer ZqMvkAdapter::zq_mvk_get_pvct(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct, pvct_no_reading(), get_pvct, return pvct_answer(front_->get_pvct(args.ip)););
}

ActuatorErrorAnswer ZqMvkAdapter::zq_mvk_get_error(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error, ActuatorErrorAnswer{.result = kFail}, get_error_code,
                 return error_answer(front_->get_error_code(args.ip)););
}

ActuatorPositionAnswer ZqMvkAdapter::zq_mvk_get_absolute_position(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_absolute_position, ActuatorPositionAnswer{.result = kFail}, get_absolute_position, {
    const zq_mvk::JsonValue reading = front_->get_absolute_position(args.ip);
    if (reading.result != kSuccess || !reading.value.is_number()) return ActuatorPositionAnswer{.result = kFail};
    return ActuatorPositionAnswer{.result = kSuccess, .has_values = true, .position = reading.value.get<double>()};
  });
}

// --- JSON groups -------------------------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_on_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_on_group, kFail, set_enable_group,
                 return all_succeeded(front_->set_enable_group(args.ips), args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_off_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_off_group, kFail, set_disable_group,
                 return all_succeeded(front_->set_disable_group(args.ips), args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_clear_fault_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_clear_fault_group, kFail, set_clear_fault_group,
                 return all_succeeded(front_->set_clear_fault_group(args.ips), args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_reboot_group(const HardwareIpsArgs& args) {
  // One device after the other: each reboot waits for its reply before the next is asked.
  ZQ_MVK_FORWARD(zq_mvk_set_servo_reboot_group, kFail, reboot, {
    FunctionResult result = kSuccess;
    for (const std::string& ip : args.ips) {
      if (front_->reboot(ip) != kSuccess) result = kFail;
    }
    return result;
  });
}

// Each actuator's result is handed on, so the caller asks again only those that did not
// take their mode.
ActuatorGroupResultsAnswer ZqMvkAdapter::zq_mvk_set_control_mode_group(const ActuatorControlModeGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode_group, ActuatorGroupResultsAnswer{.result = kFail}, set_mode_of_operation_group, {
    const zq_mvk::IntList modes = std::vector<std::optional<int>>(args.control_modes.begin(), args.control_modes.end());
    const GroupResults results = front_->set_mode_of_operation_group(args.ips, modes);
    if (results.result != kSuccess || results.results.size() != args.ips.size()) {
      return ActuatorGroupResultsAnswer{.result = kFail};
    }
    return ActuatorGroupResultsAnswer{
        .result = all_succeeded(results, args.ips.size()), .has_values = true, .results = results.results};
  });
}

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_position_control_group, kFail, set_position_control_group,
                 return all_answered(front_->set_position_control_group(
                                         args.ips, {.positions = value_list(args.command_positions)}),
                                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control_group(const ActuatorVelocityControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control_group, kFail, set_velocity_control_group,
                 return all_answered(front_->set_velocity_control_group(
                                         args.ips, {.velocities = value_list(args.command_velocities)}),
                                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control_group(const ActuatorTorqueControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control_group, kFail, set_torque_control_group,
                 return all_answered(
                     front_->set_torque_control_group(args.ips, {.torques = value_list(args.command_torques)}),
                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control_group(const ActuatorCurrentControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control_group, kFail, set_current_control_group,
                 return all_answered(
                     front_->set_current_control_group(args.ips, {.currents = value_list(args.command_currents)}),
                     args.ips.size()););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control_group, kFail, set_pd_control_group,
                 return all_answered(
                     front_->set_pd_control_group(args.ips, {.positions = value_list(args.command_positions)}),
                     args.ips.size()););
}

ActuatorPvcGroupAnswer ZqMvkAdapter::zq_mvk_get_pvc_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvc_group, pvc_group_no_reading(args.ips.size()), get_pvc_group,
                 return pvc_group_answer(front_->get_pvc_group(args.ips), args.ips.size()););
}

ActuatorPvctGroupAnswer ZqMvkAdapter::zq_mvk_get_pvct_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct_group, pvct_group_no_reading(args.ips.size()), get_pvct_group,
                 return pvct_group_answer(front_->get_pvct_group(args.ips), args.ips.size()););
}

ActuatorErrorGroupAnswer ZqMvkAdapter::zq_mvk_get_error_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error_group, error_group_fail(), get_error_code_group, {
    const zq_mvk::GroupErrorCodes codes = front_->get_error_code_group(args.ips);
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

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_on_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_on_fast, kFail, fast_set_enable, return success_or_fail(front_->fast_set_enable(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_off_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_off_fast, kFail, fast_set_disable,
                 return success_or_fail(front_->fast_set_disable(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_clear_fault_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_clear_fault_fast, kFail, fast_set_clear_fault,
                 return success_or_fail(front_->fast_set_clear_fault(args.ip)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_mode_fast(const ActuatorControlModeArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode_fast, kFail, fast_set_mode_of_operation,
                 return success_or_fail(front_->fast_set_mode_of_operation(args.ip, args.control_mode).value_or(kFail)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control_fast(const ActuatorPositionControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_position_control_fast, kFail, fast_set_position_control,
                 return success_or_fail(
                     front_->fast_set_position_control(args.ip, args.command_position, args.velocity_ff, args.current_ff)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control_fast(const ActuatorVelocityControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control_fast, kFail, fast_set_velocity_control,
                 return success_or_fail(front_->fast_set_velocity_control(args.ip, args.command_velocity, args.current_ff)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control_fast(const ActuatorTorqueControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control_fast, kFail, fast_set_torque_control,
                 return success_or_fail(front_->fast_set_torque_control(args.ip, args.command_torque)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control_fast(const ActuatorCurrentControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control_fast, kFail, fast_set_current_control,
                 return success_or_fail(front_->fast_set_current_control(args.ip, args.command_current)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control_fast(const ActuatorPdControlArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control_fast, kFail, fast_set_pd_control,
                 return success_or_fail(front_->fast_set_pd_control(args.ip, args.command_position)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pid_fast(const ActuatorPidGainArgs& args) {
  // The byte command carries every gain; a gain left out goes over the JSON write, which
  // leaves it unchanged on the actuator instead of sending a made-up value.
  if (!args.position_control_kp || !args.velocity_control_kp || !args.velocity_control_ki) {
    ZQ_MVK_FORWARD(zq_mvk_set_control_pid_fast, kFail, set_pid_param_imm,
                   return success_or_fail(front_->set_pid_param_imm(
                       args.ip, {.control_position_kp = args.position_control_kp,
                                 .control_velocity_kp = args.velocity_control_kp,
                                 .control_velocity_ki = args.velocity_control_ki})););
  }
  ZQ_MVK_FORWARD(zq_mvk_set_control_pid_fast, kFail, fast_set_pid_param_imm,
                 return success_or_fail(front_->fast_set_pid_param_imm(
                     args.ip, *args.position_control_kp, *args.velocity_control_kp, *args.velocity_control_ki)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_pd_fast(const ActuatorPdGainArgs& args) {
  if (!args.pd_control_kp || !args.pd_control_kd) {
    ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, set_pid_param_imm,
                   return success_or_fail(front_->set_pid_param_imm(
                       args.ip, {.control_pd_kp = args.pd_control_kp, .control_pd_kd = args.pd_control_kd})););
  }
  if (front_->zq_mvk_set_control_pd_fast) {
    // v1: its own PD write, over the JSON path.
    ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, zq_mvk_set_control_pd_fast,
                   return success_or_fail(
                       front_->zq_mvk_set_control_pd_fast(args.ip, *args.pd_control_kp, *args.pd_control_kd)););
  }
  ZQ_MVK_FORWARD(zq_mvk_set_control_pd_fast, kFail, fast_set_pd_param_imm,
                 return success_or_fail(front_->fast_set_pd_param_imm(args.ip, *args.pd_control_kp, *args.pd_control_kd)););
}

ActuatorPvcAnswer ZqMvkAdapter::zq_mvk_get_pvc_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvc_fast, pvc_no_reading(), fast_get_pvc, return pvc_answer(front_->fast_get_pvc(args.ip)););
}

ActuatorPvctAnswer ZqMvkAdapter::zq_mvk_get_pvct_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct_fast, pvct_no_reading(), fast_get_pvct, return pvct_answer(front_->fast_get_pvct(args.ip)););
}

ActuatorErrorAnswer ZqMvkAdapter::zq_mvk_get_error_fast(const HardwareIpArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error_fast, ActuatorErrorAnswer{.result = kFail}, fast_get_error,
                 return error_answer(front_->fast_get_error(args.ip)););
}

// --- byte channel, groups ----------------------------------------------------------------------------

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_on_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_on_fast_group, kFail, fast_set_enable_group,
                 return success_or_fail(front_->fast_set_enable_group(args.ips)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_servo_off_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_servo_off_fast_group, kFail, fast_set_disable_group,
                 return success_or_fail(front_->fast_set_disable_group(args.ips)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_clear_fault_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_clear_fault_fast_group, kFail, fast_set_clear_fault_group,
                 return success_or_fail(front_->fast_set_clear_fault_group(args.ips)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_control_mode_fast_group(const ActuatorControlModeGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_control_mode_fast_group, kFail, fast_set_mode_of_operation_group,
                 return success_or_fail(front_->fast_set_mode_of_operation_group(
                     args.ips, std::vector<int>(args.control_modes.begin(), args.control_modes.end()))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_position_control_fast_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_position_control_fast_group, kFail, fast_set_position_control_group,
                 return success_or_fail(front_->fast_set_position_control_group(args.ips, values_of(args.command_positions), std::nullopt, std::nullopt)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_velocity_control_fast_group(const ActuatorVelocityControlFastGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_velocity_control_fast_group, kFail, fast_set_velocity_control_group,
                 return success_or_fail(front_->fast_set_velocity_control_group(args.ips, values_of(args.command_velocitys), std::nullopt)););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_torque_control_fast_group(const ActuatorTorqueControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_torque_control_fast_group, kFail, fast_set_torque_control_group,
                 return success_or_fail(front_->fast_set_torque_control_group(args.ips, values_of(args.command_torques))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_current_control_fast_group(const ActuatorCurrentControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_current_control_fast_group, kFail, fast_set_current_control_group,
                 return success_or_fail(front_->fast_set_current_control_group(args.ips, values_of(args.command_currents))););
}

FunctionResult ZqMvkAdapter::zq_mvk_set_pd_control_fast_group(const ActuatorPositionControlGroupArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_set_pd_control_fast_group, kFail, fast_set_pd_control_group,
                 return success_or_fail(front_->fast_set_pd_control_group(args.ips, values_of(args.command_positions))););
}

ActuatorPvcGroupAnswer ZqMvkAdapter::zq_mvk_get_pvc_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvc_fast_group, pvc_group_no_reading(args.ips.size()), fast_get_pvc_group,
                 return pvc_group_answer(front_->fast_get_pvc_group(args.ips), args.ips.size()););
}

ActuatorPvctGroupAnswer ZqMvkAdapter::zq_mvk_get_pvct_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_pvct_fast_group, pvct_group_no_reading(args.ips.size()), fast_get_pvct_group,
                 return pvct_group_answer(front_->fast_get_pvct_group(args.ips), args.ips.size()););
}

ActuatorErrorGroupAnswer ZqMvkAdapter::zq_mvk_get_error_fast_group(const HardwareIpsArgs& args) {
  ZQ_MVK_FORWARD(zq_mvk_get_error_fast_group, error_group_fail(), fast_get_error_group, {
    const zq_mvk::FastGroupErrors codes = front_->fast_get_error_group(args.ips);
    if (codes.result != kSuccess || codes.errors.size() != args.ips.size()) return error_group_fail();
    ActuatorErrorGroupAnswer answer{.result = kSuccess, .has_values = true};
    answer.error_codes.assign(codes.errors.begin(), codes.errors.end());
    return answer;
  });
}

#undef ZQ_MVK_FORWARD

}  // namespace tarvic_core
