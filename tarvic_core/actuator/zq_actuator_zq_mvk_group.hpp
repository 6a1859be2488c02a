#pragma once
// ActuatorZQMVKGroup: several smart actuators of the newer line driven as one group, with
// one batched platform call per kind of request and period instead of one per actuator.
//
// The group works on the very ActuatorZQMVK objects its owner holds (shared_ptr): every
// per-actuator value (targets, outputs, measurements, flags, gains) stays in the members.
// The group adds its address list `ips` (taken once, at construction, in member order),
// `flag_use_fast` and its own one-shot error-read request `flag_upload_measured_error`.
// It never calls a member's own upload, download or download_request; it calls their
// target_to_command, command_to_output and download_control_pid and writes their measured
// layer, flag_timeout, mode_of_operation and download_control_mode itself.
//
// The start-up steps run each member's own step with its defaults, in member order, and
// stop at the first member that does not answer SUCCESS.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_motor_group.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"

namespace tarvic_core {

// What a batched set-point may bring back: the measured lists parallel to the request's
// `ips` (positions, velocities, currents, torques). A list may be absent, an entry may
// come without a value.
struct ActuatorZQMVKGroupControlLists {
  std::optional<std::vector<std::optional<double>>> positions;
  std::optional<std::vector<std::optional<double>>> velocities;
  std::optional<std::vector<std::optional<double>>> currents;
  std::optional<std::vector<std::optional<double>>> torques;
};

// A bare result, or the four lists.
using ActuatorZQMVKGroupControlResult = std::variant<FunctionResult, ActuatorZQMVKGroupControlLists>;

class ActuatorZQMVKGroup : public ActuatorMotorGroup {
 public:
  using Ips = std::span<const std::string>;
  using Values = std::span<const double>;

  // Every member must be an ActuatorZQMVK: anything else (an empty entry included) throws
  // std::invalid_argument "Actuator is not instance of ActuatorBase" and no group is made.
  explicit ActuatorZQMVKGroup(const ActuatorList& actuators = {}, bool use_fast = false);

  // --- start-up: the members' own steps with their defaults; the options are ignored ---
  FunctionResult init(const LifecycleOptions& options) override;
  FunctionResult comm(const LifecycleOptions& options) override;
  FunctionResult check(const LifecycleOptions& options) override;
  FunctionResult subscribe(const LifecycleOptions& options) override;

  // --- feedback: FAIL when the batched read brought no lists; the error read follows a
  // successful feedback read when requested ---
  FunctionResult upload(const LifecycleOptions& options) override;
  FunctionResult upload_measured_position_velocity_current_torque();
  FunctionResult upload_measured_error();

  // --- per-period download ---
  FunctionResult download(const LifecycleOptions& options) override;
  FunctionResult target_to_command();
  FunctionResult command_to_output();
  FunctionResult download_request();

  // --- batched commands ---
  FunctionResult download_command_control_mode(Ips ips, std::span<const int> control_modes);
  FunctionResult download_command_servo_on(Ips ips);
  FunctionResult download_command_servo_off(Ips ips);
  FunctionResult download_command_servo_reboot(Ips ips);
  FunctionResult download_command_servo_zero(Ips ips);
  FunctionResult download_command_set_pid(Ips ips);
  FunctionResult download_command_clear_fault(Ips ips);
  FunctionResult download_command_set_param(Ips ips);
  FunctionResult download_command_absolute_zero(Ips ips);
  FunctionResult download_command_position_control(Ips ips, Values command_positions);
  FunctionResult download_command_velocity_control(Ips ips, Values command_velocities);
  FunctionResult download_command_torque_control(Ips ips, Values command_torques);
  FunctionResult download_command_current_control(Ips ips, Values command_currents);
  FunctionResult download_command_pd_control(Ips ips, Values command_positions);

  // Spreads a batched set-point's reply onto the members by address: entry k belongs to
  // the first member whose ip is ips[k]. A bare result gives SUCCESS or FAIL; an absent
  // list, or one shorter than `ips`, gives FAIL with nothing written; an address no
  // member has is skipped.
  FunctionResult _parse_control_command_result(Ips ips, const ActuatorZQMVKGroupControlResult& result);

  std::vector<std::string> ips;
  bool flag_use_fast = false;
  FlagState flag_upload_measured_error = FlagState::CLEAR;

 private:
  // An address list that keeps its strings between periods, so collecting the members of
  // a period allocates nothing once the lists have grown.
  struct IpList {
    std::vector<std::string> items;
    std::size_t size = 0;
    void clear() { size = 0; }
    void push(const std::string& ip);
    Ips view() const { return {items.data(), size}; }
    bool empty() const { return size == 0; }
  };
  // An address list with one value per address.
  struct IpValueList {
    IpList ips;
    std::vector<double> values;
    void clear() {
      ips.clear();
      values.clear();
    }
    void push(const std::string& ip, double value) {
      ips.push(ip);
      values.push_back(value);
    }
  };

  template <class Step>
  FunctionResult each_member(Step step);

  // The members as the driver class (the same objects as `actuators`).
  std::vector<ActuatorZQMVK*> members_;

  // Working lists of download_request, emptied at the start of every run.
  IpList update_ips_;
  std::vector<int> update_control_modes_;
  std::vector<ActuatorZQMVK*> update_members_;
  IpList servo_on_ips_, servo_off_ips_, servo_reboot_ips_, servo_zero_ips_, set_pid_ips_, clear_fault_ips_,
      set_param_ips_, absolute_ips_;
  IpValueList position_, velocity_, torque_, current_, pd_;
  std::vector<int> mode_codes_;  // download_command_control_mode's codes
  // Per address of the last control-mode request: whether that actuator took its mode.
  std::vector<bool> mode_taken_;
};

}  // namespace tarvic_core
