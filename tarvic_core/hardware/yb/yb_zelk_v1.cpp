/*
 * Implements protocol v1's operations over one module-wide ZelkModuleState. Most operations build
 * a request object holding "method" and "reqTarget", run one exchange through `run`, and map the
 * outcome to their return type. A FAILED outcome there writes a single warning naming the address,
 * the operation, the reason and the caller's return text, while time-out lines come from the
 * exchange itself. Operations that copy a caller's dict check every required key before anything
 * is sent. take_one reads the CTRL channel without dropping what is queued; receive_func and
 * receive_acvp use it, and broadcast_func runs discovery and then pauses.
 */
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"

#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1_internal.hpp"

namespace tarvic_core::yb_zelk_v1 {

using yb::ZelkChannel;
using yb::ZelkExchangeOptions;
using yb::ZelkReplyForm;
using yb::zelk_logger;
using yb::zelk_member;
using yb::zelk_status_ok;
using Status = yb::ZelkExchangeOutcome::Status;

// A function-local static, made on first call, so every operation shares the same settings and
// sockets.
yb::ZelkModuleState& module_state() {
  static yb::ZelkModuleState state;
  return state;
}

namespace detail {

// Gives lines such as "<ip> ZELKV1 get_error() <reason>; returns None"; `result` is the text of
// what the caller then returns.
void warn(std::string_view ip, std::string_view operation, std::string_view reason, std::string_view result) {
  zelk_logger().print_warning(fmt::format("{} ZELKV1 {}() {}; returns {}", ip, operation, reason, result));
}

Json request(std::string_view method, std::string_view target) {
  Json object = Json::object();
  object["method"] = method;
  object["reqTarget"] = target;
  return object;
}

}  // namespace detail

namespace {

using detail::request;
using detail::warn;

constexpr std::string_view kNone = "None";

// Every v1 exchange gets the v1 send-trace prefix. It keeps the defaults for the V1 receive trace
// and the warning-level time-out line.
ZelkExchangeOptions spec(ZelkChannel channel, ZelkReplyForm reply = ZelkReplyForm::OBJECT, bool wait = true) {
  ZelkExchangeOptions made;
  made.channel = channel;
  made.send_trace_prefix = "ZELKV1 Send JSON Obj: ";
  made.reply = reply;
  made.wait = wait;
  return made;
}

// One exchange; an unhandled failure is one warning naming the address and `result`.
yb::ZelkExchangeOutcome run(std::string_view operation, std::string_view result, const ZelkExchangeOptions& spec,
                            const Json& request, std::string_view server_ip) {
  yb::ZelkExchangeOutcome outcome = yb::zelk_exchange(module_state(), spec, request, server_ip);
  // TIMEOUT and REPLY pass through here without a line, since the exchange has already logged a
  // time-out.
  if (outcome.status == Status::FAILED) warn(server_ip, operation, outcome.failure, result);
  return outcome;
}

// Copies `keys` from `dict` into `request`, in order; a missing one fails before anything is sent.
bool copy_keys(const Json& dict, std::initializer_list<std::string_view> keys, Json& request,
               std::string_view operation, std::string_view server_ip, std::string_view result) {
  // A dict that is an array, a number or null fails here, before any key lookup.
  if (!dict.is_object()) {
    warn(server_ip, operation, "dict is not a mapping, nothing was sent", result);
    return false;
  }
  for (std::string_view key : keys) {
    auto found = dict.find(key);
    if (found == dict.end()) {
      warn(server_ip, operation, fmt::format("dict has no '{}', nothing was sent", key), result);
      return false;
    }
    // Values are copied as given with no type check, so a present but null key is still copied.
    request[std::string(key)] = *found;
  }
  return true;
}

void value_line(const Json& reply) { zelk_logger().print_debug("ZELKV1 " + yb::zelk_value_line(reply)); }

// Takes the sender's address from the outcome. The exchange accepts only the addressed drive's
// datagram, so this is server_ip.
Feedback feedback_of(const yb::ZelkExchangeOutcome& outcome) {
  return Feedback{outcome.from.ip, zelk_member(outcome.reply, "position"), zelk_member(outcome.reply, "velocity"),
                  zelk_member(outcome.reply, "current")};
}

// A request whose reply is received and parsed, and not looked into.
void unread_reply(std::string_view operation, ZelkChannel channel, const Json& object, std::string_view server_ip) {
  // The JSON form means a non-JSON reply ends FAILED and is warned about. Any JSON reply, object
  // or not, is taken and dropped.
  run(operation, kNone, spec(channel, ZelkReplyForm::JSON), object, server_ip);
}

}  // namespace

// ---- lifecycle and local operations --------------------------------------------------------

// Protocol v1 needs no set-up, connection or subscription.
FunctionResult init(std::string_view) { return FunctionResult::SUCCESS; }
FunctionResult comm(const CommArgs&) { return FunctionResult::SUCCESS; }
FunctionResult check(std::string_view) { return FunctionResult::SUCCESS; }
FunctionResult subscribe(const SubscribeArgs&) { return FunctionResult::SUCCESS; }

void set_control_mode(const SetControlModeArgs&) {}

void set_control_mode_group(const SetControlModeGroupArgs& args) {
  // With fewer modes than addresses, it warns about the first address lacking a mode and handles
  // none of them. Extra modes are ignored.
  if (args.control_modes.size() < args.server_ips.size()) {
    warn(args.server_ips[args.control_modes.size()], "set_control_mode_group", "control_modes has no entry for it",
         kNone);
    return;
  }
  for (std::size_t i = 0; i < args.server_ips.size(); ++i) {
    set_control_mode({.control_mode = args.control_modes[i], .server_ip = args.server_ips[i]});
  }
}

namespace {

// One datagram off the real-time channel, from any sender; nothing is dropped first.
std::optional<std::pair<net::Endpoint, std::string>> take_one() {
  yb::ZelkModuleState& state = module_state();
  yb::ZelkModuleState::Channel* channel = state.channel(ZelkChannel::CTRL);
  if (channel == nullptr) return std::nullopt;
  const auto timeout = state.receive_timeout();
  // The lock covers only this receive, and nothing is drained first. Whatever is queued, such as a
  // late reply to an earlier request, is what it returns.
  std::lock_guard lock(channel->mutex);
  std::array<std::uint8_t, 1024> buffer{};
  net::ReceiveResult received = channel->socket.receive_from(buffer, net::Clock::now() + timeout);
  // A time-out or any receive error gives nullopt, with no line written.
  if (received.status != net::IoStatus::OK) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(buffer.data()), received.size);
  if (state.zelk_debug()) {
    zelk_logger().print_debug("ZELKV1 received from " + yb::zelk_sender(received.from) + ":" +
                              py_bytes_repr(yb::zelk_mask_password(bytes)));
  }
  return std::make_pair(received.from, std::move(bytes));
}

}  // namespace

