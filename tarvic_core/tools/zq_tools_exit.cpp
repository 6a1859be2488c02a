#include "tarvic_core/tools/zq_tools_exit.hpp"

#include <cstdio>
#include <cstdlib>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

void process_exit(int status) {
  Logger::instance().flush();
  std::fflush(nullptr);
  // _Exit: other threads may still run, and static destructors must not race them.
  std::_Exit(status);
}

}  // namespace tarvic_core
