// The fast channel of protocol v2: byte frames to one drive, and to many through the group
// exchange (a reply under 17 bytes is logged and spends no turn).
#include <array>

#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_fast.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2_internal.hpp"

namespace tarvic_core::yb_zelk_v2 {

namespace {

using yb::ZelkChannel;
using yb::ZelkFrame;
using yb::zelk_logger;
using Status = yb::ZelkExchangeOutcome::Status;

// Chooses the debug line printed for a received reply. DRIVE prefixes the addressed ip. PLAIN
// leaves it out. TEXT renders the bytes with zelk_text_for_trace instead of py_bytes_repr.
enum class ReceiveTrace { DRIVE, PLAIN, TEXT };

// The order position, velocity, current, fourth is the order of the values in the returned VALUES
// result.
Result feedback_result(const yb::ZelkFastFeedback& feedback) {
  return Result::of_values({Json(feedback.position), Json(feedback.velocity), Json(feedback.current),
                            Json(feedback.fourth)});
}

// One frame out, the addressed drive's reply back (unless `await_reply` is false), decoded
// unless `decode` is false.
Result fast_exchange(std::string_view name, std::string_view ip, const ZelkFrame& frame, const std::string& send_trace,
                     ReceiveTrace receive_trace, bool decode = true, bool await_reply = true) {
  // A frame without bytes means its builder refused the values. Its failure text goes into the
  // single warning and nothing is sent.
  if (!frame.bytes) {
    detail::warn_not_sent(ip, name, frame.failure);
    return Result::not_sent();
  }
  // The debug flag is read once, so the send trace and the receive trace of one call follow the
  // same setting.
  const bool debug = module_state().zelk_debug();
  if (debug) zelk_logger().print_debug(send_trace);
  yb::ZelkExchangeOptions spec;
  spec.channel = ZelkChannel::FAST;
  spec.reply = yb::ZelkReplyForm::RAW;
  // The exchange prints no receive line of its own, because the switch below writes it in the form
  // the caller chose.
  spec.receive_trace = yb::ZelkReceiveTraceForm::NONE;
  spec.timeout_level = yb::ZelkLevel::ERROR;
  spec.timeout_text = " : Didn't receive anymore data! [Timeout]";
  spec.timeout_text_after_ip = true;
  // With await_reply false the exchange only sends, and SENT is the status this call then expects.
  spec.wait = await_reply;
  yb::ZelkExchangeOutcome outcome = yb::zelk_exchange(module_state(), spec, std::string_view(*frame.bytes), ip);
  // Without a wait, a failed send is the only failure there can be.
  if (outcome.status == Status::FAILED && (outcome.before_send || !await_reply)) {
    detail::warn_not_sent(ip, name, outcome.failure);
    return Result::not_sent();
  }
  // SENT (no wait) and TIMEOUT (the exchange has already logged it at ERROR, ip first) both end
  // with the empty result and no decode.
  if (outcome.status == Status::SENT || outcome.status == Status::TIMEOUT) return Result::empty();
  // The receive trace is printed only for an actual reply and only with debug on.
  if (outcome.status == Status::REPLY && debug) {
    const std::string sender = yb::zelk_sender(outcome.from);
    switch (receive_trace) {
      case ReceiveTrace::DRIVE:
        zelk_logger().print_debug(fmt::format("{}: Server received from {}:{}", ip, sender, py_bytes_repr(outcome.bytes)));
        break;
      case ReceiveTrace::PLAIN:
        zelk_logger().print_debug(fmt::format("Server received from {}:{}", sender, py_bytes_repr(outcome.bytes)));
        break;
      case ReceiveTrace::TEXT:
        zelk_logger().print_debug(
            fmt::format("Server received from {}:{}", sender, yb::zelk_text_for_trace(outcome.bytes)));
        break;
    }
  }
  // With decode off, a received reply is traced and then dropped as the empty result.
  if (!decode && outcome.status == Status::REPLY) return Result::empty();
  std::optional<yb::ZelkFastFeedback> feedback;
  if (outcome.status == Status::REPLY) feedback = yb::zelk_fast_decode(outcome.bytes);
  // Two cases reach this point. Either the decoder rejected the reply bytes, or the exchange
  // failed after sending while a reply was awaited. Both log one warning naming ip and operation,
  // and both answer empty.
  if (!feedback) {
    zelk_logger().print_warning(fmt::format("{} ZELKV2 {}() except", ip, name));
    return Result::empty();
  }
  return feedback_result(*feedback);
}

// The send trace is built before fast_exchange checks the frame, so a refused frame yields an
// empty string here rather than touching absent bytes.
std::string frame_text(const ZelkFrame& frame) { return frame.bytes ? py_bytes_repr(*frame.bytes) : std::string(); }

}  // namespace

// The frame is built from all three values. The builder's refusal, for example a value the frame
// cannot carry, is left for fast_exchange to report as NOT_SENT.
Result set_input_position_fast(const FastPositionArgs& args) {
  ZelkFrame frame = yb::zelk_fast_position_frame(args.position, args.velocity, args.torque);
  return fast_exchange("set_input_position_fast", args.server_ip, frame, "Send Data: " + frame_text(frame),
                       ReceiveTrace::DRIVE, true, args.await_reply);
}

// The trace label reads set_input_velocity_pt, unlike the name used for warnings.
Result set_input_velocity_fast(const FastVelocityArgs& args) {
  ZelkFrame frame = yb::zelk_fast_velocity_frame(args.velocity, args.torque);
  return fast_exchange("set_input_velocity_fast", args.server_ip, frame,
                       "ZELKV2 set_input_velocity_pt Send Data: " + frame_text(frame), ReceiveTrace::DRIVE, true,
                       args.await_reply);
}

// Only this trace puts the server ip before "Send Data:".
Result set_input_torque_fast(const FastTorqueArgs& args) {
  ZelkFrame frame = yb::zelk_fast_torque_frame(args.torque);
  return fast_exchange("set_input_torque_fast", args.server_ip, frame,
                       std::string(args.server_ip) + " Send Data: " + frame_text(frame), ReceiveTrace::DRIVE, true,
                       args.await_reply);
}

// The feedback request frame carries no failure text and always has bytes, so only the exchange
// itself can refuse this call. It always waits for the reply.
Result get_pvc_fast(std::string_view server_ip) {
  ZelkFrame frame{yb::zelk_fast_feedback_request(), {}};
  return fast_exchange("get_pvc_fast", server_ip, frame, std::string(server_ip) + " Send Data: " + frame_text(frame),
                       ReceiveTrace::DRIVE);
}

// The reply is traced without the ip prefix, and the call always waits.
Result passthrough_pt_bin(const PassthroughPtBinArgs& args) {
  ZelkFrame frame = yb::zelk_fast_free_frame(args.cmd, args.position, args.velocity, args.torque);
  return fast_exchange("passthrough_pt_bin", args.server_ip, frame, "Send Data: " + frame_text(frame),
                       ReceiveTrace::PLAIN);
}

// The caller's text is traced before it is checked, so a refused message still shows in the debug
// log.
Result passthrough_fast(const PassthroughFastArgs& args) {
  if (module_state().zelk_debug()) zelk_logger().print_debug("Send Data: " + std::string(args.tx_message));
  ZelkFrame frame{std::string(args.tx_message), {}};
  // Any byte above 0x7F turns the frame into a refusal. Later bytes cannot undo that, because the
  // frame is never rebuilt.
  for (char c : args.tx_message) {
    if (static_cast<unsigned char>(c) > 0x7F) frame = ZelkFrame{std::nullopt, "tx_message is not ASCII"};
  }
  if (!frame.bytes) {
    detail::warn_not_sent(args.server_ip, "passthrough_fast", frame.failure);
    return Result::not_sent();
  }
  yb::ZelkExchangeOptions spec;
  spec.channel = ZelkChannel::FAST;
  spec.reply = yb::ZelkReplyForm::RAW;
  // V2 lets the exchange print the receive line itself, since this function never looks at the
  // reply bytes.
  spec.receive_trace = yb::ZelkReceiveTraceForm::V2;
  spec.timeout_level = yb::ZelkLevel::ERROR;
  spec.timeout_text = " : Didn't receive anymore data! [Timeout]";
  spec.timeout_text_after_ip = true;
  yb::ZelkExchangeOutcome outcome = yb::zelk_exchange(module_state(), spec, std::string_view(*frame.bytes), args.server_ip);
  // Only a failure before sending is NOT_SENT. A reply, a timeout or a later failure all answer
  // empty, and the reply is not decoded.
  if (outcome.status == Status::FAILED && outcome.before_send) {
    detail::warn_not_sent(args.server_ip, "passthrough_fast", outcome.failure);
    return Result::not_sent();
  }
  return Result::empty();
}

// ---- groups ---------------------------------------------------------------------------------

namespace {

// This is the group policy shared by the four fast-group operations. Each drive gets its own
// frame, no send lines are printed, any reply is accepted once it reaches kZelkFastReplySize
// bytes, and datagrams from unlisted senders are dropped silently. Only get_pvc_pt_group turns on
// table_on_timeout.
yb::ZelkGroupPolicy fast_policy(std::string_view timeout_text, bool table_on_timeout) {
  yb::ZelkGroupPolicy policy;
  policy.channel = ZelkChannel::FAST;
  policy.request_per_drive = true;
  policy.send_trace = yb::ZelkGroupPolicy::SendTrace::NONE;
  policy.acceptance = yb::ZelkAcceptance::ANY;
  policy.binary_min_size = yb::kZelkFastReplySize;
  policy.foreign = yb::ZelkForeignSender::SILENT;
  policy.table_on_timeout = table_on_timeout;
  policy.timeout_line = {yb::ZelkLevel::ERROR, timeout_text};
  policy.catch_all_line = {yb::ZelkLevel::ERROR, "ZELKV2 receive error response message from "};
  policy.catch_all_names_sender = true;
  return policy;
}

// Builds every frame first: a value that does not fit stops the call before anything leaves.
std::optional<std::vector<std::string>> frames_for(std::span<const std::string> ips, std::string_view name,
                                                   std::initializer_list<std::pair<std::string_view, std::span<const double>>> lists,
                                                   const std::function<ZelkFrame(std::size_t)>& build) {
  // Every list's length is checked before any frame is built. The warning names the first drive
  // without an entry. Example: three ips with torques {1.0, 2.0} name ips[2] and stop the call.
  for (const auto& [list_name, values] : lists) {
    if (values.size() < ips.size()) {
      detail::warn_not_sent(ips[values.size()], name, fmt::format("{} has no entry for it", list_name));
      return std::nullopt;
    }
  }
  std::vector<std::string> frames;
  // The frames are built in drive order, and the first refusal discards all of them, so a group
  // never goes out partially.
  for (std::size_t i = 0; i < ips.size(); ++i) {
    ZelkFrame frame = build(i);
    if (!frame.bytes) {
      detail::warn_not_sent(ips[i], name, frame.failure);
      return std::nullopt;
    }
    frames.push_back(std::move(*frame.bytes));
  }
  return frames;
}

// Each list starts sized to the ips, with empty values and SET timeouts. A drive keeps those
// defaults unless its reply both succeeds and decodes.
FastLists fast_group(const yb::ZelkGroupPolicy& policy, std::span<const std::string> ips,
                     const std::optional<std::vector<std::string>>& frames, std::string_view name) {
  const std::size_t count = ips.size();
  FastLists lists{std::vector<ZelkValue>(count), std::vector<ZelkValue>(count), std::vector<ZelkValue>(count),
                  std::vector<int>(count, yb::ZELKFlagState::SET)};
  // No frames means the call was refused during building, so every drive is reported as empty and
  // SET without any exchange.
  if (!frames) return lists;
  // Drive-wide checks (addresses) happen inside; the frames are ready.
  auto outcomes = yb::zelk_group_exchange_raw(
      module_state(), policy, ips, [&](std::size_t i) { return (*frames)[i]; }, fmt::format("ZELKV2 {}()", name));
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    // Only SUCCESS outcomes are decoded. An undecodable reply also leaves the drive at SET, and
    // the fourth feedback value is not kept in the group lists.
    if (outcomes[i].result != FunctionResult::SUCCESS) continue;
    auto feedback = yb::zelk_fast_decode(outcomes[i].data);
    if (!feedback) continue;
    lists.positions[i] = Json(feedback->position);
    lists.velocitys[i] = Json(feedback->velocity);
    lists.currents[i] = Json(feedback->current);
    lists.timeouts[i] = yb::ZELKFlagState::CLEAR;
  }
  return lists;
}

}  // namespace

