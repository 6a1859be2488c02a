#pragma once
// Drives of the older actuator line driven as one batch, one platform call per kind of request
// and period, whatever protocol generation they speak. Batched reads hand their lists out by
// member position; batched set-point replies go to the member of the same address. A reply
// whose lists do not cover every address writes no member. A generation names the platform
// operation it uses for each purpose (YbZelkGroupCalls).
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk.hpp"

namespace tarvic_core {

struct YbZelkGroupCalls {
  FunctionResult (YbZelkOperations::*init_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*comm_group)(const HardwareCommGroupArgs&);
  ActuatorPvcGroupAnswer (YbZelkOperations::*get_pvc_group)(const HardwareIpsArgs&);
  YbZelkEncoderReadyGroupAnswer (YbZelkOperations::*get_encoder_is_ready_group)(const HardwareIpsArgs&);
  YbZelkErrorGroupAnswer (YbZelkOperations::*get_error_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*set_control_mode_group)(const ActuatorControlModeGroupArgs&);
  ActuatorPvcListsAnswer (YbZelkOperations::*set_position_control_group)(const ActuatorPositionControlGroupArgs&);
  ActuatorPvcListsAnswer (YbZelkOperations::*set_velocity_control_group)(const ActuatorVelocityControlFastGroupArgs&);
  ActuatorPvcListsAnswer (YbZelkOperations::*set_torque_control_group)(const ActuatorTorqueControlGroupArgs&);
  FunctionResult (YbZelkOperations::*set_servo_on_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*set_servo_off_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*set_servo_reboot_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*set_clear_fault_group)(const HardwareIpsArgs&);
  FunctionResult (YbZelkOperations::*set_servo_zero_group)(const HardwareIpsArgs&);
  // The current line mode is driven as torque (v1); otherwise it asks for nothing.
  bool current_as_torque = false;
};

// `Member` is the generation's drive class (ActuatorYBZELKV1, ...).
template <class Member>
class ActuatorYBZELKLineGroup {
 public:
  using Line = std::remove_cvref_t<decltype(std::declval<Member&>().mode_of_operation_output)>;
  using List = std::vector<std::shared_ptr<Member>>;

  virtual ~ActuatorYBZELKLineGroup() = default;

  FunctionResult init();
  // One flag per member: SET switches its communication on.
  void comm(std::span<const FlagState> enables);
  FunctionResult upload();
  FunctionResult upload_request();
  // The read over the configuration channel.
  FunctionResult upload_measured_position_velocity_current();
  FunctionResult upload_measured_encoder_flag();
  FunctionResult upload_measured_error_value();

  FunctionResult download();
  FunctionResult target_to_command();
  FunctionResult command_to_output();
  void download_request();
  FunctionResult download_command_control_mode(std::span<const std::string> ips, std::span<const Line> control_modes);
  FunctionResult download_command_servo_on(std::span<const std::string> ips);
  FunctionResult download_command_servo_off(std::span<const std::string> ips);
  FunctionResult download_command_servo_reboot(std::span<const std::string> ips);
  FunctionResult download_command_clear_fault(std::span<const std::string> ips);
  FunctionResult download_command_set_servo_zero(std::span<const std::string> ips);
  FunctionResult download_command_set_param(std::span<const std::string> ips);
  FunctionResult download_command_set_config(std::span<const std::string> ips);

  std::shared_ptr<List> actuators;
  std::vector<std::string> ips;
  FlagState flag_enable_upload_measured_flag_encoder = FlagState::CLEAR;
  FlagState flag_enable_upload_measured_error_value = FlagState::CLEAR;

 protected:
  // Holds the caller's list; its members' addresses are read once, here.
  ActuatorYBZELKLineGroup(std::shared_ptr<List> actuators, const YbZelkGroupCalls& calls);

  // The reading of every period (the configuration channel unless a generation has a faster).
  virtual FunctionResult upload_period_reading();
  // The batched set-points, their replies handed to the members.
  FunctionResult send_position_control(std::span<const std::string> ips, std::span<const double> command_positions);
  FunctionResult send_velocity_control(std::span<const std::string> ips, std::span<const double> command_velocitys);
  FunctionResult send_torque_control(std::span<const std::string> ips, std::span<const double> command_torques);

 private:
  FunctionResult distribute_set_point_reply(std::span<const std::string> ips, const ActuatorPvcListsAnswer& reply);

  const YbZelkGroupCalls& calls_;
  // Working lists of one download_request, kept so a period allocates nothing once warm.
  struct Batches {
    std::vector<std::string> update_ips, position_ips, velocity_ips, torque_ips, servo_on_ips, servo_off_ips,
        servo_reboot_ips, clear_fault_ips, set_servo_zero_ips;
    std::vector<Line> update_control_modes;
    std::vector<double> positions, velocitys, torques;
    std::vector<int> codes;
  } batches_;
};

}  // namespace tarvic_core
