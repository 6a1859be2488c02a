#pragma once
// The logger of the hardware layer: the process logger itself. Drivers call
// hardware_logger() so that a driver extracted on its own needs only this one seam.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

inline Logger& hardware_logger() { return Logger::instance(); }

}  // namespace tarvic_core
