/*
 * Error codes for APP mode are single bits 1, 2 and 4, with NONE = 0. They can be ORed together
 * into an int such as 3, but enum_from_value(3) gives nullopt.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Error codes of the APP mode: single bits.
enum class APPErrorCode : int {
  NONE = 0,
  WRITE_FLASH_ERROR = 1,
  READ_FLASH_ERROR = 2,
  VERIFY_FAIL = 4,
};

template <>
struct EnumTable<APPErrorCode> {
  static constexpr std::array<EnumEntry<APPErrorCode>, 4> entries{{
      {APPErrorCode::NONE, "NONE"},
      {APPErrorCode::WRITE_FLASH_ERROR, "WRITE_FLASH_ERROR"},
      {APPErrorCode::READ_FLASH_ERROR, "READ_FLASH_ERROR"},
      {APPErrorCode::VERIFY_FAIL, "VERIFY_FAIL"},
  }};
};

}  // namespace tarvic_core
