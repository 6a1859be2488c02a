#pragma once
// The result and flag enumerations of the HiPNUC driver modules: the system's shared ones.
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::hipnuc {

using tarvic_core::FlagState;
using tarvic_core::FunctionResult;

}  // namespace tarvic_core::hipnuc