// True for any datagram from any sender; its content is never looked at.
bool receive_func() { return take_one().has_value(); }

std::variant<bool, Feedback> receive_acvp() {
  auto taken = take_one();
  if (!taken) return false;
  yb::ZelkParsed parsed = yb::zelk_parse(taken->second);
  if (!parsed.value || !parsed.value->is_object()) {
    // Non-JSON bytes warn with the parse reason, and JSON that is not an object warns with a fixed
    // text. Both return false.
    warn(taken->first.ip, "receive_acvp", parsed.value ? "reply is not a JSON object" : parsed.failure, "False");
    return false;
  }
  // An object without status "OK" returns true, distinct from false (nothing received or
  // unreadable) and from Feedback.
  if (!zelk_status_ok(*parsed.value)) return true;
  return Feedback{taken->first.ip, zelk_member(*parsed.value, "position"), zelk_member(*parsed.value, "velocity"),
                  zelk_member(*parsed.value, "current")};
}

// ---- one-shot requests ---------------------------------------------------------------------

void get_state(std::string_view server_ip) {
  unread_reply("get_state", ZelkChannel::COMM, request("GET", "/m1/requested_state"), server_ip);
}

void get_root(std::string_view server_ip) {
  unread_reply("get_root", ZelkChannel::COMM, request("GET", "/"), server_ip);
}

