// Reply bytes of protocol v2's fast channel: the feedback decoder, and the fast group exchange
// on a run of datagrams (a reply under 17 bytes must never be decoded).
#include <cstdint>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_fast.hpp"
#include "yb_zelk_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvic_core;
  using namespace tarvic_core::yb;
  fuzzing::quiet_logger();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto feedback = zelk_fast_decode(input);
  if (feedback.has_value() != (size >= kZelkFastReplySize)) __builtin_trap();

  static const ZelkGroupPolicy kPolicy = [] {
    ZelkGroupPolicy policy;
    policy.acceptance = ZelkAcceptance::ANY;
    policy.binary_min_size = kZelkFastReplySize;
    policy.foreign = ZelkForeignSender::SILENT;
    policy.catch_all_line = {ZelkLevel::ERROR, "short reply from "};
    policy.catch_all_names_sender = true;
    return policy;
  }();
  for (const auto& outcome : zelk_group_judge(kPolicy, fuzzing::listed(), fuzzing::datagrams_of(input), true)) {
    if (outcome.result == FunctionResult::SUCCESS && !zelk_fast_decode(outcome.data)) __builtin_trap();
  }
  return 0;
}
