/*
 * Binds the v2 group to the platform's unprefixed batch operations, with the pt variants for the
 * three set-points. The per-period read is overridden by a fast batched position-velocity-current
 * read over ips, whose lists are handed out by member index. The fast downloads forward to the
 * template's send_* helpers.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2_group.hpp"

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"

namespace tarvic_core {

namespace {

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

const YbZelkGroupCalls& v2_calls() {
  using O = YbZelkOperations;
  // current_as_torque is false, so a current target asks for nothing in this group.
  static const YbZelkGroupCalls calls{
      .init_group = &O::yb_zelk_init_group,
      .comm_group = &O::yb_zelk_comm_group,
      .get_pvc_group = &O::yb_zelk_get_pvc_group,
      .get_encoder_is_ready_group = &O::yb_zelk_get_encoder_is_ready_group,
      .get_error_group = &O::yb_zelk_get_error_group,
      .set_control_mode_group = &O::yb_zelk_set_control_mode_group,
      .set_position_control_group = &O::yb_zelk_set_position_control_pt_group,
      .set_velocity_control_group = &O::yb_zelk_set_velocity_control_pt_group,
      .set_torque_control_group = &O::yb_zelk_set_torque_control_pt_group,
      .set_servo_on_group = &O::yb_zelk_set_servo_on_group,
      .set_servo_off_group = &O::yb_zelk_set_servo_off_group,
      .set_servo_reboot_group = &O::yb_zelk_set_servo_reboot_group,
      .set_clear_fault_group = &O::yb_zelk_set_clear_fault_group,
      .set_servo_zero_group = &O::yb_zelk_set_servo_zero_group,
      .current_as_torque = false,
  };
  return calls;
}

}  // namespace

ActuatorYBZELKV2Group::ActuatorYBZELKV2Group(std::shared_ptr<ActuatorYBZELKV2List> members)
    : ActuatorYBZELKLineGroup(std::move(members), v2_calls()) {}

// The template calls this hook each period in place of the configuration-channel read.
FunctionResult ActuatorYBZELKV2Group::upload_period_reading() { return upload_measured_position_velocity_current_fast(); }

FunctionResult ActuatorYBZELKV2Group::upload_measured_position_velocity_current_fast() {
  // The request goes out over ips, but the lists are read by index into actuators, so entry i must
  // belong to (*actuators)[i].
  const ActuatorPvcGroupAnswer reply = yb_zelk_platform().yb_zelk_get_pvc_pt_group({.ips = ips});
  if (!reply.has_values) return kFail;
  const std::size_t n = actuators->size();
  // Any list shorter than the member count fails the whole read with no member written; extra
  // entries are ignored. For example, 3 members and 2 currents gives FAIL.
  if (reply.positions.size() < n || reply.velocities.size() < n || reply.currents.size() < n ||
      reply.timeouts.size() < n) {
    return kFail;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = reply.positions[i];
    const auto& v = reply.velocities[i];
    const auto& c = reply.currents[i];
    const auto& t = reply.timeouts[i];
    ActuatorYBZELKV2& member = *(*actuators)[i];
    // Measurements are written only when all four entries are present; otherwise the member keeps
    // its previous readings.
    if (p && v && c && t) {
      member.measured_position = *p;
      member.measured_velocity = *v;
      member.measured_kinetic = *c;
      member.measured_current = *c;
    }
    // The timeout flag is updated whenever its entry exists, even without values: 1 gives SET and
    // 0 gives CLEAR.
    if (t) member.flag_timeout = *t != 0 ? FlagState::SET : FlagState::CLEAR;
  }
  // Reports SUCCESS even if some members received no values.
  return kSuccess;
}

// The fast downloads share the template's batching with v1; only the pt operations bound above
// differ.
FunctionResult ActuatorYBZELKV2Group::download_command_position_control_fast(std::span<const std::string> ips_,
                                                                             std::span<const double> command_positions) {
  return send_position_control(ips_, command_positions);
}

FunctionResult ActuatorYBZELKV2Group::download_command_velocity_control_fast(std::span<const std::string> ips_,
                                                                             std::span<const double> command_velocitys) {
  return send_velocity_control(ips_, command_velocitys);
}

FunctionResult ActuatorYBZELKV2Group::download_command_torque_control_fast(std::span<const std::string> ips_,
                                                                           std::span<const double> command_torques) {
  return send_torque_control(ips_, command_torques);
}

}  // namespace tarvic_core
