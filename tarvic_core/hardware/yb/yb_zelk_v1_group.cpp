// The protocol-v1 group operations: each is a policy of the group exchange and a mapping of
// the drives' outcomes to its result.
#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1_internal.hpp"

namespace tarvic_core::yb_zelk_v1 {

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
using Values = std::span<const Json>;

// Copies each drive's result in the order the exchange returned its outcomes, so the returned
// vector has exactly one entry per outcome.
std::vector<FunctionResult> results_of(const std::vector<yb::ZelkDriveOutcome>& outcomes) {
  std::vector<FunctionResult> results;
  results.reserve(outcomes.size());
  for (const auto& outcome : outcomes) results.push_back(outcome.result);
  return results;
}

// A drive whose outcome is not SUCCESS gets three empty values. `outcomes` keeps the result
// itself, so a caller can tell a drive that did not answer from a reply that lacked a member or
// held null, which `zelk_member` also leaves empty.
PvcLists pvc_lists_of(const std::vector<yb::ZelkDriveOutcome>& outcomes) {
  PvcLists lists;
  for (const auto& outcome : outcomes) {
    const bool ok = outcome.result == FunctionResult::SUCCESS;
    lists.positions.push_back(ok ? yb::zelk_member(outcome.reply, "position") : std::nullopt);
    lists.velocitys.push_back(ok ? yb::zelk_member(outcome.reply, "velocity") : std::nullopt);
    lists.currents.push_back(ok ? yb::zelk_member(outcome.reply, "current") : std::nullopt);
    lists.outcomes.push_back(outcome.result);
  }
  return lists;
}

// Every per-drive list must cover `server_ips`; otherwise one warning naming the first drive
// without an entry, before anything is sent.
bool lists_cover(std::span<const std::string> server_ips, std::initializer_list<std::pair<std::string_view, Values>> lists,
                 std::string_view operation, std::string_view result) {
  // Lists are checked in the order given, and the first short one stops the check. Lists longer
  // than `server_ips` pass.
  for (const auto& [name, values] : lists) {
    // `values.size()` is below `server_ips.size()` here, so it is a valid index and names the
    // first drive without an entry. Example: three addresses and two positions warns about
    // `server_ips[2]` with "positions has no entry for it, nothing was sent".
    if (values.size() < server_ips.size()) {
      detail::warn(server_ips[values.size()], operation, fmt::format("{} has no entry for it, nothing was sent", name),
                   result);
      return false;
    }
  }
  return true;
}

// The failure result for a group whose arguments were rejected: one FAIL per drive, so callers can
// still index it by drive.
std::vector<FunctionResult> all_fail(std::size_t count) { return std::vector<FunctionResult>(count, FunctionResult::FAIL); }

// Same shape as a real result (`count` empty values in each list, every outcome FAIL), so a
// rejected call needs no special handling by the caller.
PvcLists empty_pvc_lists(std::size_t count) {
  return PvcLists{std::vector<ZelkValue>(count), std::vector<ZelkValue>(count), std::vector<ZelkValue>(count),
                  all_fail(count)};
}

// ---- policies -------------------------------------------------------------------------------

ZelkGroupPolicy axis_policy(bool enable) {
  // Shared by enable_group and disable_group. The flag picks the pre-send delay, every label, and
  // how a missing reply and the catch-all are reported.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::CTRL;
  // enable_group waits one second before sending; disable_group sends at once.
  policy.pre_delay = yb::ZelkSeconds(enable ? 1.0 : 0.0);
  // Traced once, because both callers hand the same request to every drive. `request_per_drive` is
  // not set here, unlike the command, linear-count and set-point policies.
  policy.send_trace = SendTrace::ONCE;
  policy.send_trace_label = enable ? "enable_group Send JSON Obj:" : "disable_group Send JSON Obj:";
  policy.acceptance = ZelkAcceptance::STATUS_AND_TARGET;
  // A reply is accepted only with a good status and this target, which is the path `axis_request`
  // sets. Other replies count as refused and are logged.
  policy.targets = {"/m1/requested_state"};
  policy.refusal_logged = true;
  policy.foreign = ZelkForeignSender::WRONG_IP;
  policy.wrong_ip_label = enable ? "zelk_v1.enable_group() receive wrong ip address "
                                 : "zelk_v1.disable_group() receive wrong ip address ";
  policy.receive_trace = ZelkSenderForm::ADDRESS;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::RESPONSE;
  policy.timeout_line = {ZelkLevel::ERROR, enable ? "zelk_v1.enable_group() Didn't receive enough data! [Timeout]"
                                                  : "zelk_v1.disable_group() Didn't receive enough data! [Timeout]"};
  policy.catch_all_line = {ZelkLevel::WARNING, enable ? "zelk_v1.enable_group() except" : "zelk_v1.disable_group() except"};
  // Only disable_group's catch-all line carries the reason.
  policy.catch_all_with_reason = !enable;
  policy.refused_line = {ZelkLevel::ERROR, " receive data reqTarget error!", Address::ITEM};
  // A missing value is reported by enable_group with its catch-all warning, and by disable_group
  // as an error that names the drive.
  policy.missing_line = enable ? ZelkLine{ZelkLevel::WARNING, "zelk_v1.enable_group() except"}
                               : ZelkLine{ZelkLevel::ERROR, " receive value is None!", Address::ITEM};
  // An unreadable reply is reported exactly like the catch-all case.
  policy.unreadable_line = policy.catch_all_line;
  policy.not_ok_line = {ZelkLevel::ERROR, " receive status is not OK!", Address::DIRECT};
  policy.result_trace = ZelkResultTrace::FUNC_RESULT;
  return policy;
}

// clear_error_group and reboot_group: every datagram of a listed drive is kept and judged later.
ZelkGroupPolicy command_policy(bool reboot) {
  // Reports go to the COMM channel, not CTRL as in the axis policy. `store_unreadable` with ANY
  // acceptance is what keeps a datagram that cannot be parsed, so it can be judged later.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::COMM;
  policy.request_per_drive = true;
  policy.send_trace = SendTrace::BEFORE_EACH;
  policy.send_trace_label = reboot ? "reboot_group Send JSON Obj:" : "clear_error_group Send JSON Obj:";
  policy.acceptance = ZelkAcceptance::ANY;
  policy.store_unreadable = true;
  policy.foreign = ZelkForeignSender::CATCH_ALL;
  // reboot_group traces each sender as a pair, clear_error_group by address only.
  policy.receive_trace = reboot ? ZelkSenderForm::PAIR : ZelkSenderForm::ADDRESS;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::BARE;
  policy.timeout_line = {ZelkLevel::ERROR, reboot ? "zelk_v1.reboot_group() Didn't receive enough data! [Timeout]"
                                                  : "zelk_v1.clear_error_group() Didn't receive enough data! [Timeout]"};
  policy.catch_all_line = {ZelkLevel::WARNING,
                           reboot ? "zelk_v1.reboot_group() except" : "zelk_v1.clear_error_group() except"};
  policy.missing_line = {ZelkLevel::WARNING,
                         reboot ? " zelk_v1.reboot_group() except" : " zelk_v1.clear_error_group() except",
                         Address::DIRECT};
  policy.unreadable_line = policy.missing_line;
  policy.not_ok_line = {ZelkLevel::ERROR, " receive status is not OK!", Address::DIRECT};
  // With the BARE result trace, these results are traced in bare form rather than as FUNC_RESULT.
  policy.result_trace = ZelkResultTrace::BARE;
  return policy;
}

ZelkGroupPolicy linear_count_policy() {
  // Each drive gets its own request, because the value sent may differ per drive.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::CTRL;
  policy.request_per_drive = true;
  policy.send_trace = SendTrace::BEFORE_EACH;
  policy.send_trace_label = "set_linear_count_group Send JSON Obj:";
  // Drives answer either with their request's target or with the home offset it sets.
  policy.acceptance = ZelkAcceptance::STATUS_AND_TARGET;
  // Either target passes the STATUS_AND_TARGET check. A reply with any other target is logged as
  // refused.
  policy.targets = {"/home_offset", "/m1/encoder"};
  policy.refusal_logged = true;
  // Datagrams from addresses outside the group are dropped without a log line, unlike the COMM
  // policies, which use CATCH_ALL.
  policy.foreign = ZelkForeignSender::SILENT;
  policy.receive_trace = ZelkSenderForm::PAIR;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::RESPONSE;
  policy.timeout_line = {ZelkLevel::ERROR, "zelk_v1.set_linear_count_group() Didn't receive enough data! [Timeout]"};
  policy.catch_all_line = {ZelkLevel::WARNING, "zelk_v1.set_linear_count_group() except"};
  policy.refused_line = {ZelkLevel::ERROR, " receive data reqTarget error!", Address::ITEM};
  // Missing, unreadable and not-OK replies all produce the same "decode error" line naming the
  // drive.
  policy.missing_line = {ZelkLevel::ERROR, " receive data decode error!", Address::ITEM};
  policy.unreadable_line = policy.missing_line;
  policy.not_ok_line = policy.missing_line;
  policy.result_trace = ZelkResultTrace::BARE;
  return policy;
}

ZelkGroupPolicy error_read_policy() {
  // Matches `command_policy` in channel, acceptance and storing of unreadable replies, but sets no
  // `result_trace`. The caller traces the three value lists itself.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::COMM;
  policy.request_per_drive = true;
  policy.send_trace = SendTrace::BEFORE_EACH;
  policy.send_trace_label = "get_error_group Send JSON Obj:";
  policy.acceptance = ZelkAcceptance::ANY;
  policy.store_unreadable = true;
  policy.foreign = ZelkForeignSender::CATCH_ALL;
  policy.receive_trace = ZelkSenderForm::PAIR;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::BARE;
  policy.timeout_line = {ZelkLevel::ERROR, "zelk_v1.get_error_group() Didn't receive enough data! [Timeout]"};
  policy.catch_all_line = {ZelkLevel::WARNING, "zelk_v1.get_error_group() except"};
  policy.missing_line = {ZelkLevel::WARNING, " zelk_v1.get_error_group() except", Address::DIRECT};
  policy.unreadable_line = policy.missing_line;
  policy.not_ok_line = {ZelkLevel::ERROR, " receive status is not OK!", Address::DIRECT};
  return policy;
}

ZelkGroupPolicy feedback_read_policy() {
  // Sets no `request_per_drive`, and `get_pvc_group` indeed hands the same request to every drive.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::CTRL;
  policy.send_trace = SendTrace::BEFORE_EACH;
  policy.send_trace_label = "get_pvc_group Send JSON Obj:";
  policy.acceptance = ZelkAcceptance::STATUS;
  // Each reply is parsed before its sender is checked, and the parsed reply is stored, because
  // `pvc_lists_of` reads members from it.
  policy.parse_before_sender_check = true;
  policy.store_parsed = true;
  policy.foreign = ZelkForeignSender::CATCH_ALL;
  // A datagram from a foreign sender goes to the catch-all path, but its refusal is not logged.
  policy.foreign_refusal_silent = true;
  policy.receive_trace = ZelkSenderForm::ADDRESS;
  policy.table_before = ZelkTableTrace::BARE;
  policy.table_after = ZelkTableTrace::BARE;
  // The table is also traced on time-out, so the drives that did not answer can be seen.
  policy.table_on_timeout = true;
  policy.timeout_line = {ZelkLevel::ERROR, "zelk_v1.get_pvc_group() Didn't receive enough data! [Timeout]"};
  policy.catch_all_line = {ZelkLevel::WARNING, "zelk_v1.get_pvc_group() except 1"};
  policy.missing_line = {ZelkLevel::WARNING, " zelk_v1.get_pvc_group() except 2", Address::DIRECT};
  policy.unreadable_line = policy.missing_line;
  policy.not_ok_line = policy.missing_line;
  return policy;
}

// The three set-points differ only in their label.
ZelkGroupPolicy setpoint_policy(std::string_view name, std::string_view trace_label, std::string_view timeout_text,
                                std::string_view catch_all_text) {
  // `name` is used only to choose the send-trace form below. Every other field is the same for all
  // three set-points.
  ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::CTRL;
  policy.request_per_drive = true;
  // Traced after each send, one line per drive.
  policy.send_trace = SendTrace::AFTER_EACH;
  policy.send_trace_label = trace_label;
  // Only `set_current_group` passes this name. Its trace then names the drive and appends " : Send
  // Data:" after the label "set_input_torque_pt_group ", so its lines read label, drive, tail.
  if (name == "set_input_torque_pt_group") {
    policy.send_trace_names_drive = true;
    policy.send_trace_label_tail = " : Send Data:";
  }
  policy.acceptance = ZelkAcceptance::STATUS;
  policy.parse_before_sender_check = true;
  policy.store_parsed = true;
  // Replies from addresses outside the group are dropped silently.
  policy.foreign = ZelkForeignSender::SILENT;
  policy.timeout_line = {ZelkLevel::ERROR, timeout_text};
  policy.catch_all_line = {ZelkLevel::WARNING, catch_all_text};
  policy.catch_all_with_reason = true;
  return policy;
}

// Builds the SET request on `/m1/requested_state` that `axis_policy` expects back as the reply's
// target.
Json axis_request(int state) {
  Json object = detail::request("SET", "/m1/requested_state");
  object["property"] = state;
  return object;
}

}  // namespace

