#pragma once
// The logger of the older actuator line's driver modules: the process logger itself. The
// modules fetch it for every line, so a test that redirects the process logger sees them.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::yb {

using Logger = tarvic_core::Logger;

inline Logger& zelk_logger() { return Logger::instance(); }

}  // namespace tarvic_core::yb
