// The protocol-v2 group operations: each is a policy of the group exchange and a mapping of
// the drives' outcomes to its result.
#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2_internal.hpp"

namespace tarvic_core::yb_zelk_v2 {

namespace {

using yb::ZelkAcceptance;
using yb::ZelkChannel;
using yb::ZelkForeignSender;
using yb::ZelkGroupPolicy;
using yb::ZelkLevel;
using yb::ZelkLine;
using yb::ZelkResultTrace;
using yb::ZelkSenderForm;
using yb::ZelkTableTrace;
using yb::zelk_logger;
using Address = ZelkLine::Address;
using SendTrace = ZelkGroupPolicy::SendTrace;
using Verdict = yb::ZelkDriveOutcome::Verdict;

// This is the text of the not-OK line, printed after the drive's address.
constexpr std::string_view kNotOk = " receive status is not OK!";

// The motor of each drive, or nullopt (with one warning) when a list is short or a motor is
// neither 0 nor 1.
std::optional<std::vector<int>> motors_of(std::span<const std::string> ips, const std::optional<std::span<const int>>& given,
                                          std::string_view name) {
  // When no motor list is given, motor 1 is used for every drive, and no range check is needed.
  if (!given) return std::vector<int>(ips.size(), 1);
  // The warning names the first drive without an entry. Example: three ips and motor_numbers {0,
  // 1} name ips[2].
  if (given->size() < ips.size()) {
    detail::warn_not_sent(ips[given->size()], name, "motor_numbers has no entry for it");
    return std::nullopt;
  }
  // The check stops at the first motor detail::motor_ok rejects, so at most one warning is
  // printed.
  for (std::size_t i = 0; i < ips.size(); ++i) {
    if (!detail::motor_ok(ips[i], name, (*given)[i])) return std::nullopt;
  }
  // Entries beyond the number of drives are dropped. For example, two ips with {0, 1, 1} give {0,
  // 1}.
  return std::vector<int>(given->begin(), given->begin() + static_cast<std::ptrdiff_t>(ips.size()));
}

// Keeps each drive's result in outcome order and drops the rest of each outcome.
std::vector<FunctionResult> results_of(const std::vector<yb::ZelkDriveOutcome>& outcomes) {
  std::vector<FunctionResult> results;
  for (const auto& outcome : outcomes) results.push_back(outcome.result);
  return results;
}

std::vector<ZelkValue> member_of(const std::vector<yb::ZelkDriveOutcome>& outcomes, std::string_view key) {
  std::vector<ZelkValue> values;
  for (const auto& outcome : outcomes) {
    // The member is read only from an OK reply. NOT_OK, missing and unreadable replies all give an
    // empty value at that drive's position.
    values.push_back(outcome.verdict == Verdict::OK ? yb::zelk_member(outcome.reply, key) : std::nullopt);
  }
  return values;
}

// What every protocol-v2 group operation of the configuration kind shares: a fresh request per
// drive, every datagram of a listed drive kept and judged after the turns, a stranger's
// datagram the turn's catch-all line.
ZelkGroupPolicy base_policy(ZelkChannel channel, std::string_view timeout_text, std::string_view catch_all) {
  ZelkGroupPolicy policy;
  policy.channel = channel;
  policy.request_per_drive = true;
  policy.send_trace = SendTrace::BEFORE_EACH;
  policy.send_trace_label = "ZELKV2 Send JSON Obj";
  policy.acceptance = ZelkAcceptance::ANY;
  policy.store_unreadable = true;
  policy.foreign = ZelkForeignSender::CATCH_ALL;
  policy.receive_trace = ZelkSenderForm::ADDRESS;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::BARE;
  policy.timeout_line = {ZelkLevel::ERROR, timeout_text};
  policy.catch_all_line = {ZelkLevel::WARNING, catch_all};
  // not_ok_line prints the address directly before kNotOk. encoder_is_ready_group replaces this
  // line with its own text.
  policy.not_ok_line = {ZelkLevel::ERROR, kNotOk, Address::DIRECT};
  return policy;
}

std::vector<yb::ZelkDriveOutcome> exchange(const ZelkGroupPolicy& policy, std::span<const std::string> ips,
                                           const yb::ZelkGroupRequest& request, std::string_view name) {
  // Every line the exchange prints is labelled "ZELKV2 name()".
  return yb::zelk_group_exchange(module_state(), policy, ips, request, fmt::format("ZELKV2 {}()", name));
}

yb::ZelkGroupRequest motor_request(const std::vector<int>& motors, std::string_view method, std::string_view path,
                                   std::function<void(Json&, std::size_t)> members = {}) {
  // The builder holds motors by reference, so the vector must outlive the exchange. Every caller
  // passes *motors from a local that lives until the exchange returns. The optional members hook
  // adds per-drive members after the target is set.
  return [&motors, method, path, members](std::size_t i) {
    Json object = detail::request(method, detail::motor_target(motors[i], path));
    if (members) members(object, i);
    return object;
  };
}

}  // namespace

std::vector<FunctionResult> enable_group(const GroupArgs& args) {
  // Only enable_group waits one second before sending. It names datagrams from unlisted addresses
  // with its wrong-ip label, and prints the response table and the results after the turns.
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM, "ZELKV2 enable_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 enable_group() except");
    made.pre_delay = yb::ZelkSeconds(1.0);
    made.foreign = ZelkForeignSender::WRONG_IP;
    made.wrong_ip_label = "ZELKV2 enable_group() receive wrong ip address";
    made.table_after = ZelkTableTrace::RESPONSE;
    made.missing_line = {ZelkLevel::WARNING, "ZELKV2 enable_group() except"};
    made.unreadable_line = made.missing_line;
    made.result_trace = ZelkResultTrace::FUNC_RESULT_DIRECT;
    return made;
  }();
  auto motors = motors_of(args.server_ips, args.motor_numbers, "enable_group");
  // A refused motor list sends nothing and answers FAIL for every drive.
  if (!motors) return std::vector<FunctionResult>(args.server_ips.size(), FunctionResult::FAIL);
  return results_of(exchange(policy, args.server_ips,
                             motor_request(*motors, "SET", "requested_state",
                                           [](Json& object, std::size_t) {
                                             object["property"] = yb::ZELKV2AxisState::AXIS_STATE_ENABLE;
                                           }),
                             "enable_group"));
}

