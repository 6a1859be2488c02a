/*
 * Binds the v1 group to the platform's v1 batch operations and exposes the three set-point
 * downloads under their plain names. One table of member-function pointers is built on the first
 * call and passed to the shared line-group template, which keeps it only by reference. The static
 * lifetime keeps that reference valid for every group built from it. The downloads forward to the
 * template's send_* helpers, which batch the set-points and hand the replies to members.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1_group.hpp"

namespace tarvic_core {

namespace {

const YbZelkGroupCalls& v1_calls() {
  using O = YbZelkOperations;
  // A function-local static is initialised once, on the first call, so every v1 group shares this
  // same table.
  static const YbZelkGroupCalls calls{
      .init_group = &O::yb_zelk_v1_init_group,
      .comm_group = &O::yb_zelk_v1_comm_group,
      .get_pvc_group = &O::yb_zelk_v1_get_pvc_group,
      .get_encoder_is_ready_group = &O::yb_zelk_v1_get_encoder_is_ready_group,
      .get_error_group = &O::yb_zelk_v1_get_error_group,
      .set_control_mode_group = &O::yb_zelk_v1_set_control_mode_group,
      .set_position_control_group = &O::yb_zelk_v1_set_position_control_group,
      .set_velocity_control_group = &O::yb_zelk_v1_set_velocity_control_group,
      .set_torque_control_group = &O::yb_zelk_v1_set_torque_control_group,
      .set_servo_on_group = &O::yb_zelk_v1_set_servo_on_group,
      .set_servo_off_group = &O::yb_zelk_v1_set_servo_off_group,
      .set_servo_reboot_group = &O::yb_zelk_v1_set_servo_reboot_group,
      .set_clear_fault_group = &O::yb_zelk_v1_set_clear_fault_group,
      .set_servo_zero_group = &O::yb_zelk_v1_set_servo_zero_group,
      .current_as_torque = true,
  };
  return calls;
}

}  // namespace

ActuatorYBZELKV1Group::ActuatorYBZELKV1Group(std::shared_ptr<ActuatorYBZELKV1List> members)
    : ActuatorYBZELKLineGroup(std::move(members), v1_calls()) {}

// Each download forwards unchanged; ips_ may name any subset of members, and only members named in
// a reply covering all addresses are written.
FunctionResult ActuatorYBZELKV1Group::download_command_position_control(std::span<const std::string> ips_,
                                                                        std::span<const double> command_positions) {
  return send_position_control(ips_, command_positions);
}

FunctionResult ActuatorYBZELKV1Group::download_command_velocity_control(std::span<const std::string> ips_,
                                                                        std::span<const double> command_velocitys) {
  return send_velocity_control(ips_, command_velocitys);
}

FunctionResult ActuatorYBZELKV1Group::download_command_torque_control(std::span<const std::string> ips_,
                                                                      std::span<const double> command_torques) {
  return send_torque_control(ips_, command_torques);
}

}  // namespace tarvic_core