void get_info(std::string_view server_ip) {
  Json object = Json::object();
  object["id"] = 0;
  object["method"] = "Device.Info";
  object["params"] = "";
  unread_reply("get_info", ZelkChannel::COMM, object, server_ip);
}

void get_root_config(std::string_view server_ip) {
  unread_reply("get_root_config", ZelkChannel::COMM, request("GET", "/config"), server_ip);
}

void set_root_config(const DictArgs& args) {
  Json object = request("SET", "/config");
  if (!copy_keys(args.dict, {"dc_bus_overvoltage_trip_level", "dc_bus_undervoltage_trip_level"}, object,
                 "set_root_config", args.server_ip, kNone)) {
    return;
  }
  unread_reply("set_root_config", ZelkChannel::COMM, object, args.server_ip);
}

namespace {

void root_property(std::string_view operation, std::string_view property, std::string_view server_ip) {
  Json object = request("SET", "/");
  object["property"] = property;
  unread_reply(operation, ZelkChannel::COMM, object, server_ip);
}

}  // namespace

void save_config(std::string_view server_ip) { root_property("save_config", "save_config", server_ip); }
void erase_config(std::string_view server_ip) { root_property("erase_config", "erase_config", server_ip); }
void reboot(std::string_view server_ip) { root_property("reboot", "reboot", server_ip); }
void reboot_motor_drive(std::string_view server_ip) {
  root_property("reboot_motor_drive", "reboot_motor_drive", server_ip);
}
// The operation name differs from the property sent: the drive receives "OTA_update".
void ota_update(std::string_view server_ip) { root_property("ota_update", "OTA_update", server_ip); }

void clear_error(std::string_view server_ip) {
  Json object = request("SET", "/m1/error");
  object["clear_error"] = true;
  unread_reply("clear_error", ZelkChannel::COMM, object, server_ip);
}

// ---- set-points and feedback ---------------------------------------------------------------

FunctionResult set_position(const SetPositionArgs& args) {
  // reply_enable travels in the request, but this exchange never waits. Any reply stays queued
  // until the next waiting exchange on CTRL drops it.
  Json object = request("SET", "/m1/setPosition");
  object["reply_enable"] = args.reply_enable;
  object["position"] = args.position;
  object["velocity_ff"] = args.velocity_ff;
  object["current_ff"] = args.current_ff;
  // Never waits: the set-point of a control period must not block on the drive. A send that
  // fails is the result, with no line (the control loop would repeat it every period).
  auto outcome = yb::zelk_exchange(module_state(), spec(ZelkChannel::CTRL, ZelkReplyForm::RAW, false), object,
                                   args.server_ip);
  return outcome.status == Status::SENT ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

std::variant<std::monostate, Feedback, FunctionResult> set_velocity(const SetVelocityArgs& args) {
  Json object = request("SET", "/m1/setVelocity");
  object["velocity"] = args.velocity;
  object["current_ff"] = args.current_ff;
  object["reply_enable"] = args.reply_enable;
  // Waits only when reply_enable is true; otherwise the outcome is SENT and monostate is returned.
  auto outcome = run("set_velocity", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::OBJECT, args.reply_enable),
                     object, args.server_ip);
  // TIMEOUT maps to FunctionResult::TIMEOUT. FAILED or SENT give monostate, as does a refused
  // reply after its debug line; only a status "OK" gives Feedback.
  if (outcome.status == Status::TIMEOUT) return FunctionResult::TIMEOUT;
  if (outcome.status != Status::REPLY) return std::monostate{};
  if (module_state().zelk_debug()) value_line(outcome.reply);
  if (!zelk_status_ok(outcome.reply)) return std::monostate{};
  return feedback_of(outcome);
}

std::optional<Feedback> set_current(const SetCurrentArgs& args) {
  Json object = request("SET", "/m1/setCurrent");
  object["current"] = args.current;
  object["reply_enable"] = args.reply_enable;
  auto outcome = run("set_current", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::OBJECT, args.reply_enable),
                     object, args.server_ip);
  // Unlike set_velocity, a time-out is folded into nullopt as well.
  if (outcome.status != Status::REPLY) return std::nullopt;
  if (module_state().zelk_debug()) value_line(outcome.reply);
  if (!zelk_status_ok(outcome.reply)) return std::nullopt;
  return feedback_of(outcome);
}

