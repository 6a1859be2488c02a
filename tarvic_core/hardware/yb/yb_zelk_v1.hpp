#pragma once
// Protocol v1 of the older actuator line: free functions that address one drive (or a list
// of drives) by IPv4 address text and exchange JSON datagrams with it on three shared UDP
// channels (real-time 2333, configuration 2334, pass-through 10000).
//
// Results: "no result" is void or an empty optional; values read from a reply are
// yb::ZelkValue (empty where the reply lacks the member or holds null); mixed results are
// std::variant. Nothing throws: a bad address, a missing dict key, a short list, a failed send
// or an unreadable reply is one warning naming the address, and the operation's failure result.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_predefine.hpp"

namespace tarvic_core::yb_zelk_v1 {

using yb::FunctionResult;
using yb::ZelkValue;

// The module's settings and channels (made on first use).
yb::ZelkModuleState& module_state();

// ---- results -----------------------------------------------------------------------------

// (sender address, position, velocity, current) of a feedback reply.
struct Feedback {
  std::string ip;
  ZelkValue position{}, velocity{}, current{};
  bool operator==(const Feedback&) const = default;
};
// (SUCCESS, position, velocity, current), or FAIL / TIMEOUT without values.
struct PvcResult {
  FunctionResult result = FunctionResult::FAIL;
  ZelkValue position{}, velocity{}, current{};
  bool operator==(const PvcResult&) const = default;
};
// (sender address, reply text as received).
struct ReplyText {
  std::string ip;
  std::string text;
  bool operator==(const ReplyText&) const = default;
};
struct TrapTraj {
  ZelkValue accel_limit{}, decel_limit{}, vel_limit{};
  bool operator==(const TrapTraj&) const = default;
};
struct ErrorValues {
  ZelkValue axis{}, motor{}, encoder{};
  bool operator==(const ErrorValues&) const = default;
};
struct MotionCtrlConfig {
  ZelkValue control_mode{}, pos_gain{}, vel_gain{}, vel_integrator_gain{}, vel_limit{}, vel_limit_tolerance{};
  bool operator==(const MotionCtrlConfig&) const = default;
};
struct MotorConfig {
  ZelkValue current_lim{}, current_lim_margin{}, inverter_temp_limit_lower{}, inverter_temp_limit_upper{},
      requested_current_range{}, current_control_bandwidth{};
  bool operator==(const MotorConfig&) const = default;
};
// Group feedback: three lists in `server_ips` order, and each drive's outcome (SUCCESS when
// an accepted reply was taken from it), from which a caller tells a missing reading.
struct PvcLists {
  std::vector<ZelkValue> positions, velocitys, currents;
  std::vector<FunctionResult> outcomes;
};
struct ErrorLists {
  std::vector<ZelkValue> axis, motors, encoders;
  std::vector<FunctionResult> outcomes;
};
// The fault marker of encoder_is_ready.
inline constexpr std::string_view kMotorCrazy = "MotorCrazy";

// ---- arguments (designated initialisers; the names are the parameters') --------------------

struct CommArgs {
  std::string_view server_ip{};
  bool enable = false;
};
using SubscribeArgs = CommArgs;
struct SetControlModeArgs {
  Json control_mode;
  std::string_view server_ip{};
};
struct SetControlModeGroupArgs {
  std::span<const Json> control_modes{};
  std::span<const std::string> server_ips{};
};
struct DictArgs {
  const Json& dict;
  std::string_view server_ip{};
};
struct SetIoStateArgs {
  const Json& dict;
  bool reply_enable = false;
  std::string_view server_ip{};
};
struct SetLinearCountArgs {
  Json set_linear_count;
  std::string_view server_ip{};
};
struct SetVelRampEnableArgs {
  Json enable;
  std::string_view server_ip{};
};
struct VelRampTargetArgs {
  Json target;
  std::string_view server_ip{};
};
struct TrapezoidalMoveArgs {
  Json position;
  bool reply_enable = false;
  std::string_view server_ip{};
};
struct SetPositionArgs {
  Json position, velocity_ff, current_ff;
  bool reply_enable = false;
  std::string_view server_ip{};
};
struct SetVelocityArgs {
  Json velocity, current_ff;
  bool reply_enable = false;
  std::string_view server_ip{};
};
struct SetCurrentArgs {
  Json current;
  bool reply_enable = false;
  std::string_view server_ip{};
};
struct PassthroughArgs {
  std::string_view server_ip{};
  std::string_view tx_messages{};
};
struct SetLinearCountGroupArgs {
  std::span<const std::string> server_ips{};
  std::optional<std::span<const Json>> set_linear_counts{};  // none: 0 for every drive
};
struct SetPositionGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const Json> positions{}, velocity_ffs{}, current_ffs{};
};
struct SetVelocityGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const Json> velocitys{}, current_ffs{};
};
struct SetCurrentGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const Json> currents{};
};