FastLists set_input_position_pt_group(const FastPositionGroupArgs& args) {
  // The static policy is built on the first call and reused afterwards. Lists are checked in the
  // order positions, velocitys, torques, so the first short one is the one named.
  static const auto policy =
      fast_policy("ZELKV2 set_input_position_pt_group() Didn't receive enough data! [Timeout]", false);
  auto frames = frames_for(args.server_ips, "set_input_position_pt_group",
                           {{"positions", args.positions}, {"velocitys", args.velocitys}, {"torques", args.torques}},
                           [&](std::size_t i) {
                             return yb::zelk_fast_position_frame(args.positions[i], args.velocitys[i], args.torques[i]);
                           });
  return fast_group(policy, args.server_ips, frames, "set_input_position_pt_group");
}

FastLists set_input_velocity_pt_group(const FastVelocityGroupArgs& args) {
  // Velocity and torque frames follow the same path as the position group, checking only velocitys
  // and torques.
  static const auto policy =
      fast_policy("ZELKV2 set_input_velocity_pt_group() Didn't receive enough data! [Timeout]", false);
  auto frames = frames_for(args.server_ips, "set_input_velocity_pt_group",
                           {{"velocitys", args.velocitys}, {"torques", args.torques}},
                           [&](std::size_t i) { return yb::zelk_fast_velocity_frame(args.velocitys[i], args.torques[i]); });
  return fast_group(policy, args.server_ips, frames, "set_input_velocity_pt_group");
}

FastLists set_input_torque_pt_group(const FastTorqueGroupArgs& args) {
  // Torques are the only list, so a short torques list is the only length refusal.
  static const auto policy =
      fast_policy("ZELKV2 set_input_torque_pt_group() Didn't receive enough data! [Timeout]", false);
  auto frames = frames_for(args.server_ips, "set_input_torque_pt_group", {{"torques", args.torques}},
                           [&](std::size_t i) { return yb::zelk_fast_torque_frame(args.torques[i]); });
  return fast_group(policy, args.server_ips, frames, "set_input_torque_pt_group");
}

FastLists get_pvc_pt_group(std::span<const std::string> server_ips) {
  // Only this group prints the drive table after a timeout.
  static const auto policy = fast_policy("ZELKV2 get_pvc_pt_group() Didn't receive enough data! [Timeout]", true);
  // Every drive gets the same request frame, so frames is never empty of bytes and no value check
  // is needed.
  std::vector<std::string> frames(server_ips.size(), yb::zelk_fast_feedback_request());
  return fast_group(policy, server_ips, frames, "get_pvc_pt_group");
}

}  // namespace tarvic_core::yb_zelk_v2
