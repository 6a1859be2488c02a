/*
 * Implements the protocol-v2 drive requests. Each public function builds a JSON request with a
 * method and a `reqTarget` path, checks its inputs, then hands it to `run`. Input checks are the
 * motor number (0 or 1) and the required keys of a caller's dict. `run` sets up one exchange on
 * the shared `module_state()` and sorts the result into an `Outcome`. `map` then turns that
 * `Outcome` into a `Result`, using `success`, `nothing` or `read(keys)` for a good reply. Input
 * errors are logged through `warn_not_sent` and give `Result::not_sent()` before any I/O.
 * `receive_func` and `broadcast_func` bypass `run` and use the state's sockets directly.
 */
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>

#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2_internal.hpp"

namespace tarvic_core::yb_zelk_v2 {

using yb::ZelkChannel;
using yb::zelk_logger;
using yb::zelk_member;
using yb::zelk_status_ok;
using Status = yb::ZelkExchangeOutcome::Status;

// A function-local static, so every request in this file shares one state object, created on first
// use; C++ makes that first initialisation thread-safe.
yb::ZelkModuleState& module_state() {
  static yb::ZelkModuleState state;
  return state;
}

namespace detail {

// Appends ", nothing was sent" only when the reason lacks that phrase. For example, reason "has no
// channel" for `broadcast_func` logs "<ip> ZELKV2 broadcast_func() has no channel, nothing was
// sent".
void warn_not_sent(std::string_view ip, std::string_view name, std::string_view reason) {
  const bool told = reason.find("nothing was sent") != std::string_view::npos;
  zelk_logger().print_warning(fmt::format("{} ZELKV2 {}() {}{}", ip, name, reason, told ? "" : ", nothing was sent"));
}

// Only motors 0 and 1 pass. Any other number is logged and gives false, so callers return
// `not_sent` before building a request; motor 2 logs "motor_number 2 is neither 0 nor 1, nothing
// was sent".
bool motor_ok(std::string_view ip, std::string_view name, int motor_number) {
  if (motor_number == 0 || motor_number == 1) return true;
  warn_not_sent(ip, name, fmt::format("motor_number {} is neither 0 nor 1", motor_number));
  return false;
}

// Motor 1 with path "encoder/is_ready" gives "/m1/encoder/is_ready".
std::string motor_target(int motor_number, std::string_view path) {
  return fmt::format("/m{}/{}", motor_number, path);
}

// Holds only these two members; every caller adds its own payload members afterwards.
Json request(std::string_view method, std::string_view target) {
  Json object = Json::object();
  object["method"] = method;
  object["reqTarget"] = target;
  return object;
}

// Copies the listed keys from `dict` in list order and stops at the first missing one. A partly
// filled `request` can therefore be left behind, but callers then return `not_sent` and drop it. A
// dict that is not an object fails before any copy. A key that is present but null is still
// copied.
bool copy_keys(const Json& dict, const std::vector<std::string_view>& keys, Json& request, std::string_view ip,
               std::string_view name) {
  if (!dict.is_object()) {
    warn_not_sent(ip, name, "dict is not a mapping");
    return false;
  }
  for (std::string_view key : keys) {
    auto found = dict.find(key);
    if (found == dict.end()) {
      warn_not_sent(ip, name, fmt::format("dict has no '{}'", key));
      return false;
    }
    // Assignment overwrites a member already in `request`; in `set_network_setting` the preset
    // "DHCP_enable" is replaced this way.
    request[std::string(key)] = *found;
  }
  return true;
}

}  // namespace detail

namespace {

using detail::motor_ok;
using detail::motor_target;
using detail::request;

// Log texts placed right after the address. `kTimeout` is the default `Op::timeout_text`;
// `kRecvError` and `kNotOk` are chosen per operation as `not_ok_text`.
constexpr std::string_view kTimeout = " : Didn't receive anymore data! [Timeout]";
constexpr std::string_view kRecvError = " : Recv Data Error !";
constexpr std::string_view kNotOk = " receive status is not OK!";

// DEBUG keeps the send-trace prefix without forcing the trace, ALWAYS also sets
// `send_trace_always`, and NEVER clears the prefix.
enum class Trace { DEBUG, ALWAYS, NEVER };

// One operation's choices at the variation points of the single exchange.
struct Op {
  std::string_view name;
  ZelkChannel channel = ZelkChannel::COMM;
  Trace trace = Trace::DEBUG;
  // When true, the reply is asked for as an object and must pass `zelk_status_ok`. When false, it
  // is asked for as JSON and any parsed reply counts as OK.
  bool status_test = true;
  std::string_view not_ok_text{};  // error after the address when the status is not "OK"
  // Used by every operation except `encoder_is_ready`, which passes its own text.
  std::string_view timeout_text = kTimeout;
};

// NOT_SENT comes from a failure before sending, SENT from an exchange that did not wait, TIMEOUT
// and FAILED from a wait without a usable reply. REFUSED is a reply that failed the status test.
// `reply` and `from` are filled only for OK and REFUSED.
struct Outcome {
  enum class Kind { NOT_SENT, SENT, TIMEOUT, FAILED, REFUSED, OK };
  Kind kind = Kind::NOT_SENT;
  Json reply;
  net::Endpoint from;
};

// Runs one exchange and writes its lines; `on_reply` sees a parsed reply before the status
// test (the motion commands' value line).
Outcome run(const Op& op, const Json& object, std::string_view ip, bool wait = true,
            const std::function<void(const Json&)>& on_reply = {}) {
  // Timeouts are always logged at error level with the text after the address, and received data
  // is traced in the v2 form.
  yb::ZelkExchangeOptions spec;
  spec.channel = op.channel;
  spec.send_trace_prefix = op.trace == Trace::NEVER ? std::string_view{} : std::string_view{"ZELKV2 Send JSON Obj "};
  spec.send_trace_always = op.trace == Trace::ALWAYS;
  spec.wait = wait;
  spec.reply = op.status_test ? yb::ZelkReplyForm::OBJECT : yb::ZelkReplyForm::JSON;
  spec.receive_trace = yb::ZelkReceiveTraceForm::V2;
  spec.timeout_level = yb::ZelkLevel::ERROR;
  spec.timeout_text = op.timeout_text;
  spec.timeout_text_after_ip = true;
  yb::ZelkExchangeOutcome exchanged = yb::zelk_exchange(module_state(), spec, object, ip);
  Outcome outcome;
  // Every status except REPLY returns here with an empty reply; only REPLY falls through to the
  // status test.
  switch (exchanged.status) {
    case Status::SENT:
      outcome.kind = Outcome::Kind::SENT;
      return outcome;
    case Status::TIMEOUT:
      outcome.kind = Outcome::Kind::TIMEOUT;
      return outcome;
    case Status::FAILED:
      // A failure before sending is logged with the exchange's own failure text and kept apart as
      // NOT_SENT. Any later failure is logged only as "except".
      if (exchanged.before_send) {
        detail::warn_not_sent(ip, op.name, exchanged.failure);
        outcome.kind = Outcome::Kind::NOT_SENT;
      } else {
        zelk_logger().print_warning(fmt::format("{} ZELKV2 {}() except", ip, op.name));
        outcome.kind = Outcome::Kind::FAILED;
      }
      return outcome;
    case Status::REPLY:
      break;
  }
  outcome.from = exchanged.from;
  outcome.reply = std::move(exchanged.reply);
  // Runs for every parsed reply, including one the status test then refuses.
  if (on_reply) on_reply(outcome.reply);
  if (!op.status_test || zelk_status_ok(outcome.reply)) {
    outcome.kind = Outcome::Kind::OK;
    return outcome;
  }
  // An empty `not_ok_text` leaves a refusal unlogged, as for `set_linear_count` and the
  // motor-config reads and writes.
  if (!op.not_ok_text.empty()) zelk_logger().print_error(std::string(ip) + std::string(op.not_ok_text));
  outcome.kind = Outcome::Kind::REFUSED;
  return outcome;
}

// NOT_SENT stays apart; OK gives `on_ok`; every other path the empty result.
Result map(const Outcome& outcome, const std::function<Result(const Json&)>& on_ok) {
  // SENT, TIMEOUT, FAILED and REFUSED all collapse to `Result::empty()`, so a caller cannot tell
  // them apart. `get_pvc` handles the `Outcome` itself to keep TIMEOUT distinct.
  if (outcome.kind == Outcome::Kind::NOT_SENT) return Result::not_sent();
  if (outcome.kind == Outcome::Kind::OK) return on_ok(outcome.reply);
  return Result::empty();
}

Result success(const Json&) { return Result::of(FunctionResult::SUCCESS); }
Result nothing(const Json&) { return Result::empty(); }

// The key list is copied into the lambda, so the returned reader stays valid after a temporary
// brace list passed as `keys` is gone. Values come back in key order, one `zelk_member` lookup per
// key.
std::function<Result(const Json&)> read(const std::vector<std::string_view>& keys) {
  std::vector<std::string_view> names = keys;
  return [names](const Json& reply) {
    std::vector<ZelkValue> values;
    for (std::string_view key : names) values.push_back(zelk_member(reply, key));
    return Result::of_values(std::move(values));
  };
}

// A per-motor request: the motor checked, then the target of that motor.
std::optional<Json> motor_request(std::string_view method, std::string_view path, std::string_view ip,
                                  std::string_view name, int motor_number) {
  if (!motor_ok(ip, name, motor_number)) return std::nullopt;
  return request(method, motor_target(motor_number, path));
}

// For example, `reboot` sends {"method":"SET","reqTarget":"/","property":"reboot"}; the reply must
// pass the status test to give SUCCESS.
Result root_command(std::string_view name, std::string_view property, std::string_view ip) {
  Json object = request("SET", "/");
  object["property"] = property;
  return map(run({.name = name, .not_ok_text = kNotOk}, object, ip), success);
}

// Always traces the send and skips the status test, but uses `nothing`. The caller therefore gets
// an empty result even when a reply arrives; the reply shows up only in the trace.
Result drive_read(std::string_view name, ZelkChannel channel, std::string_view target, std::string_view ip) {
  return map(run({.name = name, .channel = channel, .trace = Trace::ALWAYS, .status_test = false},
                 request("GET", target), ip),
             nothing);
}

}  // namespace

// ---- lifecycle -------------------------------------------------------------------------------

FunctionResult init(std::string_view) { return FunctionResult::SUCCESS; }
// These lifecycle entries, like `init` above, return SUCCESS without touching `module_state` or
// any socket.
FunctionResult comm(const CommArgs&) { return FunctionResult::SUCCESS; }
FunctionResult check(std::string_view) { return FunctionResult::SUCCESS; }
FunctionResult subscribe(std::string_view) { return FunctionResult::SUCCESS; }

// ---- drive-wide requests -----------------------------------------------------------------------

Result get_root(std::string_view server_ip) {
  // With no status test and `nothing`, the result is empty whether or not the drive answers,
  // unless sending failed.
  return map(run({.name = "get_root", .status_test = false}, request("GET", "/"), server_ip), nothing);
}

Result get_root_config(std::string_view server_ip) {
  // The reply must pass the status test, but its contents are dropped; only SUCCESS is returned.
  return map(run({.name = "get_root_config", .not_ok_text = kNotOk}, request("GET", "/config"), server_ip), success);
}

// Both trip levels must be in the dict, or nothing is sent.
Result set_root_config(const DictArgs& args) {
  Json object = request("SET", "/config");
  if (!detail::copy_keys(args.dict, {"dc_bus_overvoltage_trip_level", "dc_bus_undervoltage_trip_level"}, object,
                         args.server_ip, "set_root_config")) {
    return Result::not_sent();
  }
  return map(run({.name = "set_root_config", .not_ok_text = kNotOk}, object, args.server_ip), success);
}

Result save_config(std::string_view server_ip) { return root_command("save_config", "save_config", server_ip); }
Result erase_config(std::string_view server_ip) { return root_command("erase_config", "erase_config", server_ip); }
Result reboot(std::string_view server_ip) { return root_command("reboot", "reboot", server_ip); }
Result reboot_motor_drive(std::string_view server_ip) {
  return root_command("reboot_motor_drive", "reboot_motor_drive", server_ip);
}
Result OTA_update(std::string_view server_ip) { return root_command("OTA_update", "OTA_update", server_ip); }

Result dum_func(std::string_view server_ip) {
  // Sent on CTRL with `wait` false, so `run` does not wait for a reply and the result comes from
  // `map` as empty or not-sent.
  return map(run({.name = "dum_func", .channel = ZelkChannel::CTRL}, request("XET", "/"), server_ip, false), nothing);
}

// Reads one datagram of up to 1024 bytes from the CTRL socket within the state's receive timeout.
// It holds the channel mutex during the read. Returns nullopt when there is no channel or the
// receive status is not OK, and true otherwise; it never returns false. The bytes are kept only
// for the debug trace, with passwords masked.
std::optional<bool> receive_func() {
  yb::ZelkModuleState& state = module_state();
  yb::ZelkModuleState::Channel* channel = state.channel(ZelkChannel::CTRL);
  if (channel == nullptr) return std::nullopt;
  const auto timeout = state.receive_timeout();
  std::lock_guard lock(channel->mutex);
  std::array<std::uint8_t, 1024> buffer{};
  net::ReceiveResult received = channel->socket.receive_from(buffer, net::Clock::now() + timeout);
  if (received.status != net::IoStatus::OK) return std::nullopt;
  if (state.zelk_debug()) {
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), received.size);
    zelk_logger().print_debug("Server received from " + yb::zelk_sender(received.from) + ":" +
                              yb::zelk_text_for_trace(yb::zelk_mask_password(bytes)));
  }
  return true;
}

