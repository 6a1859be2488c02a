#pragma once
// Shared pieces of the family adapters: the once-per-operation log of a missing driver
// operation, and the guard that keeps an exception of a driver inside the platform.
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tarvic_core/hardware/zq_hardware_logger.hpp"

namespace tarvic_core {

// Logs "<adapter> answers FAIL: <module> has no <operation>" the first time an adapter meets
// a missing operation; later calls answer FAIL silently, so the control loop does not flood
// the log once per period.
class HardwareMissingOperationLog {
 public:
  void report(std::string_view adapter, std::string_view module, std::string_view operation) {
    {
      std::lock_guard lock(mutex_);
      if (!reported_.emplace(adapter).second) return;
    }
    hardware_logger().print_error(fmt::format("{} answers FAIL: {} has no {}", adapter, module, operation));
  }

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> reported_;
};

// Runs `body`; an exception out of a driver becomes the adapter's failure answer and one
// error line, never a crash of the calling thread.
template <class R, class Body>
R hardware_guarded(std::string_view adapter, R failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    hardware_logger().print_error(fmt::format("{} failed: {}", adapter, error.what()));
  } catch (...) {
    hardware_logger().print_error(fmt::format("{} failed", adapter));
  }
  return failure;
}

}  // namespace tarvic_core
