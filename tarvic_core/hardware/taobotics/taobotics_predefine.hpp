#pragma once
// The result and flag enumerations of the Taobotics driver modules: the system's shared ones.
// The drivers are built with the system, so the shared definitions are always there.
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::taobotics {

using tarvic_core::FlagState;
using tarvic_core::FunctionResult;

}  // namespace tarvic_core::taobotics