// `reply_enable` is sent unchanged, and all four IO keys must be present in the dict.
Result set_io_state(const SetIoStateArgs& args) {
  Json object = request("SET", "/IO_State");
  object["reply_enable"] = args.reply_enable;
  if (!detail::copy_keys(args.dict, {"PWM0_CH", "PWM1_CH", "SERVO0", "SERVO1"}, object, args.server_ip,
                         "set_io_state")) {
    return Result::not_sent();
  }
  // Waits when the flag is true-looking, as the drive reads it.
  const Json& flag = args.reply_enable;
  // Examples: true waits, 0 does not, "0" waits because it is a non-empty string, {} and null do
  // not.
  const bool wait = flag.is_boolean() ? flag.get<bool>()
                    : flag.is_number() ? flag.get<double>() != 0.0
                    : flag.is_string() ? !flag.get_ref<const std::string&>().empty()
                                       : !(flag.is_null() || flag.empty());
  return map(run({.name = "set_io_state", .channel = ZelkChannel::CTRL, .trace = Trace::ALWAYS, .status_test = false},
                 object, args.server_ip, wait),
             nothing);
}

Result get_io_state(std::string_view server_ip) {
  // IO_State is read on CTRL; the three reads below use COMM.
  return drive_read("get_io_state", ZelkChannel::CTRL, "/IO_State", server_ip);
}
Result get_network_setting(std::string_view server_ip) {
  return drive_read("get_network_setting", ZelkChannel::COMM, "/network_setting", server_ip);
}
Result get_encoder_info(std::string_view server_ip) {
  return drive_read("get_encoder_info", ZelkChannel::COMM, "/encoder_info", server_ip);
}
Result get_abs_encoder(std::string_view server_ip) {
  return drive_read("get_abs_encoder", ZelkChannel::COMM, "/abs_encoder", server_ip);
}

