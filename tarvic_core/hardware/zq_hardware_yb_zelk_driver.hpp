#pragma once
// The older-line protocol module as the adapters see it: one slot per operation purpose,
// filled by a protocol generation (`yb_zelk_v1`, `yb_zelk_v2`) with its own operation of that
// purpose and left empty where the generation has none. An adapter whose slot is empty
// answers FAIL (logged once) and sends nothing.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq_hardware_predefine.hpp"

namespace tarvic_core {

// One drive's position, velocity and current: SUCCESS with the values, FAIL (another status)
// or TIMEOUT (no reply) without them. A set-point, sent without awaiting a reply, answers
// SUCCESS without values once it went out.
struct YbZelkPvc {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{};
};

// One drive's axis, motor and encoder error values; FAIL without a reply.
struct YbZelkErrors {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<long long> axis{}, motor{}, encoder{};
};

// Per-drive lists in the order of the addresses; `timeouts` holds 1 for a drive that gave
// no usable reply. `result` is FAIL when the call itself failed (nothing sent).
struct YbZelkPvcLists {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<double>> positions, velocities, currents;
  std::vector<int> timeouts;
};

struct YbZelkErrorLists {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<long long>> axis, motor, encoder;
};

struct YbZelkDriver {
  using Ip = std::string_view;
  using Ips = std::span<const std::string>;
  using Values = std::span<const double>;
  template <class F>
  using Op = std::function<F>;

  std::string name;  // the module name, e.g. "tarvic_core.hardware.yb.yb_zelk_v1"

  // lifecycle (no I/O in either generation)
  Op<FunctionResult(Ip)> init;
  Op<FunctionResult(Ip, bool enable)> comm;
  Op<FunctionResult(Ip)> check;
  Op<FunctionResult(Ip)> subscribe;

  // one drive
  Op<YbZelkPvc(Ip)> get_pvc;
  Op<FunctionResult(Ip)> reboot;
  Op<FunctionResult(Ip)> enable;
  Op<FunctionResult(Ip)> disable;
  Op<FunctionResult(Ip)> clear_error;
  Op<FunctionResult(Ip, int control_mode)> set_control_mode;
  Op<YbZelkErrors(Ip)> get_error;
  // Set-points: sent without awaiting the drive's reply (a control period never waits on a
  // drive); FAIL only when the request could not go out.
  Op<YbZelkPvc(Ip, double position, double velocity_ff, double current_ff)> set_position;
  Op<YbZelkPvc(Ip, double velocity, double current_ff)> set_velocity;
  Op<YbZelkPvc(Ip, double current)> set_current;
  Op<FunctionResult(Ip, long long count)> set_linear_count;
  // A profiled move; with `reply_enable` the drive's reply carries its position, velocity and
  // current.
  Op<YbZelkPvc(Ip, double position, bool reply_enable)> trapezoidal;

  // groups
  Op<std::vector<FunctionResult>(Ips)> enable_group;
  Op<std::vector<FunctionResult>(Ips)> disable_group;
  Op<std::vector<FunctionResult>(Ips)> clear_error_group;
  Op<FunctionResult(Ips, std::span<const int> control_modes)> set_control_mode_group;
  Op<YbZelkPvcLists(Ips)> get_pvc_group;
  Op<YbZelkErrorLists(Ips)> get_error_group;
  Op<std::vector<std::optional<int>>(Ips)> encoder_is_ready_group;  // 1 ready, 0 not, empty: no answer
  Op<std::vector<FunctionResult>(Ips, long long count)> set_linear_count_group;
  Op<YbZelkPvcLists(Ips, Values positions)> set_position_group;  // zero feed-forwards
  Op<YbZelkPvcLists(Ips, Values velocities)> set_velocity_group;  // zero feed-forward
  Op<YbZelkPvcLists(Ips, Values currents)> set_current_group;

  // fast byte frames (protocol v2); the set-points wait for no feedback
  Op<FunctionResult(Ip, double position)> set_input_position_fast;
  Op<FunctionResult(Ip, double velocity)> set_input_velocity_fast;
  Op<FunctionResult(Ip, double torque)> set_input_torque_fast;
  Op<YbZelkPvc(Ip)> get_pvc_fast;
  // The group frames answer the measured lists of the drives' replies; FAIL when the frame
  // did not reach every drive.
  Op<YbZelkPvcLists(Ips, Values positions)> set_input_position_pt_group;
  Op<YbZelkPvcLists(Ips, Values velocities)> set_input_velocity_pt_group;
  Op<YbZelkPvcLists(Ips, Values torques)> set_input_torque_pt_group;
  Op<YbZelkPvcLists(Ips)> get_pvc_pt_group;
};

}  // namespace tarvic_core
