#pragma once
// Waits for something another thread or process does: true as soon as `predicate` holds,
// false when it still does not after `timeout` (scaled for an instrumented build).
#include <chrono>
#include <thread>

#include "support/time_scale.hpp"

namespace tarvic_core::testing_support {

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

}  // namespace tarvic_core::testing_support
