#pragma once
#include <cstdint>

namespace tarvic_core {

// Codes of the 1-byte operation result field of a reply. These are wire values of their own:
// success is 1 here, unlike FunctionResult::SUCCESS (0) inside the system.
struct CommOperationResult {
  static constexpr std::uint8_t NONE = 0;
  static constexpr std::uint8_t SUCCESS = 1;
  static constexpr std::uint8_t FAIL = 2;
};

}  // namespace tarvic_core
