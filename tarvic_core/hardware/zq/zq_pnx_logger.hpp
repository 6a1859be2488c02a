#pragma once
// The hand drivers log through the process logger, like every other area.
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::pnx {

using Logger = tarvic_core::Logger;

inline Logger& pnx_logger() { return Logger::instance(); }

}  // namespace tarvic_core::pnx
