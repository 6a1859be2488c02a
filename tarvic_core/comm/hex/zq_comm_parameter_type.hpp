#pragma once
#include <cstdint>

namespace tarvic_core {

// Codes of the 1-byte parameter type field. Each code equals the byte size of one parameter,
// so INT and FLOAT share code 4: the byte alone does not tell them apart.
struct CommParameterType {
  static constexpr std::uint8_t NONE = 0;
  static constexpr std::uint8_t CHAR = 1;
  static constexpr std::uint8_t SHORT = 2;
  static constexpr std::uint8_t INT = 4;
  static constexpr std::uint8_t FLOAT = 4;
};

// Bytes of one parameter of each type.
struct CommParameterTypeSize {
  static constexpr std::uint32_t NONE = 0;
  static constexpr std::uint32_t CHAR = 1;
  static constexpr std::uint32_t SHORT = 2;
  static constexpr std::uint32_t INT = 4;
  static constexpr std::uint32_t FLOAT = 4;
};

}  // namespace tarvic_core
