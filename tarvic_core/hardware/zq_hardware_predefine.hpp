#pragma once
// The result, flag and platform types of the hardware layer. A driver includes this header rather
// than the shared predefine headers, so that a driver extracted on its own needs only to
// replace these aliases. In this build they are the shared types themselves.
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/predefine/zq_hardware_type.hpp"

namespace tarvic_core::hardware_predefine {

using FunctionResult = ::tarvic_core::FunctionResult;
using FlagState = ::tarvic_core::FlagState;
using HardwareType = ::tarvic_core::HardwareType;

}  // namespace tarvic_core::hardware_predefine
