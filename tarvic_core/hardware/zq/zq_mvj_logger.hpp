#pragma once
// The one name through which the smart encoder driver logs: the process logger itself. Each
// line is built whole and handed to one print call.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::zq_mvj {

using Logger = tarvic_core::Logger;

inline Logger& logger() { return Logger::instance(); }

}  // namespace tarvic_core::zq_mvj
