#pragma once
// The logger of the HiPNUC driver modules: the system's process logger. The drivers are
// built with the system, so the shared logger is always there and no stand-in is needed.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::hipnuc {

using tarvic_core::Logger;
inline Logger& hipnuc_logger() { return Logger::instance(); }

}  // namespace tarvic_core::hipnuc
