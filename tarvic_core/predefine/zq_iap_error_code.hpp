/*
 * Declares the IAP error codes and the table that names each one.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Error codes of the IAP mode: single bits.
enum class IAPErrorCode : int {
  NONE = 0,
  WRITE_FLASH_ERROR = 1,
  READ_FLASH_ERROR = 2,
  // Each nonzero code is a distinct bit, so a combined value such as 1|2 = 3 has no entry of its
  // own in the table below.
  VERIFY_FAIL = 4,
};

template <>
struct EnumTable<IAPErrorCode> {
  static constexpr std::array<EnumEntry<IAPErrorCode>, 4> entries{{
      {IAPErrorCode::NONE, "NONE"},
      {IAPErrorCode::WRITE_FLASH_ERROR, "WRITE_FLASH_ERROR"},
      {IAPErrorCode::READ_FLASH_ERROR, "READ_FLASH_ERROR"},
      {IAPErrorCode::VERIFY_FAIL, "VERIFY_FAIL"},
  }};
};

}  // namespace tarvic_core