Result set_network_setting(const DictArgs& args) {
  Json object = request("SET", "/network_setting");
  object["DHCP_enable"] = "True";
  if (!detail::copy_keys(args.dict, {"DHCP_enable", "SSID", "password", "name"}, object, args.server_ip,
                         "set_network_setting")) {
    return Result::not_sent();
  }
  // `copy_keys` above already proved this key exists, so the lookup on the const dict finds it.
  const Json& dhcp = args.dict["DHCP_enable"];
  // Only a boolean false or a numeric 0 counts as off. A string such as "False" counts as on, so
  // the static-address keys are then not required.
  const bool off = dhcp.is_boolean() ? !dhcp.get<bool>() : dhcp.is_number() && dhcp.get<double>() == 0.0;
  // With DHCP off, five static-address keys are also required, or nothing is sent.
  if (off && !detail::copy_keys(args.dict, {"staticIP", "gateway", "subnet", "dns_1", "dns_2"}, object,
                                args.server_ip, "set_network_setting")) {
    return Result::not_sent();
  }
  return map(run({.name = "set_network_setting", .trace = Trace::ALWAYS, .status_test = false}, object,
                 args.server_ip),
             nothing);
}

// ---- per-motor requests ------------------------------------------------------------------------

namespace {

// Writes `state` as the "property" of the motor's "requested_state"; a good status gives SUCCESS.
Result axis_state(std::string_view name, ZelkChannel channel, int state, std::string_view not_ok,
                  std::string_view ip, int motor_number) {
  auto object = motor_request("SET", "requested_state", ip, name, motor_number);
  if (!object) return Result::not_sent();
  (*object)["property"] = state;
  return map(run({.name = name, .channel = channel, .not_ok_text = not_ok}, *object, ip), success);
}

// The reply is read with the given keys in order, and the motor is checked before any I/O.
Result motor_read(const Op& op, std::string_view path, const std::vector<std::string_view>& keys,
                  std::string_view ip, int motor_number) {
  auto object = motor_request("GET", path, ip, op.name, motor_number);
  if (!object) return Result::not_sent();
  return map(run(op, *object, ip), read(keys));
}

// Shared by `get_motor_config` and `set_motor_config`, so the write sends and returns the same six
// fields.
const std::vector<std::string_view> kMotorConfigKeys = {
    "current_lim", "current_lim_margin", "inverter_temp_limit_lower", "inverter_temp_limit_upper",
    "requested_current_range", "current_control_bandwidth"};

}  // namespace