// The only differences from enable_group are that this goes over CTRL with no pre-delay, and that
// a missing reply is logged at ERROR as " receive value is None!" with the drive's address.
std::vector<FunctionResult> disable_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::CTRL, "ZELKV2 disable_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 disable_group() except");
    made.foreign = ZelkForeignSender::WRONG_IP;
    made.wrong_ip_label = "ZELKV2 receive wrong ip address ";
    made.catch_all_with_reason = true;
    made.table_after = ZelkTableTrace::RESPONSE;
    made.missing_line = {ZelkLevel::ERROR, " receive value is None!", Address::ITEM};
    made.unreadable_line = {ZelkLevel::WARNING, "ZELKV2 disable_group() except"};
    made.result_trace = ZelkResultTrace::FUNC_RESULT;
    return made;
  }();
  auto motors = motors_of(args.server_ips, args.motor_numbers, "disable_group");
  if (!motors) return std::vector<FunctionResult>(args.server_ips.size(), FunctionResult::FAIL);
  return results_of(exchange(policy, args.server_ips,
                             motor_request(*motors, "SET", "requested_state",
                                           [](Json& object, std::size_t) {
                                             // Disabling is a request for the idle axis state,
                                             // sent with the same SET requested_state request that
                                             // enable_group uses.
                                             object["property"] = yb::ZELKV2AxisState::AXIS_STATE_IDLE;
                                           }),
                             "disable_group"));
}

std::vector<FunctionResult> clear_error_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM,
                                       "ZELKV2 clear_error_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 clear_error_group() except");
    made.missing_line = {ZelkLevel::WARNING, " ZELKV2 clear_error_group() except", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    made.result_trace = ZelkResultTrace::BARE;
    return made;
  }();
  auto motors = motors_of(args.server_ips, args.motor_numbers, "clear_error_group");
  if (!motors) return std::vector<FunctionResult>(args.server_ips.size(), FunctionResult::FAIL);
  // Each drive gets SET "error" with clear_error set to true, aimed at its own motor.
  return results_of(exchange(
      policy, args.server_ips,
      motor_request(*motors, "SET", "error", [](Json& object, std::size_t) { object["clear_error"] = true; }),
      "clear_error_group"));
}

