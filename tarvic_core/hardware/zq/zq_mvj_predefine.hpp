#pragma once
// Results, flags and UDP ports of the smart encoder driver. Results and flags are the shared
// enumerations, so callers compare the driver's results with the rest of the system directly.
#include <cstdint>

#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::zq_mvj {

using FunctionResult = tarvic_core::FunctionResult;
using FlagState = tarvic_core::FlagState;

// The encoder's UDP ports, plain integers.
struct MVJPort {
  static constexpr int PORT_CTRL = 2333;  // JSON control requests
  static constexpr int PORT_COMM = 2334;  // JSON communication requests, discovery, update triggers
  static constexpr int PORT_FAST = 2335;  // byte messages
};

}  // namespace tarvic_core::zq_mvj
