#pragma once
#include <cstdint>

namespace tarvic_core {

// Codes of the 4-byte function type field: which section of the system a frame addresses.
// COMMUNICATION is the plain value 1; IAP (0x01010101) shares its digits with the
// COMMUNICATION operation HEART_BEAT but is a function type of its own.
struct CommFunctionType {
  static constexpr std::uint32_t NONE = 0x00000000;
  static constexpr std::uint32_t COMMUNICATION = 0x00000001;
  static constexpr std::uint32_t IAP = 0x01010101;
  static constexpr std::uint32_t APP = 0x10010101;
  static constexpr std::uint32_t HARDWARE = 0x10010201;
  static constexpr std::uint32_t DRIVER = 0x10010301;
  static constexpr std::uint32_t MOTOR = 0x10010401;
  static constexpr std::uint32_t ROBOT = 0x10010501;
  static constexpr std::uint32_t TASK = 0x10010601;
};

}  // namespace tarvic_core
