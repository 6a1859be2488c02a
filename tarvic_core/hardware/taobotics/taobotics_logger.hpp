#pragma once
// The logger of the Taobotics driver modules: the system's process logger. The drivers are
// built with the system, so the shared logger is always there and no stand-in is needed.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::taobotics {

using tarvic_core::Logger;
inline Logger& taobotics_logger() { return Logger::instance(); }

}  // namespace tarvic_core::taobotics