PvcResult get_pvc(std::string_view server_ip) {
  // Built once and only read afterwards, so every call sends the same object.
  static const Json kRequest = request("GET", "/m1/CVP");
  ZelkExchangeOptions made = spec(ZelkChannel::CTRL);
  // Replaces the v1 prefix with one lacking the "ZELKV1 " lead.
  made.send_trace_prefix = "Send JSON Obj: ";
  auto outcome = run("get_pvc", "FAIL", made, kRequest, server_ip);
  if (outcome.status == Status::TIMEOUT) return PvcResult{.result = FunctionResult::TIMEOUT};
  // A refused reply and a failed exchange both give FAIL. Only a time-out is reported differently.
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return PvcResult{.result = FunctionResult::FAIL};
  return PvcResult{FunctionResult::SUCCESS, zelk_member(outcome.reply, "position"),
                   zelk_member(outcome.reply, "velocity"), zelk_member(outcome.reply, "current")};
}

// ---- trajectory and ramp ---------------------------------------------------------------------

std::optional<TrapTraj> get_trap_traj(std::string_view server_ip) {
  auto outcome = run("get_trap_traj", kNone, spec(ZelkChannel::COMM), request("GET", "/m1/trap_traj"), server_ip);
  // Each of the three limits is nullopt where the reply lacks it or holds null.
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return std::nullopt;
  return TrapTraj{zelk_member(outcome.reply, "accel_limit"), zelk_member(outcome.reply, "decel_limit"),
                  zelk_member(outcome.reply, "vel_limit")};
}

void set_trap_traj(const DictArgs& args) {
  Json object = request("SET", "/m1/trap_traj");
  if (!copy_keys(args.dict, {"accel_limit", "decel_limit", "vel_limit"}, object, "set_trap_traj", args.server_ip,
                 kNone)) {
    return;
  }
  unread_reply("set_trap_traj", ZelkChannel::COMM, object, args.server_ip);
}

void trapezoidal_move(const TrapezoidalMoveArgs& args) {
  Json object = request("SET", "/m1/trapezoidalMove");
  // The target position goes under "property", not "position".
  object["property"] = args.position;
  object["reply_enable"] = args.reply_enable;
  auto outcome = run("trapezoidal_move", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::JSON, args.reply_enable),
                     object, args.server_ip);
  // The reply is any JSON value here, object or not, and its value line is written only under
  // zelk_debug.
  if (outcome.status == Status::REPLY && module_state().zelk_debug()) value_line(outcome.reply);
}

void set_vel_ramp_enable(const SetVelRampEnableArgs& args) {
  Json object = request("SET", "/m1/controller");
  object["vel_ramp_enable"] = args.enable;
  unread_reply("set_vel_ramp_enable", ZelkChannel::COMM, object, args.server_ip);
}

void vel_ramp_target(const VelRampTargetArgs& args) {
  Json object = request("SET", "/m1/controller");
  object["vel_ramp_target"] = args.target;
  // Unlike set_vel_ramp_enable, this goes on the CTRL channel.
  unread_reply("vel_ramp_target", ZelkChannel::CTRL, object, args.server_ip);
}

// ---- axis state and errors ---------------------------------------------------------------------

namespace {

Json requested_state(int state) {
  Json object = request("SET", "/m1/requested_state");
  object["property"] = state;
  return object;
}

bool switch_axis(std::string_view operation, int state, std::string_view server_ip) {
  // Warnings say "False" because both callers return a bool.
  auto outcome = run(operation, "False", spec(ZelkChannel::CTRL), requested_state(state), server_ip);
  if (outcome.status != Status::REPLY) return false;
  // A FAILED or TIMEOUT outcome gives false with the line already written. A refused reply gives
  // false with the warning below.
  if (zelk_status_ok(outcome.reply)) return true;
  // Both directions write the same text.
  zelk_logger().print_warning("ZELKV1 enable Recv Data Error !");
  return false;
}

}  // namespace