Result enable(std::string_view server_ip, int motor_number) {
  // Enable and disable go over CTRL and log refusals with `kRecvError`; calibration uses COMM and
  // `kNotOk`.
  return axis_state("enable", ZelkChannel::CTRL, yb::ZELKV2AxisState::AXIS_STATE_ENABLE, kRecvError, server_ip,
                    motor_number);
}

Result disable(std::string_view server_ip, int motor_number) {
  return axis_state("disable", ZelkChannel::CTRL, yb::ZELKV2AxisState::AXIS_STATE_IDLE, kRecvError, server_ip,
                    motor_number);
}

Result encoder_offset_calibration(std::string_view server_ip, int motor_number) {
  return axis_state("encoder_offset_calibration", ZelkChannel::COMM,
                    yb::ZELKV2AxisState::AXIS_STATE_ENCODER_OFFSET_CALIBRATION, kNotOk, server_ip, motor_number);
}

Result get_state(std::string_view server_ip, int motor_number) {
  // Reads the "value" member of the motor's "requested_state".
  return motor_read({.name = "get_state", .not_ok_text = kRecvError}, "requested_state", {"value"}, server_ip,
                    motor_number);
}

// Sent on CTRL without a send trace. Unlike `map`, this keeps TIMEOUT as its own result and turns
// SENT, FAILED and REFUSED into FAIL.
Result get_pvc(std::string_view server_ip, int motor_number) {
  auto object = motor_request("GET", "CVP", server_ip, "get_pvc", motor_number);
  if (!object) return Result::not_sent();
  Outcome outcome =
      run({.name = "get_pvc", .channel = ZelkChannel::CTRL, .trace = Trace::NEVER, .not_ok_text = kNotOk}, *object,
          server_ip);
  switch (outcome.kind) {
    case Outcome::Kind::NOT_SENT:
      return Result::not_sent();
    case Outcome::Kind::OK:
      return read({"position", "velocity", "current"})(outcome.reply);
    case Outcome::Kind::TIMEOUT:
      return Result::of(FunctionResult::TIMEOUT);
    default:
      return Result::of(FunctionResult::FAIL);
  }
}