std::vector<FunctionResult> enable_group(std::span<const std::string> server_ips) {
  // Built once, on the first call, and kept for every later call.
  static const ZelkGroupPolicy policy = axis_policy(true);
  // Built once per call. The lambda returns a copy of it for every drive index.
  const Json request = axis_request(yb::ZELKV1AxisState::AXIS_STATE_ENABLE);
  return results_of(yb::zelk_group_exchange(module_state(), policy, server_ips, [&](std::size_t) { return request; },
                                            "zelk_v1.enable_group()"));
}

std::vector<FunctionResult> disable_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = axis_policy(false);
  const Json request = axis_request(yb::ZELKV1AxisState::AXIS_STATE_IDLE);
  return results_of(yb::zelk_group_exchange(module_state(), policy, server_ips, [&](std::size_t) { return request; },
                                            "zelk_v1.disable_group()"));
}

// Each drive gets a SET on `/m1/error` with `clear_error` true. The result is one FunctionResult
// per outcome.
std::vector<FunctionResult> clear_error_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = command_policy(false);
  return results_of(yb::zelk_group_exchange(
      module_state(), policy, server_ips,
      [](std::size_t) {
        Json object = detail::request("SET", "/m1/error");
        object["clear_error"] = true;
        return object;
      },
      "zelk_v1.clear_error_group()"));
}

