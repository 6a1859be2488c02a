// Reply bytes of the older actuator line's JSON exchanges: what the single exchange makes of
// one datagram (every reply form and trace, then the reading of members and the value line),
// and what the group exchange makes of a run of datagrams under each kind of policy.
#include <cstdint>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/yb_zelk_fuzz_support.hpp"

namespace {

using namespace tarvic_core;
using namespace tarvic_core::yb;

// Builds three policies, one for each acceptance kind. The second and third start as copies of
// `any`, so they keep its traces and lines except where a field is overwritten below.
std::vector<ZelkGroupPolicy> policies() {
  std::vector<ZelkGroupPolicy> all;
  ZelkGroupPolicy any;
  any.acceptance = ZelkAcceptance::ANY;
  any.store_unreadable = true;
  any.receive_trace = ZelkSenderForm::PAIR;
  any.table_before = any.table_after = ZelkTableTrace::BARE;
  any.catch_all_line = {ZelkLevel::WARNING, "any except"};
  any.not_ok_line = {ZelkLevel::ERROR, " not ok", ZelkLine::Address::DIRECT};
  any.result_trace = ZelkResultTrace::BARE;
  all.push_back(any);
  // Copied after `any` is pushed, so the changes below leave the first policy as it is.
  ZelkGroupPolicy status = any;
  status.acceptance = ZelkAcceptance::STATUS;
  status.store_unreadable = false;
  status.parse_before_sender_check = true;
  status.store_parsed = true;
  status.foreign_refusal_silent = true;
  status.receive_trace = ZelkSenderForm::ADDRESS;
  all.push_back(status);
  // Copied from `any`, not from `status`, so parse_before_sender_check and store_parsed stay as
  // `any` left them.
  ZelkGroupPolicy target = any;
  target.acceptance = ZelkAcceptance::STATUS_AND_TARGET;
  target.targets = {"/m1/requested_state", "/home_offset"};
  target.store_unreadable = false;
  target.refusal_logged = true;
  target.foreign = ZelkForeignSender::WRONG_IP;
  target.wrong_ip_label = "wrong ip";
  target.catch_all_with_reason = true;
  target.result_trace = ZelkResultTrace::FUNC_RESULT;
  all.push_back(target);
  return all;
}

}  // namespace

TARVIC_FUZZ_TARGET("yb_zelk_reply") {
  fuzzing::quiet_logger();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const net::Endpoint from{"10.10.10.11", 2333};
  // The same datagram from one listed sender, read under each of the three reply forms with each
  // of the two trace forms: six reads in all.
  for (ZelkReplyForm form : {ZelkReplyForm::RAW, ZelkReplyForm::JSON, ZelkReplyForm::OBJECT}) {
    for (ZelkReceiveTraceForm trace : {ZelkReceiveTraceForm::V1, ZelkReceiveTraceForm::V2}) {
      ZelkExchangeOptions spec;
      spec.reply = form;
      spec.receive_trace = trace;
      ZelkExchangeOutcome outcome = zelk_read_reply(spec, from, std::string(input), true);
      // Under the OBJECT form, a reply must always be a JSON object.
      if (outcome.status == ZelkExchangeOutcome::Status::REPLY && form == ZelkReplyForm::OBJECT &&
          !outcome.reply.is_object()) {
        __builtin_trap();
      }
      // Only a reply is passed on to the member and value-line readers.
      if (outcome.status != ZelkExchangeOutcome::Status::REPLY) continue;
      (void)zelk_status_ok(outcome.reply);
      for (const char* key : {"position", "velocity", "current", "property", "value"}) {
        ZelkValue value = zelk_member(outcome.reply, key);
        // A member that is found must never be a JSON null.
        if (value && value->is_null()) __builtin_trap();
      }
      (void)zelk_value_line(outcome.reply);
    }
  }
  (void)zelk_mask_password(input);
  const auto datagrams = fuzzing::datagrams_of(input);
  // Static, so the policies are built once per process rather than once per input.
  static const std::vector<ZelkGroupPolicy> kPolicies = policies();
  for (const ZelkGroupPolicy& policy : kPolicies) {
    for (bool debug : {false, true}) {
      auto outcomes = zelk_group_judge(policy, fuzzing::listed(), datagrams, debug);
      // There is one outcome for each entry of listed(), duplicates included: three here, whatever
      // datagrams arrive.
      if (outcomes.size() != fuzzing::listed().size()) __builtin_trap();
      for (const auto& outcome : outcomes) {
        // An outcome counts as SUCCESS exactly when its verdict is OK, under every policy and with
        // debug on or off.
        if ((outcome.result == FunctionResult::SUCCESS) != (outcome.verdict == ZelkDriveOutcome::Verdict::OK)) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