bool enable(std::string_view server_ip) {
  return switch_axis("enable", yb::ZELKV1AxisState::AXIS_STATE_ENABLE, server_ip);
}

bool disable(std::string_view server_ip) {
  return switch_axis("disable", yb::ZELKV1AxisState::AXIS_STATE_IDLE, server_ip);
}

void encoder_offset_calibration(std::string_view server_ip) {
  // Requests axis state 3 (FULL_CALIBRATION_SEQUENCE) on the COMM channel; the reply is parsed and
  // not read.
  unread_reply("encoder_offset_calibration", ZelkChannel::COMM,
               requested_state(yb::ZELKV1AxisState::AXIS_STATE_FULL_CALIBRATION_SEQUENCE), server_ip);
}

std::optional<ErrorValues> get_error(std::string_view server_ip) {
  auto outcome = run("get_error", kNone, spec(ZelkChannel::COMM), request("GET", "/m1/error"), server_ip);
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return std::nullopt;
  return ErrorValues{zelk_member(outcome.reply, "axis"), zelk_member(outcome.reply, "motor"),
                     zelk_member(outcome.reply, "encoder")};
}

// ---- controller and motor configuration ------------------------------------------------------

namespace {

// Shared by get and set. Each gives the config members of the drive's reply, or nullopt when there
// is no reply or it is refused.
std::optional<MotorConfig> motor_config_of(const yb::ZelkExchangeOutcome& outcome) {
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return std::nullopt;
  const Json& r = outcome.reply;
  return MotorConfig{zelk_member(r, "current_lim"),
                     zelk_member(r, "current_lim_margin"),
                     zelk_member(r, "inverter_temp_limit_lower"),
                     zelk_member(r, "inverter_temp_limit_upper"),
                     zelk_member(r, "requested_current_range"),
                     zelk_member(r, "current_control_bandwidth")};
}

}  // namespace

std::optional<MotionCtrlConfig> get_motion_ctrl_config(std::string_view server_ip) {
  auto outcome = run("get_motion_ctrl_config", kNone, spec(ZelkChannel::COMM), request("GET", "/m1/controller/config"),
                     server_ip);
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return std::nullopt;
  const Json& r = outcome.reply;
  return MotionCtrlConfig{zelk_member(r, "control_mode"),        zelk_member(r, "pos_gain"),
                          zelk_member(r, "vel_gain"),            zelk_member(r, "vel_integrator_gain"),
                          zelk_member(r, "vel_limit"),           zelk_member(r, "vel_limit_tolerance")};
}

void set_motion_ctrl_config(const DictArgs& args) {
  Json object = request("SET", "/m1/controller/config");
  if (!copy_keys(args.dict, {"pos_gain", "vel_gain", "vel_integrator_gain", "vel_limit", "vel_limit_tolerance"},
                 object, "set_motion_ctrl_config", args.server_ip, kNone)) {
    return;
  }
  unread_reply("set_motion_ctrl_config", ZelkChannel::COMM, object, args.server_ip);
}

std::optional<MotorConfig> get_motor_config(std::string_view server_ip) {
  return motor_config_of(
      run("get_motor_config", kNone, spec(ZelkChannel::COMM), request("GET", "/m1/motor/config"), server_ip));
}

std::optional<MotorConfig> set_motor_config(const DictArgs& args) {
  Json object = request("SET", "/m1/motor/config");
  if (!copy_keys(args.dict,
                 {"current_lim", "current_lim_margin", "inverter_temp_limit_lower", "inverter_temp_limit_upper",
                  "requested_current_range", "current_control_bandwidth"},
                 object, "set_motor_config", args.server_ip, kNone)) return std::nullopt;
  return motor_config_of(run("set_motor_config", kNone, spec(ZelkChannel::COMM), object, args.server_ip));
}

// ---- IO state and network settings -----------------------------------------------------------

void get_io_state(std::string_view server_ip) {
  // The answer is only taken off the channel, never read.
  run("get_io_state", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::RAW), request("GET", "/IO_State"), server_ip);
}

