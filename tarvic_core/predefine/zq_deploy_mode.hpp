/*
 * Enumerates DeployMode, DEFAULT = 0 to SDK_MODE = 6, with a name table. Zero is DEFAULT, not
 * NONE, so a value-initialised DeployMode{} still names a member and enum_name gives "DEFAULT".
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class DeployMode : int {
  DEFAULT = 0,
  DEVELOPER_MODE = 1,
  AGV_MODE = 2,
  UPPER_BODY_MODE = 3,
  LOWER_BODY_MODE = 4,
  OPERATION_MODE = 5,
  SDK_MODE = 6,
};

template <>
struct EnumTable<DeployMode> {
  static constexpr std::array<EnumEntry<DeployMode>, 7> entries{{
      {DeployMode::DEFAULT, "DEFAULT"},
      {DeployMode::DEVELOPER_MODE, "DEVELOPER_MODE"},
      {DeployMode::AGV_MODE, "AGV_MODE"},
      {DeployMode::UPPER_BODY_MODE, "UPPER_BODY_MODE"},
      {DeployMode::LOWER_BODY_MODE, "LOWER_BODY_MODE"},
      {DeployMode::OPERATION_MODE, "OPERATION_MODE"},
      {DeployMode::SDK_MODE, "SDK_MODE"},
  }};
};

}  // namespace tarvic_core
