#pragma once
// The smart actuator front module as the adapters see it: one slot per operation of a
// generation (`zq_mvk_v1`, `zq_mvk_v1_9`, `zq_mvk_v2`, `zq_mvk_v2_subscribe`), under the
// operation's own name. A generation fills the slots of the operations it has and leaves the
// others empty, so an adapter learns before anything is sent that its operation is missing.
//
// The JSON operations answer the transport's result structs (zq_mvk_protocol_ctrl.hpp): the
// result first, FAIL with empty values when no usable reply came. The byte-channel setters
// answer SUCCESS once the datagram is handed over, FAIL when nothing was sent.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"

namespace tarvic_core {

struct ZqMvkFront {
  using Ip = std::string_view;
  using Ips = std::span<const std::string>;
  using Values = std::vector<double>;
  template <class F>
  using Op = std::function<F>;

  std::string name;  // the module name, e.g. "tarvic_core.hardware.zq.zq_mvk_v2"

  // lifecycle
  Op<FunctionResult(Ip)> init;
  Op<FunctionResult(Ip, bool enable)> comm;
  Op<FunctionResult(Ip)> check;
  Op<FunctionResult(Ip, bool enable)> subscribe;

  // configuration and gains (JSON)
  Op<FunctionResult(Ip, const zq_mvk::protocol_ctrl::ConfigArgs&)> set_config;
  Op<FunctionResult(Ip, const zq_mvk::protocol_ctrl::PidParamImmArgs&)> set_pid_param_imm;
  Op<FunctionResult(Ip, const zq_mvk::protocol_ctrl::ControlParamArgs&)> set_control_param_imm;
  Op<FunctionResult(Ip, std::optional<int> mode_of_operation)> set_mode_of_operation;

  // set-points (JSON)
  Op<zq_mvk::MeasuredReading(Ip, const zq_mvk::protocol_ctrl::PositionControlArgs&)> set_position_control;
  Op<zq_mvk::MeasuredReading(Ip, const zq_mvk::protocol_ctrl::VelocityControlArgs&)> set_velocity_control;
  Op<zq_mvk::MeasuredReading(Ip, const zq_mvk::protocol_ctrl::TorqueControlArgs&)> set_torque_control;
  Op<zq_mvk::MeasuredReading(Ip, const zq_mvk::protocol_ctrl::CurrentControlArgs&)> set_current_control;
  Op<zq_mvk::MeasuredReading(Ip, const zq_mvk::protocol_ctrl::PdControlArgs&)> set_pd_control;

  // commands (JSON)
  Op<zq_mvk::JsonReply(Ip)> set_enable;
  Op<zq_mvk::JsonReply(Ip)> set_disable;
  Op<zq_mvk::JsonReply(Ip)> set_clear_fault;
  Op<FunctionResult(Ip)> set_zero;
  Op<FunctionResult(Ip)> reboot;  // the communication-port reboot
  Op<FunctionResult(Ip)> set_absolute_zero;

  // reads (JSON)
  Op<zq_mvk::JsonValue(Ip)> get_absolute_position;
  Op<zq_mvk::ErrorCodeReading(Ip)> get_error_code;
  Op<zq_mvk::PvcReading(Ip)> get_pvc;
  Op<zq_mvk::PvctReading(Ip)> get_pvct;

  // groups (JSON)
  Op<zq_mvk::GroupResults(Ips)> set_enable_group;
  Op<zq_mvk::GroupResults(Ips)> set_disable_group;
  Op<zq_mvk::GroupResults(Ips)> set_clear_fault_group;
  Op<zq_mvk::GroupResults(Ips, const zq_mvk::IntList& mode_of_operations)> set_mode_of_operation_group;
  Op<zq_mvk::GroupPvctReading(Ips, const zq_mvk::protocol_ctrl::PositionControlGroupArgs&)> set_position_control_group;
  Op<zq_mvk::GroupPvctReading(Ips, const zq_mvk::protocol_ctrl::VelocityControlGroupArgs&)> set_velocity_control_group;
  Op<zq_mvk::GroupPvctReading(Ips, const zq_mvk::protocol_ctrl::TorqueControlGroupArgs&)> set_torque_control_group;
  Op<zq_mvk::GroupPvctReading(Ips, const zq_mvk::protocol_ctrl::CurrentControlGroupArgs&)> set_current_control_group;
  Op<zq_mvk::GroupPvctReading(Ips, const zq_mvk::protocol_ctrl::PdControlGroupArgs&)> set_pd_control_group;
  Op<zq_mvk::GroupPvcReading(Ips)> get_pvc_group;
  Op<zq_mvk::GroupPvctReading(Ips)> get_pvct_group;
  Op<zq_mvk::GroupErrorCodes(Ips)> get_error_code_group;

  // byte channel, one device
  Op<FunctionResult(Ip)> fast_set_enable;
  Op<FunctionResult(Ip)> fast_set_disable;
  Op<FunctionResult(Ip)> fast_set_clear_fault;
  Op<std::optional<FunctionResult>(Ip, int mode_of_operation)> fast_set_mode_of_operation;
  Op<FunctionResult(Ip, double position, double velocity_ff, double current_ff)> fast_set_position_control;
  Op<FunctionResult(Ip, double velocity, double current_ff)> fast_set_velocity_control;
  Op<FunctionResult(Ip, double torque)> fast_set_torque_control;
  Op<FunctionResult(Ip, double current)> fast_set_current_control;
  Op<FunctionResult(Ip, double position)> fast_set_pd_control;
  Op<FunctionResult(Ip, double position_control_kp, double velocity_control_kp, double velocity_control_ki)>
      fast_set_pid_param_imm;
  Op<FunctionResult(Ip, double pd_control_kp, double pd_control_kd)> fast_set_pd_param_imm;
  // v1's PD-gain write over the JSON path, in place of fast_set_pd_param_imm.
  Op<FunctionResult(Ip, double pd_control_kp, double pd_control_kd)> zq_mvk_set_control_pd_fast;
  Op<zq_mvk::FastPvcReading(Ip)> fast_get_pvc;
  Op<zq_mvk::FastPvctReading(Ip)> fast_get_pvct;
  Op<zq_mvk::FastErrorReading(Ip)> fast_get_error;

  // byte channel, groups
  Op<FunctionResult(Ips)> fast_set_enable_group;
  Op<FunctionResult(Ips)> fast_set_disable_group;
  Op<FunctionResult(Ips)> fast_set_clear_fault_group;
  Op<FunctionResult(Ips, const std::vector<int>& mode_of_operations)> fast_set_mode_of_operation_group;
  Op<FunctionResult(Ips, const Values& positions, const std::optional<Values>& velocity_ffs,
                    const std::optional<Values>& current_ffs)>
      fast_set_position_control_group;
  Op<FunctionResult(Ips, const Values& velocities, const std::optional<Values>& current_ffs)>
      fast_set_velocity_control_group;
  Op<FunctionResult(Ips, const Values& torques)> fast_set_torque_control_group;
  Op<FunctionResult(Ips, const Values& currents)> fast_set_current_control_group;
  Op<FunctionResult(Ips, const Values& positions)> fast_set_pd_control_group;
  Op<zq_mvk::FastGroupPvcReading(Ips)> fast_get_pvc_group;
  Op<zq_mvk::FastGroupPvctReading(Ips)> fast_get_pvct_group;
  Op<zq_mvk::FastGroupErrors(Ips)> fast_get_error_group;
};

}  // namespace tarvic_core