void set_io_state(const SetIoStateArgs& args) {
  Json object = request("SET", "/IO_State");
  object["reply_enable"] = args.reply_enable;
  if (!copy_keys(args.dict, {"PWM0_CH", "PWM1_CH", "SERVO0", "SERVO1"}, object, "set_io_state", args.server_ip,
                 kNone)) {
    return;
  }
  // Waits only when reply_enable is set. In RAW form any bytes are accepted and then dropped.
  run("set_io_state", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::RAW, args.reply_enable), object, args.server_ip);
}

namespace {

std::optional<ReplyText> reply_text_of(const yb::ZelkExchangeOutcome& outcome) {
  if (outcome.status != Status::REPLY || !zelk_status_ok(outcome.reply)) return std::nullopt;
  // The reply's raw bytes, together with the sender's address.
  return ReplyText{outcome.from.ip, outcome.bytes};
}

// DHCP off: boolean false, or a number equal to zero.
bool equals_false(const Json& value) {
  // True, 1, any string and null all count as on. Only false, 0 or 0.0 mean off.
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  return false;
}

}  // namespace

std::optional<ReplyText> get_network_setting(std::string_view server_ip) {
  return reply_text_of(
      run("get_network_setting", kNone, spec(ZelkChannel::COMM), request("GET", "/network_setting"), server_ip));
}

std::optional<ReplyText> set_network_setting(const DictArgs& args) {
  Json object = request("SET", "/network_setting");
  if (!copy_keys(args.dict, {"DHCP_enable", "SSID", "password", "name"}, object, "set_network_setting",
                 args.server_ip, kNone)) {
    return std::nullopt;
  }
  // DHCP_enable is in `object` once the first copy succeeded. The five static-address keys are
  // required only when it is off, e.g. 0 requires them while true does not.
  if (equals_false(object["DHCP_enable"]) &&
      !copy_keys(args.dict, {"staticIP", "gateway", "subnet", "dns_1", "dns_2"}, object, "set_network_setting",
                 args.server_ip, kNone)) {
    return std::nullopt;
  }
  auto outcome = run("set_network_setting", kNone, spec(ZelkChannel::COMM), object, args.server_ip);
  // The value line is written only for a refused reply, and only under zelk_debug.
  if (outcome.status == Status::REPLY && !zelk_status_ok(outcome.reply) && module_state().zelk_debug()) {
    value_line(outcome.reply);
  }
  return reply_text_of(outcome);
}

// ---- encoder -------------------------------------------------------------------------------------

std::variant<bool, std::string> encoder_is_ready(std::string_view server_ip) {
  ZelkExchangeOptions made = spec(ZelkChannel::COMM);
  made.timeout_text = "ZELKV1  encoderIsReady  Didn't receive data! [Timeout]";
  auto outcome = run("encoder_is_ready", "False", made, request("GET", "/m1/encoder/is_ready"), server_ip);
  if (outcome.status != Status::REPLY) return false;
  if (!zelk_status_ok(outcome.reply)) {
    zelk_logger().print_warning("ZELKV1 encoderIsReady Recv Data Error !");
    return std::string(kMotorCrazy);
  }
  auto property = outcome.reply.find("property");
  // A reply without "property" gives false.
  if (property == outcome.reply.end()) return false;
  // true or 1 means ready. false or 0 leads to kMotorCrazy after a debug line. Any other value (2,
  // a string, null) gives false.
  const bool is_true = property->is_boolean() ? property->get<bool>()
                                              : property->is_number() && property->get<double>() == 1.0;
  if (is_true) return true;
  const bool is_false = property->is_boolean() || (property->is_number() && property->get<double>() == 0.0);
  if (!is_false) return false;
  if (module_state().zelk_debug()) zelk_logger().print_debug("encoderIsReady direction error !");
  return std::string(kMotorCrazy);
}

