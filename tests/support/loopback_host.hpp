#pragma once
// A loopback address of this test process's own (127.x.y.z from the pid), so tests that bind
// fixed ports run side by side in parallel ctest processes.
#include <unistd.h>

#include <string>

namespace tarvic_core::testing_support {

inline std::string process_loopback_host() {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(100 + (pid >> 16) % 100) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
         std::to_string(1 + (pid & 0xFF) % 254);
}

}  // namespace tarvic_core::testing_support