std::vector<std::optional<FunctionResult>> get_state_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM, "ZELKV2 get_state_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 get_state_group() except");
    made.missing_line = {ZelkLevel::WARNING, "ZELKV2 get_state_group() except"};
    made.unreadable_line = made.missing_line;
    return made;
  }();
  // Every entry starts as nullopt, so a refused motor list answers all nullopt rather than FAIL.
  std::vector<std::optional<FunctionResult>> results(args.server_ips.size());
  auto motors = motors_of(args.server_ips, args.motor_numbers, "get_state_group");
  if (!motors) return results;
  auto outcomes = exchange(policy, args.server_ips, motor_request(*motors, "GET", "requested_state"), "get_state_group");
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // Only OK and NOT_OK verdicts carry a readable reply. Any other verdict stays nullopt.
    if (outcomes[i].verdict == Verdict::OK || outcomes[i].verdict == Verdict::NOT_OK) results[i] = outcomes[i].result;
  }
  if (module_state().zelk_debug()) {
    std::string text = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
      // Missing entries are written as py_none(), in list form, for example "[SUCCESS, " followed
      // by that text and "]".
      text += (i > 0 ? ", " : "") + (results[i] ? std::string(enum_name(*results[i])) : py_none());
    }
    zelk_logger().print_debug(text + "]");
  }
  return results;
}

std::vector<ZelkValue> encoder_is_ready_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM,
                                       "ZELKV2 encoder_is_ready_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 encoder_is_ready_group() except");
    // Send and receive lines are forced on for this operation, and receive lines name the sender
    // as a pair.
    made.send_trace_always = true;
    made.receive_trace = ZelkSenderForm::PAIR;
    made.receive_trace_always = true;
    made.missing_line = {ZelkLevel::WARNING, " ZELKV2 encoder_is_ready_group() except", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    made.not_ok_line = {ZelkLevel::ERROR, " : Recv Data Error !", Address::DIRECT};
    return made;
  }();
  std::vector<ZelkValue> is_readys(args.server_ips.size());
  auto motors = motors_of(args.server_ips, args.motor_numbers, "encoder_is_ready_group");
  if (motors) {
    is_readys = member_of(exchange(policy, args.server_ips, motor_request(*motors, "GET", "encoder/is_ready"),
                                   "encoder_is_ready_group"),
                          "property");
  }
  // The "is_readys = " line is printed whether debug is on or off. Debug adds a bare copy of the
  // same text.
  const std::string text = yb::zelk_values_text(is_readys);
  if (module_state().zelk_debug()) zelk_logger().print_debug(text);
  zelk_logger().print_debug("is_readys = " + text);
  return is_readys;
}

ErrorLists get_error_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM, "ZELKV2 get_error_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 get_error_group() except");
    made.receive_trace = ZelkSenderForm::PAIR;
    made.missing_line = {ZelkLevel::WARNING, " ZELKV2 get_error_group() except", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    return made;
  }();
  const std::size_t count = args.server_ips.size();
  // Empty values and FAIL outcomes are kept when the motor list is refused.
  ErrorLists lists{std::vector<ZelkValue>(count), std::vector<ZelkValue>(count), std::vector<ZelkValue>(count),
                   std::vector<FunctionResult>(count, FunctionResult::FAIL)};
  auto motors = motors_of(args.server_ips, args.motor_numbers, "get_error_group");
  if (motors) {
    auto outcomes = exchange(policy, args.server_ips, motor_request(*motors, "GET", "error"), "get_error_group");
    // The axis, motor and encoder members come from OK replies only. Outcomes keep the exchange's
    // result for each drive, whatever its verdict.
    lists = ErrorLists{member_of(outcomes, "axis"), member_of(outcomes, "motor"), member_of(outcomes, "encoder"),
                       results_of(outcomes)};
  }
  const std::string axis = yb::zelk_values_text(lists.axis);
  const std::string motors_text = yb::zelk_values_text(lists.motors);
  const std::string encoders = yb::zelk_values_text(lists.encoders);
  if (module_state().zelk_debug()) {
    zelk_logger().print_debug(axis);
    zelk_logger().print_debug(motors_text);
    zelk_logger().print_debug(encoders);
  }
  // The labelled lines are printed whether debug is on or off, in the order axis, motor, encoder.
  zelk_logger().print_debug("axis = " + axis);
  zelk_logger().print_debug("motor = " + motors_text);
  zelk_logger().print_debug("encoder = " + encoders);
  return lists;
}

