#pragma once
// The update thread's body: checks once that the update server answers, connects the
// update client and runs one update cycle per interval until the exit request is seen
// (read after each cycle). A failed cycle or connection drops the connection and the next
// cycle opens it again, so a server that goes away for a while does not end updates for good.
#include <chrono>
#include <functional>

#include "tarvic_core/ota/zq_ota.hpp"

namespace tarvic_core {

struct OtaThreadOptions {
  // The process's exit request; read after every cycle.
  std::function<bool()> exit_requested = [] { return false; };
  std::chrono::milliseconds interval = std::chrono::seconds(60);
  // Seam for tests: the pause between two cycles.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// FAIL when the server does not answer; SUCCESS when the exit request ended it. A cycle
// whose connection cannot be opened is logged and tried again on the next one. Every way out logs the stop line, and a
// connection that was opened is closed.
FunctionResult thread_ota_linux(OTA& ota, const OtaThreadOptions& options = {});

}  // namespace tarvic_core