// Each drive gets a SET on the root path with property "reboot". Replies are judged under
// `command_policy(true)`.
std::vector<FunctionResult> reboot_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = command_policy(true);
  return results_of(yb::zelk_group_exchange(
      module_state(), policy, server_ips,
      [](std::size_t) {
        Json object = detail::request("SET", "/");
        object["property"] = "reboot";
        return object;
      },
      "zelk_v1.reboot_group()"));
}

std::vector<FunctionResult> set_linear_count_group(const SetLinearCountGroupArgs& args) {
  static const ZelkGroupPolicy policy = linear_count_policy();
  const auto& ips = args.server_ips;
  // The lists are checked only when given. Without them every drive is sent 0.
  if (args.set_linear_counts &&
      !lists_cover(ips, {{"set_linear_counts", *args.set_linear_counts}}, "set_linear_count_group",
                   "FAIL for every drive")) {
    // Nothing is sent when a count is missing. Each listed drive gets FAIL.
    return all_fail(ips.size());
  }
  return results_of(yb::zelk_group_exchange(
      module_state(), policy, ips,
      [&](std::size_t i) {
        Json object = detail::request("SET", "/m1/encoder");
        // Indexed by the drive's position in `server_ips`, which `lists_cover` has checked against
        // the list's length.
        object["set_linear_count"] = args.set_linear_counts ? (*args.set_linear_counts)[i] : Json(0);
        return object;
      },
      "zelk_v1.set_linear_count_group()"));
}