PvcLists get_pvc_group(const GroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::CTRL, "ZELKV2 get_pvc_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 get_pvc_group() except");
    // With table_on_timeout, the drive table is printed when the turns run out.
    made.table_on_timeout = true;
    made.missing_line = {ZelkLevel::WARNING, " ZELKV2 get_pvc_group() except", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    return made;
  }();
  const std::size_t count = args.server_ips.size();
  auto motors = motors_of(args.server_ips, args.motor_numbers, "get_pvc_group");
  if (!motors) {
    return PvcLists{std::vector<ZelkValue>(count), std::vector<ZelkValue>(count), std::vector<ZelkValue>(count),
                    std::vector<FunctionResult>(count, FunctionResult::FAIL)};
  }
  // Over the CTRL channel, each drive's "CVP" reply supplies its position, velocity and current
  // members.
  auto outcomes = exchange(policy, args.server_ips, motor_request(*motors, "GET", "CVP"), "get_pvc_group");
  PvcLists lists{member_of(outcomes, "position"), member_of(outcomes, "velocity"), member_of(outcomes, "current"),
                 results_of(outcomes)};
  if (module_state().zelk_debug()) {
    zelk_logger().print_debug(yb::zelk_values_text(lists.positions));
    zelk_logger().print_debug(yb::zelk_values_text(lists.velocitys));
    zelk_logger().print_debug(yb::zelk_values_text(lists.currents));
  }
  return lists;
}

std::vector<FunctionResult> get_root_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM, "ZELKV2 get_root_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 get_root_group() except");
    made.missing_line = {ZelkLevel::WARNING, "ZELKV2 get_root_group() except"};
    made.unreadable_line = made.missing_line;
    made.result_trace = ZelkResultTrace::BARE;
    return made;
  }();
  // Every drive gets the same GET "/" request, and there is no motor list to check.
  return results_of(exchange(policy, server_ips, [](std::size_t) { return detail::request("GET", "/"); },
                             "get_root_group"));
}

std::vector<FunctionResult> reboot_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM, "ZELKV2 reboot_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 reboot_group() except");
    made.receive_trace = ZelkSenderForm::PAIR;
    made.missing_line = {ZelkLevel::WARNING, " ZELKV2 reboot_group() except", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    made.result_trace = ZelkResultTrace::BARE;
    return made;
  }();
  return results_of(exchange(
      policy, server_ips,
      [](std::size_t) {
        // Every drive gets the same SET "/" request, with "reboot" as its property.
        Json object = detail::request("SET", "/");
        object["property"] = "reboot";
        return object;
      },
      "reboot_group"));
}

std::vector<FunctionResult> set_linear_count_group(const SetLinearCountGroupArgs& args) {
  static const ZelkGroupPolicy policy = [] {
    ZelkGroupPolicy made = base_policy(ZelkChannel::COMM,
                                       "ZELKV2 set_linear_count_group() Didn't receive enough data! [Timeout]",
                                       "ZELKV2 set_linear_count_group() except");
    made.receive_trace = ZelkSenderForm::PAIR;
    made.missing_line = {ZelkLevel::ERROR, " receive data decode error!", Address::DIRECT};
    made.unreadable_line = made.missing_line;
    made.result_trace = ZelkResultTrace::BARE;
    return made;
  }();
  const auto& ips = args.server_ips;
  const std::vector<FunctionResult> failed(ips.size(), FunctionResult::FAIL);
  // The counts list is checked before the motors, so when both lists are short the counts list is
  // the one named.
  if (args.set_linear_counts && args.set_linear_counts->size() < ips.size()) {
    detail::warn_not_sent(ips[args.set_linear_counts->size()], "set_linear_count_group",
                          "set_linear_counts has no entry for it");
    return failed;
  }
  auto motors = motors_of(ips, args.motor_numbers, "set_linear_count_group");
  if (!motors) return failed;
  return results_of(exchange(policy, ips,
                             motor_request(*motors, "SET", "encoder",
                                           [&](Json& object, std::size_t i) {
                                             // When no counts are given, each drive gets 0.
                                             // Otherwise drive i gets entry i as given.
                                             object["set_linear_count"] =
                                                 args.set_linear_counts ? (*args.set_linear_counts)[i] : Json(0);
                                           }),
                             "set_linear_count_group"));
}

void input_mode_group(const InputModeGroupArgs& args) {
  const auto& ips = args.server_ips;
  // Both lists are checked before any drive is addressed, so a short list sends nothing.
  if (args.input_modes.size() < ips.size()) {
    detail::warn_not_sent(ips[args.input_modes.size()], "input_mode_group", "input_modes has no entry for it");
    return;
  }
  auto motors = motors_of(ips, args.motor_numbers, "input_mode_group");
  if (!motors) return;
  // Drives are handled one at a time through input_mode, each with its own motor. Each call's
  // Result is discarded, and a failed drive does not stop the later ones.
  for (std::size_t i = 0; i < ips.size(); ++i) {
    input_mode({.input_mode = args.input_modes[i], .server_ip = ips[i], .motor_number = (*motors)[i]});
  }
}

}  // namespace tarvic_core::yb_zelk_v2
