#pragma once
// Protocol v2 of the older actuator line: free functions that address one motor (0 or 1) of
// a drive, a drive as a whole, or a list of drives, with JSON datagrams on ports 2333 and 2334
// and byte frames on port 10000, over the module's own three channels.
//
// Every single operation answers a `Result` in which a caller tells apart a failure before or
// during the send (NOT_SENT: a bad address, a motor other than 0 or 1, a missing dict key, a
// value a frame cannot carry, a refused send; one warning names the address), the empty result,
// a FunctionResult and values read from the reply (JSON null reads as empty). Nothing throws.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_predefine.hpp"

namespace tarvic_core::yb_zelk_v2 {

using yb::FunctionResult;
using yb::ZelkValue;

yb::ZelkModuleState& module_state();

struct Result {
  enum class Kind { EMPTY, NOT_SENT, RESULT, VALUES };
  Kind kind = Kind::EMPTY;
  FunctionResult result = FunctionResult::FAIL;  // RESULT
  std::vector<ZelkValue> values{};               // VALUES, in the operation's order

  static Result empty() { return {}; }
  static Result not_sent() { return {Kind::NOT_SENT}; }
  static Result of(FunctionResult code) { return {Kind::RESULT, code}; }
  static Result of_values(std::vector<ZelkValue> read) { return {Kind::VALUES, FunctionResult::FAIL, std::move(read)}; }
  bool is_empty() const { return kind == Kind::EMPTY; }
  bool operator==(const Result&) const = default;
};

// ---- arguments ----------------------------------------------------------------------------

struct CommArgs {
  std::string_view server_ip{};
  bool enable = false;
};
struct DictArgs {
  const Json& dict;
  std::string_view server_ip{};
  int motor_number = 1;  // ignored by the drive-wide operations
};
struct SetIoStateArgs {
  const Json& dict;
  Json reply_enable;
  std::string_view server_ip{};
};
struct ControlModeArgs {
  Json control_mode;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct InputModeArgs {
  Json input_mode;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct SetLinearCountArgs {
  Json set_linear_count;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct SetTrapezoidalArgs {
  Json position;
  bool reply_enable = false;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct SetPositionArgs {
  Json position, velocity_ff, current_ff;
  bool reply_enable = false;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct SetVelocityArgs {
  Json velocity, current_ff;
  bool reply_enable = false;
  std::string_view server_ip{};
  int motor_number = 1;
};
struct SetCurrentArgs {
  Json current;
  bool reply_enable = false;
  std::string_view server_ip{};
  int motor_number = 1;
};

// ---- lifecycle -------------------------------------------------------------------------------

FunctionResult init(std::string_view server_ip);
FunctionResult comm(const CommArgs& args);
FunctionResult check(std::string_view server_ip);
FunctionResult subscribe(std::string_view server_ip);

// ---- drive-wide requests -----------------------------------------------------------------------

Result get_root(std::string_view server_ip);         // empty on every path
Result get_root_config(std::string_view server_ip);  // SUCCESS or empty
Result set_root_config(const DictArgs& args);        // SUCCESS or empty
Result save_config(std::string_view server_ip);
Result erase_config(std::string_view server_ip);
Result reboot(std::string_view server_ip);
Result reboot_motor_drive(std::string_view server_ip);
Result OTA_update(std::string_view server_ip);
// Sends an "XET" request and does not wait; the drive's answer stays queued for receive_func.
Result dum_func(std::string_view server_ip);
// One datagram off the real-time channel from anyone: true, or nullopt when none came.
std::optional<bool> receive_func();
Result set_io_state(const SetIoStateArgs& args);  // empty on every path
Result get_io_state(std::string_view server_ip);
Result get_network_setting(std::string_view server_ip);
Result set_network_setting(const DictArgs& args);
Result get_encoder_info(std::string_view server_ip);
Result get_abs_encoder(std::string_view server_ip);

// ---- per-motor requests ------------------------------------------------------------------------

Result enable(std::string_view server_ip, int motor_number = 1);
Result disable(std::string_view server_ip, int motor_number = 1);
Result encoder_offset_calibration(std::string_view server_ip, int motor_number = 1);
Result get_state(std::string_view server_ip, int motor_number = 1);  // the "value" member
// (position, velocity, current), FAIL or TIMEOUT; no send trace.
Result get_pvc(std::string_view server_ip, int motor_number = 1);
Result get_error(std::string_view server_ip, int motor_number = 1);         // the "value" member
Result clear_error(std::string_view server_ip, int motor_number = 1);
Result encoder_is_ready(std::string_view server_ip, int motor_number = 1);  // the "property" member
Result set_linear_count(const SetLinearCountArgs& args);
Result control_mode(const ControlModeArgs& args);
Result input_mode(const InputModeArgs& args);
Result get_motion_ctrl_config(std::string_view server_ip, int motor_number = 1);  // six values
Result get_motor_config(std::string_view server_ip, int motor_number = 1);        // six values
Result get_trap_traj(std::string_view server_ip, int motor_number = 1);           // three values
Result set_trap_traj(const DictArgs& args);
Result set_motion_ctrl_config(const DictArgs& args);
Result set_motor_config(const DictArgs& args);  // six values read back
// (position, velocity, current) when asked for a reply and accepted; otherwise empty.
Result set_position(const SetPositionArgs& args);
Result set_velocity(const SetVelocityArgs& args);
Result set_current(const SetCurrentArgs& args);
Result set_trapezoidal(const SetTrapezoidalArgs& args);

// ---- group operations ------------------------------------------------------------------------------

// `motor_numbers` absent: motor 1 of every drive. A list shorter than `server_ips`, a motor
// other than 0 or 1 or an address that is not dotted-decimal is refused before anything is
// sent (one warning naming the drive; every drive failed or empty).
struct GroupArgs {
  std::span<const std::string> server_ips{};
  std::optional<std::span<const int>> motor_numbers{};
};
struct SetLinearCountGroupArgs {
  std::span<const std::string> server_ips{};
  std::optional<std::span<const Json>> set_linear_counts{};  // absent: 0 for every drive
  std::optional<std::span<const int>> motor_numbers{};
};
struct InputModeGroupArgs {
  std::span<const Json> input_modes{};
  std::span<const std::string> server_ips{};
  std::optional<std::span<const int>> motor_numbers{};
};
// Three lists in `server_ips` order and each drive's outcome (SUCCESS for an "OK" reply).
struct PvcLists {
  std::vector<ZelkValue> positions, velocitys, currents;
  std::vector<FunctionResult> outcomes;
};
struct ErrorLists {
  std::vector<ZelkValue> axis, motors, encoders;
  std::vector<FunctionResult> outcomes;
};

std::vector<FunctionResult> enable_group(const GroupArgs& args);   // configuration channel
std::vector<FunctionResult> disable_group(const GroupArgs& args);  // real-time channel
std::vector<FunctionResult> clear_error_group(const GroupArgs& args);
// SUCCESS, FAIL (a refusal), or nullopt where no readable reply came.
std::vector<std::optional<FunctionResult>> get_state_group(const GroupArgs& args);
// Each drive's "property" when its reply is "OK"; empty otherwise.
std::vector<ZelkValue> encoder_is_ready_group(const GroupArgs& args);
ErrorLists get_error_group(const GroupArgs& args);
PvcLists get_pvc_group(const GroupArgs& args);
std::vector<FunctionResult> get_root_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> reboot_group(std::span<const std::string> server_ips);
std::vector<FunctionResult> set_linear_count_group(const SetLinearCountGroupArgs& args);
// input_mode for each drive in turn; nothing when a list is short.
void input_mode_group(const InputModeGroupArgs& args);

// ---- fast channel (byte frames on port 10000) ----------------------------------------------------

// `await_reply` false: the frame goes out and nothing is read back (a control period's
// set-point must not wait on the drive); the answer is then empty, or NOT_SENT on a refusal.
struct FastPositionArgs {
  std::string_view server_ip{};
  double position = 0, velocity = 0, torque = 0;  // velocity and torque travel in thousandths
  bool await_reply = true;
};
struct FastVelocityArgs {
  std::string_view server_ip{};
  double velocity = 0, torque = 0;
  bool await_reply = true;
};
struct FastTorqueArgs {
  std::string_view server_ip{};
  double torque = 0;
  bool await_reply = true;
};
struct PassthroughPtBinArgs {
  std::string_view server_ip{};
  long long cmd = 0;
  double position = 0;
  long long velocity = 0, torque = 0;
};
struct PassthroughFastArgs {
  std::string_view server_ip{};
  std::string_view tx_message{};
};
// Each answers (position, velocity, current, fourth value) or the empty result.
Result set_input_position_fast(const FastPositionArgs& args);
Result set_input_velocity_fast(const FastVelocityArgs& args);
Result set_input_torque_fast(const FastTorqueArgs& args);
Result get_pvc_fast(std::string_view server_ip);
Result passthrough_pt_bin(const PassthroughPtBinArgs& args);
Result passthrough_fast(const PassthroughFastArgs& args);  // empty on every path that sends

struct FastPositionGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const double> positions{}, velocitys{}, torques{};
};
struct FastVelocityGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const double> velocitys{}, torques{};
};
struct FastTorqueGroupArgs {
  std::span<const std::string> server_ips{};
  std::span<const double> torques{};
};
// Lists in `server_ips` order; `timeouts` (ZELKFlagState: CLEAR with a reply, SET without)
// is filled by get_pvc_pt_group.
struct FastLists {
  std::vector<ZelkValue> positions, velocitys, currents;
  std::vector<int> timeouts;
};
FastLists set_input_position_pt_group(const FastPositionGroupArgs& args);
FastLists set_input_velocity_pt_group(const FastVelocityGroupArgs& args);
FastLists set_input_torque_pt_group(const FastTorqueGroupArgs& args);
FastLists get_pvc_pt_group(std::span<const std::string> server_ips);

// ---- discovery -------------------------------------------------------------------------------------

// The senders of every answer, in order of arrival, or false when none answered.
std::variant<bool, std::vector<std::string>> broadcast_func();

}  // namespace tarvic_core::yb_zelk_v2