ErrorLists get_error_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = error_read_policy();
  auto outcomes = yb::zelk_group_exchange(module_state(), policy, server_ips,
                                          [](std::size_t) { return detail::request("GET", "/m1/error"); },
                                          "zelk_v1.get_error_group()");
  // Only a SUCCESS outcome contributes values. Any other outcome leaves three empty entries at
  // that drive's position.
  ErrorLists lists;
  for (const auto& outcome : outcomes) {
    const bool ok = outcome.result == FunctionResult::SUCCESS;
    lists.axis.push_back(ok ? yb::zelk_member(outcome.reply, "axis") : std::nullopt);
    lists.motors.push_back(ok ? yb::zelk_member(outcome.reply, "motor") : std::nullopt);
    lists.encoders.push_back(ok ? yb::zelk_member(outcome.reply, "encoder") : std::nullopt);
    lists.outcomes.push_back(outcome.result);
  }
  // The text is built on every call because the labelled lines below are printed at debug level
  // whether or not `zelk_debug()` is on.
  const std::string axis = yb::zelk_values_text(lists.axis);
  const std::string motors = yb::zelk_values_text(lists.motors);
  const std::string encoders = yb::zelk_values_text(lists.encoders);
  // The bare lists are printed only in zelk debug mode.
  if (module_state().zelk_debug()) {
    zelk_logger().print_debug(axis);
    zelk_logger().print_debug(motors);
    zelk_logger().print_debug(encoders);
  }
  zelk_logger().print_debug("axis= " + axis);
  zelk_logger().print_debug("motor= " + motors);
  zelk_logger().print_debug("encoder= " + encoders);
  return lists;
}

namespace {

void trace_pvc_lists(const PvcLists& lists) {
  // Prints the three lists, in `server_ips` order, only in zelk debug mode.
  if (!module_state().zelk_debug()) return;
  zelk_logger().print_debug(yb::zelk_values_text(lists.positions));
  zelk_logger().print_debug(yb::zelk_values_text(lists.velocitys));
  zelk_logger().print_debug(yb::zelk_values_text(lists.currents));
}

}  // namespace