// ---- lifecycle and local operations --------------------------------------------------------

FunctionResult init(std::string_view server_ip);
FunctionResult comm(const CommArgs& args);
FunctionResult check(std::string_view server_ip);
FunctionResult subscribe(const SubscribeArgs& args);
void set_control_mode(const SetControlModeArgs& args);
void set_control_mode_group(const SetControlModeGroupArgs& args);
// Take one datagram off the real-time channel (any sender), waiting at most the time-out.
bool receive_func();
std::variant<bool, Feedback> receive_acvp();

// ---- one-shot requests (configuration channel) ---------------------------------------------

void get_state(std::string_view server_ip);
void get_root(std::string_view server_ip);
void get_info(std::string_view server_ip);
void get_root_config(std::string_view server_ip);
void set_root_config(const DictArgs& args);
void save_config(std::string_view server_ip);
void erase_config(std::string_view server_ip);
void reboot(std::string_view server_ip);
void reboot_motor_drive(std::string_view server_ip);
void ota_update(std::string_view server_ip);
void clear_error(std::string_view server_ip);

// ---- set-points and feedback (real-time channel) -------------------------------------------

FunctionResult set_position(const SetPositionArgs& args);
std::variant<std::monostate, Feedback, FunctionResult> set_velocity(const SetVelocityArgs& args);
std::optional<Feedback> set_current(const SetCurrentArgs& args);
PvcResult get_pvc(std::string_view server_ip);

// ---- trajectory and ramp ---------------------------------------------------------------------

std::optional<TrapTraj> get_trap_traj(std::string_view server_ip);
void set_trap_traj(const DictArgs& args);
void trapezoidal_move(const TrapezoidalMoveArgs& args);
void set_vel_ramp_enable(const SetVelRampEnableArgs& args);
void vel_ramp_target(const VelRampTargetArgs& args);

// ---- axis state and errors ---------------------------------------------------------------------

bool enable(std::string_view server_ip);
bool disable(std::string_view server_ip);
void encoder_offset_calibration(std::string_view server_ip);
std::optional<ErrorValues> get_error(std::string_view server_ip);

// ---- controller and motor configuration ------------------------------------------------------

std::optional<MotionCtrlConfig> get_motion_ctrl_config(std::string_view server_ip);
void set_motion_ctrl_config(const DictArgs& args);
std::optional<MotorConfig> get_motor_config(std::string_view server_ip);
std::optional<MotorConfig> set_motor_config(const DictArgs& args);

// ---- IO state and network settings -----------------------------------------------------------

void get_io_state(std::string_view server_ip);
void set_io_state(const SetIoStateArgs& args);
std::optional<ReplyText> get_network_setting(std::string_view server_ip);
std::optional<ReplyText> set_network_setting(const DictArgs& args);

// ---- encoder -------------------------------------------------------------------------------------

// true, false, or the text "MotorCrazy".
std::variant<bool, std::string> encoder_is_ready(std::string_view server_ip);
std::vector<bool> encoder_is_ready_group(std::span<const std::string> server_ips);
std::optional<ReplyText> set_linear_count(const SetLinearCountArgs& args);

// ---- pass-through and discovery ------------------------------------------------------------------

void passthrough(const PassthroughArgs& args);
void passthrough_fast(const PassthroughArgs& args);
// The senders of every answer to the query, in order of arrival, or false when none answered.
std::variant<bool, std::vector<std::string>> broadcast_func();

// ---- group operations ----------------------------------------------------------------------------

std::vector<FunctionResult> enable_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> disable_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> clear_error_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> reboot_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> set_linear_count_group(const SetLinearCountGroupArgs& args);
ErrorLists get_error_group(std::span<const std::string> server_ips);
PvcLists get_pvc_group(std::span<const std::string> server_ips);
PvcLists set_position_group(const SetPositionGroupArgs& args);
PvcLists set_velocity_group(const SetVelocityGroupArgs& args);
PvcLists set_current_group(const SetCurrentGroupArgs& args);

}  // namespace tarvic_core::yb_zelk_v1