Result get_error(std::string_view server_ip, int motor_number) {
  // Reads the "value" member of the motor's error target.
  return motor_read({.name = "get_error", .not_ok_text = kNotOk}, "error", {"value"}, server_ip, motor_number);
}

Result clear_error(std::string_view server_ip, int motor_number) {
  // Sends "clear_error": true to the motor's error target, and the reply must pass the status
  // test.
  auto object = motor_request("SET", "error", server_ip, "clear_error", motor_number);
  if (!object) return Result::not_sent();
  (*object)["clear_error"] = true;
  return map(run({.name = "clear_error", .not_ok_text = kNotOk}, *object, server_ip), success);
}

Result encoder_is_ready(std::string_view server_ip, int motor_number) {
  // Uses its own timeout text and returns the reply's "property" member.
  return motor_read({.name = "encoder_is_ready", .not_ok_text = kRecvError, .timeout_text = " Didn't receive data! [Timeout]"},
                    "encoder/is_ready", {"property"}, server_ip, motor_number);
}

Result set_linear_count(const SetLinearCountArgs& args) {
  auto object = motor_request("SET", "encoder", args.server_ip, "set_linear_count", args.motor_number);
  if (!object) return Result::not_sent();
  (*object)["set_linear_count"] = args.set_linear_count;
  // No `not_ok_text`, so a refused status gives an empty result with no log line.
  return map(run({.name = "set_linear_count"}, *object, args.server_ip), success);
}