PvcLists get_pvc_group(std::span<const std::string> server_ips) {
  static const ZelkGroupPolicy policy = feedback_read_policy();
  // Built once on the first call and shared by every call and every drive.
  static const Json request = detail::request("GET", "/m1/CVP");
  // The three value lists come from each drive's stored parsed reply. Drives without a SUCCESS
  // outcome get empty values.
  PvcLists lists = pvc_lists_of(yb::zelk_group_exchange(
      module_state(), policy, server_ips, [](std::size_t) { return request; }, "zelk_v1.get_pvc_group()"));
  trace_pvc_lists(lists);
  return lists;
}

PvcLists set_position_group(const SetPositionGroupArgs& args) {
  static const ZelkGroupPolicy policy =
      setpoint_policy("set_input_position_pt_group", "set_input_position_pt_group Send Data:",
                      "zelk_v1.set_input_position_pt_group() Didn't receive enough data! [Timeout]",
                      "zelk_v1.set_input_position_pt_group() except");
  const auto& ips = args.server_ips;
  // All three lists must cover every drive, and they are checked in this order. Example: four
  // addresses with only three `velocity_ffs` warns about `server_ips[3]` that "velocity_ffs has no
  // entry for it", and nothing is sent.
  if (!lists_cover(ips, {{"positions", args.positions}, {"velocity_ffs", args.velocity_ffs}, {"current_ffs", args.current_ffs}},
                   "set_position_group", "empty entries")) {
    // Same shape as a real result, with every value empty and every outcome FAIL.
    return empty_pvc_lists(ips.size());
  }
  return pvc_lists_of(yb::zelk_group_exchange(
      module_state(), policy, ips,
      [&](std::size_t i) {
        Json object = detail::request("SET", "/m1/setPosition");
        // Always true here: the group waits for each drive's reply, and `pvc_lists_of` fills the
        // result lists from its position, velocity and current members.
        object["reply_enable"] = true;
        // Entry `i` of each list goes to drive `i` of `server_ips`.
        object["position"] = args.positions[i];
        object["velocity_ff"] = args.velocity_ffs[i];
        object["current_ff"] = args.current_ffs[i];
        return object;
      },
      "zelk_v1.set_position_group()"));
}

PvcLists set_velocity_group(const SetVelocityGroupArgs& args) {
  static const ZelkGroupPolicy policy =
      setpoint_policy("set_input_velocity_pt_group", "set_input_velocity_pt_group Send Data:",
                      "zelk_v1.set_input_velocity_pt_group() Didn't receive enough data! [Timeout]",
                      "zelk_v1.set_input_velocity_pt_group() except");
  const auto& ips = args.server_ips;
  // Both lists must cover every drive, with `velocitys` checked first.
  if (!lists_cover(ips, {{"velocitys", args.velocitys}, {"current_ffs", args.current_ffs}}, "set_velocity_group",
                   "empty entries")) {
    return empty_pvc_lists(ips.size());
  }
  return pvc_lists_of(yb::zelk_group_exchange(
      module_state(), policy, ips,
      [&](std::size_t i) {
        // Same request shape as the position set-point, minus the position, with the target
        // `/m1/setVelocity`.
        Json object = detail::request("SET", "/m1/setVelocity");
        object["reply_enable"] = true;
        object["velocity"] = args.velocitys[i];
        object["current_ff"] = args.current_ffs[i];
        return object;
      },
      "zelk_v1.set_velocity_group()"));
}

PvcLists set_current_group(const SetCurrentGroupArgs& args) {
  static const ZelkGroupPolicy policy =
      setpoint_policy("set_input_torque_pt_group", "set_input_torque_pt_group ",
                      "zelk_v1.set_input_torque_pt_group() Didn't receive enough data! [Timeout]",
                      "zelk_v1.set_input_torque_pt_group() except");
  const auto& ips = args.server_ips;
  // One list to check. A short `currents` names the first drive without a current.
  if (!lists_cover(ips, {{"currents", args.currents}}, "set_current_group", "empty entries")) {
    return empty_pvc_lists(ips.size());
  }
  return pvc_lists_of(yb::zelk_group_exchange(
      module_state(), policy, ips,
      [&](std::size_t i) {
        // The only set-point whose send trace names the drive (see `setpoint_policy`). Its reply
        // feeds the same three feedback lists.
        Json object = detail::request("SET", "/m1/setCurrent");
        object["reply_enable"] = true;
        object["current"] = args.currents[i];
        return object;
      },
      "zelk_v1.set_current_group()"));
}

}  // namespace tarvic_core::yb_zelk_v1
