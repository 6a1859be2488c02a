#pragma once
// ActuatorYBZELKV1Group: protocol-v1 drives of the older line driven as one batch, one
// platform call per kind of request and period. Batched reads hand their lists out by member
// position; batched set-point replies go to the member of the same address. A reply whose
// lists do not cover every address writes no member.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"
#include "tarvic_core/hardware/zq_hardware_answers.hpp"

namespace tarvic_core {

using ActuatorYBZELKV1List = std::vector<std::shared_ptr<ActuatorYBZELKV1>>;

class ActuatorYBZELKV1Group {
 public:
  // Holds the caller's list; its members' addresses are read once, here.
  explicit ActuatorYBZELKV1Group(std::shared_ptr<ActuatorYBZELKV1List> actuators);

  FunctionResult init();
  // One flag per member: SET switches its communication on.
  void comm(std::span<const FlagState> enables);
  FunctionResult upload();
  FunctionResult upload_request();
  FunctionResult upload_measured_position_velocity_current();
  FunctionResult upload_measured_encoder_flag();
  FunctionResult upload_measured_error_value();

  FunctionResult download();
  FunctionResult target_to_command();
  FunctionResult command_to_output();
  void download_request();
  FunctionResult download_command_control_mode(std::span<const std::string> ips,
                                               std::span<const ActuatorYBZELKV1ControlMode> control_modes);
  FunctionResult download_command_position_control(std::span<const std::string> ips, std::span<const double> command_positions);
  FunctionResult download_command_velocity_control(std::span<const std::string> ips, std::span<const double> command_velocitys);
  FunctionResult download_command_torque_control(std::span<const std::string> ips, std::span<const double> command_torques);
  FunctionResult download_command_servo_on(std::span<const std::string> ips);
  FunctionResult download_command_servo_off(std::span<const std::string> ips);
  FunctionResult download_command_servo_reboot(std::span<const std::string> ips);
  FunctionResult download_command_clear_fault(std::span<const std::string> ips);
  FunctionResult download_command_set_servo_zero(std::span<const std::string> ips);
  FunctionResult download_command_set_param(std::span<const std::string> ips);
  FunctionResult download_command_set_config(std::span<const std::string> ips);

  std::shared_ptr<ActuatorYBZELKV1List> actuators;
  std::vector<std::string> ips;
  FlagState flag_enable_upload_measured_flag_encoder = FlagState::CLEAR;
  FlagState flag_enable_upload_measured_error_value = FlagState::CLEAR;

 private:
  FunctionResult distribute_set_point_reply(std::span<const std::string> ips, const ActuatorPvcListsAnswer& reply);

  // Working lists of one download_request, kept so a period allocates nothing once warm.
  struct Batches {
    std::vector<std::string> update_ips, position_ips, velocity_ips, torque_ips, servo_on_ips, servo_off_ips,
        servo_reboot_ips, clear_fault_ips, set_servo_zero_ips;
    std::vector<ActuatorYBZELKV1ControlMode> update_control_modes;
    std::vector<double> positions, velocitys, torques;
    std::vector<int> codes;
  } batches_;
};

}  // namespace tarvic_core
