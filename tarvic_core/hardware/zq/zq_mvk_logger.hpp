#pragma once
// The one name through which the smart actuator driver logs: the process logger itself.
// Callers build each message whole and hand it to one print call.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::zq_mvk {

using Logger = tarvic_core::Logger;

inline Logger& logger() { return Logger::instance(); }

}  // namespace tarvic_core::zq_mvk