Result control_mode(const ControlModeArgs& args) {
  auto object = motor_request("SET", "controller/config", args.server_ip, "control_mode", args.motor_number);
  if (!object) return Result::not_sent();
  (*object)["control_mode"] = args.control_mode;
  return map(run({.name = "control_mode", .not_ok_text = kRecvError}, *object, args.server_ip), success);
}

Result input_mode(const InputModeArgs& args) {
  auto object = motor_request("SET", "controller/config", args.server_ip, "input_mode", args.motor_number);
  if (!object) return Result::not_sent();
  (*object)["input_mode"] = args.input_mode;
  // In debug mode the full request is also printed, with passwords masked, before it is sent.
  if (module_state().zelk_debug()) zelk_logger().print_debug(yb::zelk_mask_password(py_repr(*object)));
  return map(run({.name = "input_mode", .not_ok_text = kRecvError}, *object, args.server_ip), success);
}

Result get_motion_ctrl_config(std::string_view server_ip, int motor_number) {
  // Reads six members of the motor's controller config, including "control_mode".
  return motor_read({.name = "get_motion_ctrl_config"}, "controller/config",
                    {"control_mode", "pos_gain", "vel_gain", "vel_integrator_gain", "vel_limit", "vel_limit_tolerance"},
                    server_ip, motor_number);
}

Result get_motor_config(std::string_view server_ip, int motor_number) {
  return motor_read({.name = "get_motor_config"}, "motor/config", kMotorConfigKeys, server_ip, motor_number);
}

Result get_trap_traj(std::string_view server_ip, int motor_number) {
  return motor_read({.name = "get_trap_traj"}, "trap_traj", {"accel_limit", "decel_limit", "vel_limit"}, server_ip,
                    motor_number);
}

namespace {

// The motor number is checked before the dict keys. Either failure gives `not_sent` with its own
// warning, and refusals are not logged.
Result motor_config_write(std::string_view name, std::string_view path, const std::vector<std::string_view>& keys,
                          const DictArgs& args, const std::function<Result(const Json&)>& on_ok) {
  auto object = motor_request("SET", path, args.server_ip, name, args.motor_number);
  if (!object) return Result::not_sent();
  if (!detail::copy_keys(args.dict, keys, *object, args.server_ip, name)) return Result::not_sent();
  return map(run({.name = name}, *object, args.server_ip), on_ok);
}

}  // namespace

Result set_trap_traj(const DictArgs& args) {
  return motor_config_write("set_trap_traj", "trap_traj", {"accel_limit", "decel_limit", "vel_limit"}, args, success);
}

Result set_motion_ctrl_config(const DictArgs& args) {
  return motor_config_write("set_motion_ctrl_config", "controller/config",
                            {"pos_gain", "vel_gain", "vel_integrator_gain", "vel_limit", "vel_limit_tolerance"}, args,
                            success);
}

// On success this returns the reply's six config values rather than SUCCESS.
Result set_motor_config(const DictArgs& args) {
  return motor_config_write("set_motor_config", "motor/config", kMotorConfigKeys, args, read(kMotorConfigKeys));
}

namespace {

// The motion commands: a reply only when asked for, traced by its value line.
Result motion(std::string_view name, std::string_view path, Json object_members, bool reply_enable,
              std::string_view ip, int motor_number) {
  // `object_members` are merged over the motor request, so a member named "method" or "reqTarget"
  // would replace the one set here.
  auto object = motor_request("SET", path, ip, name, motor_number);
  if (!object) return Result::not_sent();
  for (auto& [key, value] : object_members.items()) (*object)[key] = value;
  // The debug flag is read once, before the exchange, so the callback uses that value.
  const bool debug = module_state().zelk_debug();
  // Waits only when `reply_enable` is true. Without a wait the outcome is SENT and the result is
  // empty. With debug on, each reply's value line is printed before the status test.
  Outcome outcome = run({.name = name, .channel = ZelkChannel::CTRL}, *object, ip, reply_enable, [&](const Json& reply) {
    if (debug) zelk_logger().print_debug(std::string(ip) + " : " + yb::zelk_value_line(reply));
  });
  // A reply that passes the status test gives position, velocity and current in that order.
  return map(outcome, read({"position", "velocity", "current"}));
}

}  // namespace

