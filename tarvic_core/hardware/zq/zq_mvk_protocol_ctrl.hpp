#pragma once
// JSON commands of a smart actuator's control port (2333): service commands, control word,
// state and mode, motion set-points and measurements, gains and limits, error code, and their
// group forms. Every request is built anew per call with its members in a fixed order; an
// argument left empty is left out of the request (single forms), an absent list is left out of
// every request and an empty entry of a given list is sent as null (group forms). Results are
// structs with the result first: FAIL with empty values when no reply came.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvk {

// The actuator's whole reply (SUCCESS), or FAIL with a null reply.
struct JsonReply {
  FunctionResult result = FunctionResult::FAIL;
  Json reply;
};

// One value of a reply as the actuator sent it; null when the reply lacks it.
struct JsonValue {
  FunctionResult result = FunctionResult::FAIL;
  Json value;
};

// Several values of a reply, in the order of the command's keys (null where missing).
struct JsonValues {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<Json> values;
};

struct PvcReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{};
  bool timeout = true;
};

struct PvctReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{}, torque{};
  bool timeout = true;
};

// The measurements a set-point reply carries (no time-out flag).
struct MeasuredReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{}, torque{};
};

struct ErrorCodeReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<std::int64_t> error_code{};
};

// Group readings: lists parallel to server_ips. result is FAIL when the call itself failed
// (an address not registered, a short value list), SUCCESS otherwise.
struct GroupPvcReading {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<double>> positions, velocities, currents;
  std::vector<int> timeouts;
};

struct GroupPvctReading {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<double>> positions, velocities, currents, torques;
  std::vector<int> timeouts;
};

// One result code per address; empty for an actuator whose communication is off.
struct GroupResults {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<FunctionResult>> results;
};

struct GroupErrorCodes {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<Json> error_codes;  // null where an actuator gave none
};

using ValueList = std::optional<std::vector<std::optional<double>>>;
using IntList = std::optional<std::vector<std::optional<int>>>;

