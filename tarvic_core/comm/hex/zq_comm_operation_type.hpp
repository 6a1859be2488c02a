#pragma once
#include <cstdint>

namespace tarvic_core {

// Codes of the 1-byte read/write field.
struct CommOperationType {
  static constexpr std::uint8_t NONE = 0;
  static constexpr std::uint8_t READ = 1;
  static constexpr std::uint8_t WRITE = 2;
  static constexpr std::uint8_t GET = 3;
  static constexpr std::uint8_t SET = 4;
};

}  // namespace tarvic_core