Result set_position(const SetPositionArgs& args) {
  Json members = Json::object();
  members["reply_enable"] = args.reply_enable;
  members["position"] = args.position;
  members["velocity_ff"] = args.velocity_ff;
  members["current_ff"] = args.current_ff;
  return motion("set_position", "setPosition", std::move(members), args.reply_enable, args.server_ip,
                args.motor_number);
}

Result set_velocity(const SetVelocityArgs& args) {
  Json members = Json::object();
  members["velocity"] = args.velocity;
  members["current_ff"] = args.current_ff;
  members["reply_enable"] = args.reply_enable;
  return motion("set_velocity", "setVelocity", std::move(members), args.reply_enable, args.server_ip,
                args.motor_number);
}

Result set_current(const SetCurrentArgs& args) {
  Json members = Json::object();
  members["current"] = args.current;
  members["reply_enable"] = args.reply_enable;
  return motion("set_current", "setCurrent", std::move(members), args.reply_enable, args.server_ip, args.motor_number);
}

Result set_trapezoidal(const SetTrapezoidalArgs& args) {
  // The target position is sent under the member name "property", not "position".
  Json members = Json::object();
  members["property"] = args.position;
  members["reply_enable"] = args.reply_enable;
  return motion("set_trapezoidal", "trapezoidalMove", std::move(members), args.reply_enable, args.server_ip,
                args.motor_number);
}

// ---- discovery -------------------------------------------------------------------------------------

std::variant<bool, std::vector<std::string>> broadcast_func() {
  // Returns false when there is no COMM channel, the query cannot be sent, or no server answers.
  // Otherwise it returns each responder's IP in arrival order, one entry per reply, so a server
  // that answers twice appears twice.
  yb::ZelkModuleState& state = module_state();
  yb::ZelkModuleState::Channel* channel = state.channel(ZelkChannel::COMM);
  if (channel == nullptr) {
    detail::warn_not_sent(state.zelk_network(), "broadcast_func", "has no channel");
    return false;
  }
  // The fallback endpoint is only for the log line; the socket itself is not changed.
  net::Endpoint local = channel->socket.local_endpoint().value_or(net::Endpoint{"0.0.0.0", 0});
  zelk_logger().print_debug("Listening for broadcast at " + yb::zelk_sender(local));
  std::vector<std::string> address_list;
  // The first callback prints two blank lines to stdout. The second runs for each reply: it prints
  // the latency, records the sender IP and traces the masked bytes.
  yb::ZelkDiscovery discovery = yb::zelk_discover(
      state, "Is any ZELK server here?", [] { std::fputs("\n\n", stdout); },
      [&](const net::Endpoint& from, std::string_view bytes, double latency_ms) {
        std::fputs((py_repr(latency_ms) + "\n").c_str(), stdout);
        address_list.push_back(from.ip);
        zelk_logger().print_debug("Server received from " + yb::zelk_sender(from) + ":" +
                                  yb::zelk_text_for_trace(yb::zelk_mask_password(bytes)));
      });
  if (!discovery.sent) {
    detail::warn_not_sent(state.zelk_network(), "broadcast_func", "the query could not be sent");
    return false;
  }
  if (address_list.empty()) {
    zelk_logger().print_error("Do not have any server! [Timeout] \n");
    return false;
  }
  // Copies the addresses into a JSON array only to print them in Python list form.
  Json listed = Json::array();
  for (const std::string& ip : address_list) listed.push_back(ip);
  std::fputs(("\n\nfound servers\n" + py_repr(listed) + "\nlookup Finished! \n\n").c_str(), stdout);
  std::fflush(stdout);
  // Sleeps two seconds through the state before returning the list.
  state.sleep(yb::ZelkSeconds(2.0));
  return address_list;
}

}  // namespace tarvic_core::yb_zelk_v2
