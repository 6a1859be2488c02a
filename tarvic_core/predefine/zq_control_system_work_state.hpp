/*
 * Enumerates the work states NONE = 0 to LINUX_EXE = 4 with a name table. Value 4 is LINUX_EXE
 * here but LINUX in ControlSystemBootMode, so the two agree by number and not by name.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ControlSystemWorkState : int {
  NONE = 0,
  IAP = 1,
  APP = 2,
  EXE = 3,
  LINUX_EXE = 4,
};

template <>
struct EnumTable<ControlSystemWorkState> {
  static constexpr std::array<EnumEntry<ControlSystemWorkState>, 5> entries{{
      {ControlSystemWorkState::NONE, "NONE"},
      {ControlSystemWorkState::IAP, "IAP"},
      {ControlSystemWorkState::APP, "APP"},
      {ControlSystemWorkState::EXE, "EXE"},
      {ControlSystemWorkState::LINUX_EXE, "LINUX_EXE"},
  }};
};

}  // namespace tarvic_core
