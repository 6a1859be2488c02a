/*
 * Sends JSON commands to the control port: service actions, control word and mode, motion
 * set-points, gains, limits, flags and the error code. Each public function builds a request with
 * make_request and adds only the arguments that are set, through put_if. It then goes through a
 * private helper that sends the request and shapes the reply: acknowledge gives SUCCESS for any
 * reply, pass_through returns the reply whole, read_one and read_many pick named fields, and
 * measured reads the measured quantities. When no reply comes, most results are returned as {},
 * but read_many and get_config still size their value lists. set_pid_param and set_pid_param_imm
 * send without waiting and report SUCCESS regardless.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_command_support.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

namespace tarvic_core::zq_mvk::protocol_ctrl {

using detail::make_request;
using detail::number_of;
using detail::put_if;
using detail::value_of;

namespace {

constexpr FunctionResult SUCCESS = FunctionResult::SUCCESS;
constexpr FunctionResult FAIL = FunctionResult::FAIL;

// reply_enable defaults to true; only the motion setters (through their args) and the two PID
// setters can send with it off.
std::optional<Json> exchange(std::string_view server_ip, Json& request, bool reply_enable = true) {
  return json_protocol_send_recv(server_ip, MVKPort::PORT_CTRL, request, {.reply_enable = reply_enable});
}

// Any reply counts as SUCCESS and its content is not inspected, unlike the status check on the
// communication port.
FunctionResult acknowledge(std::string_view server_ip, Json request) {
  return exchange(server_ip, request) ? SUCCESS : FAIL;
}

JsonReply pass_through(std::string_view server_ip, Json request) {
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  return {SUCCESS, std::move(*reply)};
}

// SUCCESS only means a reply came; the value is whatever value_of gives for `key`, present or not.
JsonValue read_one(std::string_view server_ip, Json request, std::string_view key) {
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  return {SUCCESS, value_of(*reply, key)};
}

// The value list is sized to the keys before sending, so callers can index it even after a failed
// exchange. Values are taken in the order the keys are listed: keys {a, b, c} fill values[0],
// values[1] and values[2] in that order.
JsonValues read_many(std::string_view server_ip, Json request, std::initializer_list<std::string_view> keys) {
  JsonValues out;
  out.values.assign(keys.size(), Json());
  auto reply = exchange(server_ip, request);
  if (!reply) return out;
  out.result = SUCCESS;
  std::size_t i = 0;
  for (std::string_view key : keys) out.values[i++] = value_of(*reply, key);
  return out;
}

// When reply_enable is false, the result depends on what exchange gives back without waiting for a
// reply. All four numbers are read from any reply, even for set-points that do not set torque.
MeasuredReading measured(std::string_view server_ip, Json request, bool reply_enable) {
  auto reply = exchange(server_ip, request, reply_enable);
  if (!reply) return {};
  return {SUCCESS, number_of(*reply, "position"), number_of(*reply, "velocity"), number_of(*reply, "current"),
          number_of(*reply, "torque")};
}

}  // namespace

// ---- service commands ------------------------------------------------------------------

JsonReply get_root(std::string_view server_ip) { return pass_through(server_ip, make_request("GET", "/")); }

// Works like read_many over CONFIG_KEYS: values[i] always belongs to CONFIG_KEYS[i].
JsonValues get_config(std::string_view server_ip) {
  JsonValues out;
  out.values.assign(CONFIG_KEYS.size(), Json());
  Json request = make_request("GET", "/config");
  auto reply = exchange(server_ip, request);
  if (!reply) return out;
  out.result = SUCCESS;
  for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i) out.values[i] = value_of(*reply, CONFIG_KEYS[i]);
  return out;
}

FunctionResult set_config(std::string_view server_ip, const ConfigArgs& args) {
  Json request = make_request("SET", "/config");
  // The loop pairs fields[i] with CONFIG_KEYS[i], so this array must follow the order of
  // CONFIG_KEYS and have at least as many entries as it does.
  const std::optional<Json>* fields[] = {&args.actuator_type,      &args.actuator_comm_hardware_type,
                                         &args.actuator_direction, &args.actuator_reduction_ratio,
                                         &args.motor_type,         &args.motor_hardware_type,
                                         &args.motor_vbus,         &args.motor_direction,
                                         &args.motor_max_speed,    &args.motor_max_acceleration,
                                         &args.motor_max_current};
  // Unset fields are left out of the request rather than sent as null, unlike set_config on the
  // communication port.
  for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i) put_if(request, CONFIG_KEYS[i], *fields[i]);
  return acknowledge(server_ip, std::move(request));
}

FunctionResult save_config(std::string_view server_ip) {
  Json request = make_request("SET", "/config");
  request["property"] = "save";
  return acknowledge(server_ip, std::move(request));
}

FunctionResult erase_config(std::string_view server_ip) {
  Json request = make_request("SET", "/config");
  request["property"] = "erase";
  return acknowledge(server_ip, std::move(request));
}

FunctionResult reboot(std::string_view server_ip) { return acknowledge(server_ip, make_request("SET", "/reboot")); }

FunctionResult home_position(std::string_view server_ip) {
  return acknowledge(server_ip, make_request("SET", "/home_position"));
}

// Sends the same /home_position request as home_position, with the same result.
FunctionResult set_zero(std::string_view server_ip) { return home_position(server_ip); }

JsonValue get_absolute_position(std::string_view server_ip) {
  return read_one(server_ip, make_request("GET", "/get_abs_position"), "absolute_position");
}

FunctionResult set_absolute_zero(std::string_view server_ip) {
  return acknowledge(server_ip, make_request("SET", "/set_abs_zero"));
}

// ---- control word, state and mode ---------------------------------------------------------

JsonReply set_control_word(std::string_view server_ip, std::optional<int> control_word) {
  Json request = make_request("SET", "/control_word");
  // With no control_word the request goes out without that key, and the reply is still returned
  // whole.
  put_if(request, "control_word", control_word);
  return pass_through(server_ip, std::move(request));
}

// The four shortcuts differ only in the MVKControlWord value they send through set_control_word.
JsonReply set_enable(std::string_view server_ip) { return set_control_word(server_ip, MVKControlWord::SERVO_ON); }
JsonReply set_disable(std::string_view server_ip) { return set_control_word(server_ip, MVKControlWord::SERVO_OFF); }
JsonReply set_clear_fault(std::string_view server_ip) {
  return set_control_word(server_ip, MVKControlWord::CLEAR_FAULT);
}
JsonReply set_calibrate_encoder(std::string_view server_ip) {
  return set_control_word(server_ip, MVKControlWord::CALIBRATE_ENCODER);
}

JsonValue get_state(std::string_view server_ip) { return read_one(server_ip, make_request("GET", "/state"), "state"); }

// An empty mode_of_operation leaves the key out; any reply still counts as SUCCESS.
FunctionResult set_mode_of_operation(std::string_view server_ip, std::optional<int> mode_of_operation) {
  Json request = make_request("SET", "/mode_of_operation");
  put_if(request, "mode_of_operation", mode_of_operation);
  return acknowledge(server_ip, std::move(request));
}

// ---- motion -------------------------------------------------------------------------------

PvcReading get_pvc(std::string_view server_ip) {
  Json request = make_request("GET", "/measured");
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  // get_pvc and get_pvct send the same /measured request; get_pvc drops the torque.
  return {SUCCESS, number_of(*reply, "position"), number_of(*reply, "velocity"), number_of(*reply, "current"), false};
}

PvctReading get_pvct(std::string_view server_ip) {
  Json request = make_request("GET", "/measured");
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  return {SUCCESS, number_of(*reply, "position"), number_of(*reply, "velocity"), number_of(*reply, "current"),
          number_of(*reply, "torque"), false};
}

// Only the set-points that are given go into the request; position, velocity_ff and current_ff are
// each optional.
MeasuredReading set_position_control(std::string_view server_ip, const PositionControlArgs& args) {
  Json request = make_request("SET", "/position_control");
  put_if(request, "position", args.position);
  put_if(request, "velocity_ff", args.velocity_ff);
  put_if(request, "current_ff", args.current_ff);
  return measured(server_ip, std::move(request), args.reply_enable);
}

MeasuredReading set_velocity_control(std::string_view server_ip, const VelocityControlArgs& args) {
  Json request = make_request("SET", "/velocity_control");
  put_if(request, "velocity", args.velocity);
  put_if(request, "current_ff", args.current_ff);
  return measured(server_ip, std::move(request), args.reply_enable);
}

MeasuredReading set_torque_control(std::string_view server_ip, const TorqueControlArgs& args) {
  Json request = make_request("SET", "/torque_control");
  put_if(request, "torque", args.torque);
  return measured(server_ip, std::move(request), args.reply_enable);
}

MeasuredReading set_current_control(std::string_view server_ip, const CurrentControlArgs& args) {
  Json request = make_request("SET", "/current_control");
  put_if(request, "current", args.current);
  return measured(server_ip, std::move(request), args.reply_enable);
}

// The PD set-point carries both position and velocity, each left out when unset.
MeasuredReading set_pd_control(std::string_view server_ip, const PdControlArgs& args) {
  Json request = make_request("SET", "/pd_control");
  put_if(request, "position", args.position);
  put_if(request, "velocity", args.velocity);
  return measured(server_ip, std::move(request), args.reply_enable);
}

// ---- gains, limits, flags, error code -----------------------------------------------------

JsonValues get_pid_param(std::string_view server_ip) {
  // Values come back in the order listed here: position kp, velocity kp, velocity ki.
  return read_many(server_ip, make_request("GET", "/pid_param"),
                   {"control_position_kp", "control_velocity_kp", "control_velocity_ki"});
}

FunctionResult set_pid_param(std::string_view server_ip, const PidParamArgs& args) {
  Json request = make_request("SET", "/pid_param");
  put_if(request, "control_position_kp", args.control_position_kp);
  put_if(request, "control_velocity_kp", args.control_velocity_kp);
  put_if(request, "control_velocity_ki", args.control_velocity_ki);
  // Sent with reply_enable false and the result discarded, so the SUCCESS below does not show that
  // the actuator took the gains.
  exchange(server_ip, request, false);
  return SUCCESS;
}

// The "clear" property asks the actuator to clear the PID parameters; any reply counts as SUCCESS.
FunctionResult clear_pid_param(std::string_view server_ip) {
  Json request = make_request("SET", "/pid_param");
  request["property"] = "clear";
  return acknowledge(server_ip, std::move(request));
}

JsonValues get_pid_param_imm(std::string_view server_ip) {
  return read_many(server_ip, make_request("GET", "/pid_param_imm"),
                   {"control_position_kp_imm", "control_velocity_kp_imm", "control_velocity_ki_imm"});
}

FunctionResult set_pid_param_imm(std::string_view server_ip, const PidParamImmArgs& args) {
  Json request = make_request("SET", "/pid_param_imm");
  // The arguments go under keys with an _imm suffix; only this setter also carries the two PD
  // gains.
  put_if(request, "control_position_kp_imm", args.control_position_kp);
  put_if(request, "control_velocity_kp_imm", args.control_velocity_kp);
  put_if(request, "control_velocity_ki_imm", args.control_velocity_ki);
  put_if(request, "control_pd_kp_imm", args.control_pd_kp);
  put_if(request, "control_pd_kd_imm", args.control_pd_kd);
  // As in set_pid_param, the exchange result is ignored and SUCCESS is returned in every case.
  exchange(server_ip, request, false);
  return SUCCESS;
}

JsonValues get_control_param(std::string_view server_ip) {
  return read_many(server_ip, make_request("GET", "/control_param"),
                   {"motor_max_speed", "motor_max_acceleration", "motor_max_current"});
}

FunctionResult set_control_param(std::string_view server_ip, const ControlParamArgs& args) {
  Json request = make_request("SET", "/control_param");
  put_if(request, "motor_max_speed", args.motor_max_speed);
  put_if(request, "motor_max_acceleration", args.motor_max_acceleration);
  put_if(request, "motor_max_current", args.motor_max_current);
  return acknowledge(server_ip, std::move(request));
}

JsonValues get_control_param_imm(std::string_view server_ip) {
  return read_many(server_ip, make_request("GET", "/control_param_imm"),
                   {"motor_max_speed_imm", "motor_max_acceleration_imm", "motor_max_current_imm"});
}

// Takes the same ControlParamArgs as set_control_param but writes them under the _imm keys.
FunctionResult set_control_param_imm(std::string_view server_ip, const ControlParamArgs& args) {
  Json request = make_request("SET", "/control_param_imm");
  put_if(request, "motor_max_speed_imm", args.motor_max_speed);
  put_if(request, "motor_max_acceleration_imm", args.motor_max_acceleration);
  put_if(request, "motor_max_current_imm", args.motor_max_current);
  return acknowledge(server_ip, std::move(request));
}

JsonValues get_flag_of_operation(std::string_view server_ip) {
  return read_many(server_ip, make_request("GET", "/flag_of_operation"),
                   {"flag_do_use_store_actuator_param", "flag_do_use_store_motor_param",
                    "flag_do_use_store_encoder_param", "flag_do_use_store_pid_param"});
}

// Each of the four flags is optional and left out when unset; any reply gives SUCCESS.
FunctionResult set_flag_of_operation(std::string_view server_ip, const FlagOfOperationArgs& args) {
  Json request = make_request("SET", "/flag_of_operation");
  put_if(request, "flag_do_use_store_actuator_param", args.flag_do_use_store_actuator_param);
  put_if(request, "flag_do_use_store_motor_param", args.flag_do_use_store_motor_param);
  put_if(request, "flag_do_use_store_encoder_param", args.flag_do_use_store_encoder_param);
  put_if(request, "flag_do_use_store_pid_param", args.flag_do_use_store_pid_param);
  return acknowledge(server_ip, std::move(request));
}

FunctionResult clear_flag_of_operation(std::string_view server_ip) {
  Json request = make_request("SET", "/flag_of_operation");
  request["property"] = "clear";
  return acknowledge(server_ip, std::move(request));
}

ErrorCodeReading get_error_code(std::string_view server_ip) {
  Json request = make_request("GET", "/error_code");
  auto reply = exchange(server_ip, request);
  if (!reply) return {};
  const Json code = value_of(*reply, "error_code");
  // A missing or non-integer error_code gives an empty reading even though a reply came.
  if (!code.is_number_integer()) return {};
  const auto value = code.get<std::int64_t>();
  // Member k (from 1) names bit k - 1; ERROR_NONE has no bit, bits from 20 up name nothing.
  for (std::size_t k = 1; k < MVKErrorCode::entries.size(); ++k) {
    // Each set bit is logged by name at debug level. A value of 5 (binary 101) logs entries[1] and
    // entries[3]. The raw code is returned whatever bits are set.
    if ((value >> (k - 1)) & 1) logger().print_debug("Now Error Type = " + std::string(MVKErrorCode::entries[k].name));
  }
  return {SUCCESS, value};
}

}  // namespace tarvic_core::zq_mvk::protocol_ctrl
