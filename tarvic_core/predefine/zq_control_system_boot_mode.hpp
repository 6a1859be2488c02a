/*
 * Enumerates ControlSystemBootMode, NONE = 0 to 6, with a name table. Its first four values match
 * ControlSystemWorkState, but at 4 this type has LINUX where that one has LINUX_EXE, and 5 and 6
 * exist only here.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ControlSystemBootMode : int {
  NONE = 0,
  IAP = 1,
  APP = 2,
  EXE = 3,
  LINUX = 4,
  WINDOWS = 5,
  MACOS = 6,
};

template <>
struct EnumTable<ControlSystemBootMode> {
  static constexpr std::array<EnumEntry<ControlSystemBootMode>, 7> entries{{
      {ControlSystemBootMode::NONE, "NONE"},
      {ControlSystemBootMode::IAP, "IAP"},
      {ControlSystemBootMode::APP, "APP"},
      {ControlSystemBootMode::EXE, "EXE"},
      {ControlSystemBootMode::LINUX, "LINUX"},
      {ControlSystemBootMode::WINDOWS, "WINDOWS"},
      {ControlSystemBootMode::MACOS, "MACOS"},
  }};
};

}  // namespace tarvic_core