namespace protocol_ctrl {

// ---- service commands ----
struct ConfigArgs {
  std::optional<Json> actuator_type{}, actuator_comm_hardware_type{}, actuator_direction{},
      actuator_reduction_ratio{}, motor_type{}, motor_hardware_type{}, motor_vbus{}, motor_direction{},
      motor_max_speed{}, motor_max_acceleration{}, motor_max_current{};
};
inline constexpr std::array<std::string_view, 11> CONFIG_KEYS = {
    "actuator_type",     "actuator_comm_hardware_type", "actuator_direction", "actuator_reduction_ratio",
    "motor_type",        "motor_hardware_type",         "motor_vbus",         "motor_direction",
    "motor_max_speed",   "motor_max_acceleration",      "motor_max_current"};

JsonReply get_root(std::string_view server_ip);
JsonValues get_config(std::string_view server_ip);  // the 11 values of CONFIG_KEYS
FunctionResult set_config(std::string_view server_ip, const ConfigArgs& args = {});
FunctionResult save_config(std::string_view server_ip);
FunctionResult erase_config(std::string_view server_ip);
FunctionResult reboot(std::string_view server_ip);
FunctionResult home_position(std::string_view server_ip);
FunctionResult set_zero(std::string_view server_ip);
JsonValue get_absolute_position(std::string_view server_ip);
FunctionResult set_absolute_zero(std::string_view server_ip);

// ---- control word, state and mode ----
JsonReply set_control_word(std::string_view server_ip, std::optional<int> control_word = std::nullopt);
JsonReply set_enable(std::string_view server_ip);
JsonReply set_disable(std::string_view server_ip);
JsonReply set_clear_fault(std::string_view server_ip);
JsonReply set_calibrate_encoder(std::string_view server_ip);
JsonValue get_state(std::string_view server_ip);
FunctionResult set_mode_of_operation(std::string_view server_ip, std::optional<int> mode_of_operation = std::nullopt);

// ---- motion ----
PvcReading get_pvc(std::string_view server_ip);
PvctReading get_pvct(std::string_view server_ip);
struct PositionControlArgs {
  std::optional<double> position{}, velocity_ff{}, current_ff{};
  bool reply_enable = true;
};
struct VelocityControlArgs {
  std::optional<double> velocity{}, current_ff{};
  bool reply_enable = true;
};
struct TorqueControlArgs {
  std::optional<double> torque{};
  bool reply_enable = true;
};
struct CurrentControlArgs {
  std::optional<double> current{};
  bool reply_enable = true;
};
struct PdControlArgs {
  std::optional<double> position{}, velocity{};
  bool reply_enable = true;
};
MeasuredReading set_position_control(std::string_view server_ip, const PositionControlArgs& args = {});
MeasuredReading set_velocity_control(std::string_view server_ip, const VelocityControlArgs& args = {});
MeasuredReading set_torque_control(std::string_view server_ip, const TorqueControlArgs& args = {});
MeasuredReading set_current_control(std::string_view server_ip, const CurrentControlArgs& args = {});
MeasuredReading set_pd_control(std::string_view server_ip, const PdControlArgs& args = {});

// ---- gains, limits, flags, error code ----
struct PidParamArgs {
  std::optional<double> control_position_kp{}, control_velocity_kp{}, control_velocity_ki{};
};
struct PidParamImmArgs {
  std::optional<double> control_position_kp{}, control_velocity_kp{}, control_velocity_ki{}, control_pd_kp{}, control_pd_kd{};
};
struct ControlParamArgs {
  std::optional<double> motor_max_speed{}, motor_max_acceleration{}, motor_max_current{};
};
struct FlagOfOperationArgs {
  std::optional<bool> flag_do_use_store_actuator_param{}, flag_do_use_store_motor_param{}, flag_do_use_store_encoder_param{}, flag_do_use_store_pid_param{};
};
JsonValues get_pid_param(std::string_view server_ip);
FunctionResult set_pid_param(std::string_view server_ip, const PidParamArgs& args = {});  // sent without waiting
FunctionResult clear_pid_param(std::string_view server_ip);
JsonValues get_pid_param_imm(std::string_view server_ip);
FunctionResult set_pid_param_imm(std::string_view server_ip, const PidParamImmArgs& args = {});  // without waiting
JsonValues get_control_param(std::string_view server_ip);
FunctionResult set_control_param(std::string_view server_ip, const ControlParamArgs& args = {});
JsonValues get_control_param_imm(std::string_view server_ip);
FunctionResult set_control_param_imm(std::string_view server_ip, const ControlParamArgs& args = {});
JsonValues get_flag_of_operation(std::string_view server_ip);
FunctionResult set_flag_of_operation(std::string_view server_ip, const FlagOfOperationArgs& args = {});
FunctionResult clear_flag_of_operation(std::string_view server_ip);
// Logs "Now Error Type = <name>" at debug level for every bit set. A reply whose "error_code"
// is missing or not an integer gives FAIL and no code, and logs nothing.
ErrorCodeReading get_error_code(std::string_view server_ip);

// ---- groups ----
GroupPvcReading get_pvc_group(std::span<const std::string> server_ips);
GroupPvctReading get_pvct_group(std::span<const std::string> server_ips);
GroupResults get_state_group(std::span<const std::string> server_ips);
GroupErrorCodes get_error_code_group(std::span<const std::string> server_ips);
GroupResults set_control_word_group(std::span<const std::string> server_ips, const IntList& control_words = std::nullopt);
GroupResults set_enable_group(std::span<const std::string> server_ips);
GroupResults set_disable_group(std::span<const std::string> server_ips);
GroupResults set_clear_fault_group(std::span<const std::string> server_ips);
GroupResults set_calibrate_encoder_group(std::span<const std::string> server_ips);
GroupResults set_mode_of_operation_group(std::span<const std::string> server_ips,
                                         const IntList& mode_of_operations = std::nullopt);

struct PositionControlGroupArgs {
  ValueList positions{}, velocity_ffs{}, current_ffs{};
  bool reply_enable = true;
};
struct VelocityControlGroupArgs {
  ValueList velocities{}, current_ffs{};
  bool reply_enable = true;
};
struct TorqueControlGroupArgs {
  ValueList torques{};
  bool reply_enable = true;
};
struct CurrentControlGroupArgs {
  ValueList currents{};
  bool reply_enable = true;
};
struct PdControlGroupArgs {
  ValueList positions{}, velocities{};
  bool reply_enable = true;
};
GroupPvctReading set_position_control_group(std::span<const std::string> server_ips, const PositionControlGroupArgs& args = {});
GroupPvctReading set_velocity_control_group(std::span<const std::string> server_ips, const VelocityControlGroupArgs& args = {});
GroupPvctReading set_torque_control_group(std::span<const std::string> server_ips, const TorqueControlGroupArgs& args = {});
GroupPvctReading set_current_control_group(std::span<const std::string> server_ips, const CurrentControlGroupArgs& args = {});
GroupPvctReading set_pd_control_group(std::span<const std::string> server_ips, const PdControlGroupArgs& args = {});

}  // namespace protocol_ctrl
}  // namespace tarvic_core::zq_mvk
