#pragma once
// What the hand drivers share of the package vocabulary: the result of an operation and the
// three UDP ports a hand listens on. The hand modules are part of this program, so they take
// the package's own FunctionResult; no local copy is kept.
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::pnx {

using FunctionResult = tarvic_core::FunctionResult;

// The UDP ports of a hand.
struct PNXPort {
  static constexpr int PORT_CTRL = 2333;  // control: register frames, motion and tuning frames
  static constexpr int PORT_COMM = 2334;  // communication: queries, configuration, addresses
  static constexpr int PORT_FAST = 2335;  // fast stream (only logged by ReceiveThread)
};

}  // namespace tarvic_core::pnx