std::vector<bool> encoder_is_ready_group(std::span<const std::string> server_ips) {
  // Nothing is sent, and every drive is reported ready. For two drives the text is "[True, True]".
  std::vector<bool> is_readys(server_ips.size(), true);
  std::string text = "[";
  for (std::size_t i = 0; i < is_readys.size(); ++i) text += i == 0 ? "True" : ", True";
  text += "]";
  if (module_state().zelk_debug()) zelk_logger().print_debug(text);
  // Written at debug level, whatever zelk_debug holds.
  zelk_logger().print_debug("is_readys =  " + text);
  return is_readys;
}

std::optional<ReplyText> set_linear_count(const SetLinearCountArgs& args) {
  Json object = request("SET", "/m1/encoder");
  object["set_linear_count"] = args.set_linear_count;
  return reply_text_of(run("set_linear_count", kNone, spec(ZelkChannel::COMM), object, args.server_ip));
}

// ---- pass-through and discovery ------------------------------------------------------------------

void passthrough(const PassthroughArgs& args) {
  Json object = request("GET", "/passthrough");
  object["tx_messages"] = args.tx_messages;
  run("passthrough", kNone, spec(ZelkChannel::CTRL, ZelkReplyForm::RAW), object, args.server_ip);
}

void passthrough_fast(const PassthroughArgs& args) {
  // The trace comes before the ASCII check, so a refused text still shows under debug.
  if (module_state().zelk_debug()) zelk_logger().print_debug("ZELKV1 Send Data: " + std::string(args.tx_messages));
  for (char c : args.tx_messages) {
    // One byte above 0x7F refuses the whole text.
    if (static_cast<unsigned char>(c) > 0x7F) {
      warn(args.server_ip, "passthrough_fast", "tx_messages is not ASCII, nothing was sent", kNone);
      return;
    }
  }
  ZelkExchangeOptions made = spec(ZelkChannel::FAST, ZelkReplyForm::RAW);
  // With no prefix, the line above is the only send trace.
  made.send_trace_prefix = {};
  // The payload form sends the bytes as they are, not as JSON text. It waits for a reply in RAW
  // form.
  auto outcome = yb::zelk_exchange(module_state(), made, args.tx_messages, args.server_ip);
  if (outcome.status == Status::FAILED) warn(args.server_ip, "passthrough_fast", outcome.failure, kNone);
}

std::variant<bool, std::vector<std::string>> broadcast_func() {
  yb::ZelkModuleState& state = module_state();
  // Read once, so a change to the switch during discovery does not affect its lines.
  const bool debug = state.zelk_debug();
  std::vector<std::string> address_list;
  yb::ZelkDiscovery discovery = yb::zelk_discover(
      state, "Is any ZELKV1 server here?",
      [&] {
        if (debug) zelk_logger().print_debug("ZELKV1 \n");
      },
      [&](const net::Endpoint& from, std::string_view bytes, double latency_ms) {
        if (debug) zelk_logger().print_debug("ZELKV1 " + py_repr(latency_ms));
        // Every datagram counts, whatever it holds, so a drive that answers twice is listed twice.
        address_list.push_back(from.ip);
        if (debug) {
          zelk_logger().print_debug("ZELKV1 received from " + yb::zelk_sender(from) + ":" +
                                    py_bytes_repr(yb::zelk_mask_password(bytes)));
        }
      });
  if (!discovery.sent) {
    // The warning names the broadcast address in place of a drive's address.
    warn(state.zelk_network(), "broadcast_func", "the query could not be sent", "False");
    return false;
  }
  if (address_list.empty()) {
    zelk_logger().print_warning("ZELKV1  broadcast_func  Do not have any server! [Timeout] \n");
    return false;
  }
  if (debug) {
    Json listed = Json::array();
    for (const std::string& ip : address_list) listed.push_back(ip);
    zelk_logger().print_debug("ZELKV1 \n");
    zelk_logger().print_debug("ZELKV1 found servers");
    zelk_logger().print_debug("ZELKV1 " + py_repr(listed));
    zelk_logger().print_debug("ZELKV1 lookup Finished! \n");
  }
  // The pause comes only after at least one answer. It goes through the state's sleep seam, so it
  // can be replaced.
  state.sleep(yb::ZelkSeconds(2.0));
  return address_list;
}

}  // namespace tarvic_core::yb_zelk_v1
