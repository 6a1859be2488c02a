#pragma once
#include <cstdint>

#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// RobotType is the id of type of the robot.
// A model code holds up to four ASCII characters of the designation, first one in the
// most significant byte, zero-filled; a numbered version ends in an ASCII digit, a size
// variant in the number 1 to 3. ARK_V1, BEX_STD, COR_M and EVO_L share their model's code.
struct RobotType {
  static constexpr std::int32_t BASE = 0;
  static constexpr std::int32_t QELTA = 1;
  static constexpr std::int32_t ARK = 0x41524B00;
  static constexpr std::int32_t ARK1 = 0x41524B31;
  static constexpr std::int32_t ARK2 = 0x41524B32;
  static constexpr std::int32_t ARK3 = 0x41524B33;
  static constexpr std::int32_t BEX = 0x42455800;
  static constexpr std::int32_t BEX1 = 0x42455831;
  static constexpr std::int32_t BEX2 = 0x42455832;
  static constexpr std::int32_t COR = 0x434F5200;
  static constexpr std::int32_t COR_MINI = 0x434F5201;
  static constexpr std::int32_t COR_MID = 0x434F5202;
  static constexpr std::int32_t COR_MAX = 0x434F5203;
  static constexpr std::int32_t DYN = 0x44594E00;
  static constexpr std::int32_t DYN1 = 0x44594E31;
  static constexpr std::int32_t EVO = 0x45564F00;
  static constexpr std::int32_t EVO_LITE = 0x45564F4C;
  static constexpr std::int32_t FLX = 0x464C5800;
  static constexpr std::int32_t GRV = 0x47520101;
  static constexpr std::int32_t HEX = 0x48455800;
  static constexpr std::int32_t HEX2 = 0x48455832;
  static constexpr std::int32_t ARK_V1 = 0x41524B31;
  static constexpr std::int32_t BEX_STD = 0x42455800;
  static constexpr std::int32_t COR_M = 0x434F5202;
  static constexpr std::int32_t EVO_L = 0x45564F4C;
  static constexpr std::int32_t All = 0x7FFFFFFF;

  // Every constant with its name, in declaration order.
  static constexpr std::array<ConstantEntry<std::int32_t>, 26> entries{{
      {"BASE", BASE},
      {"QELTA", QELTA},
      {"ARK", ARK},
      {"ARK1", ARK1},
      {"ARK2", ARK2},
      {"ARK3", ARK3},
      {"BEX", BEX},
      {"BEX1", BEX1},
      {"BEX2", BEX2},
      {"COR", COR},
      {"COR_MINI", COR_MINI},
      {"COR_MID", COR_MID},
      {"COR_MAX", COR_MAX},
      {"DYN", DYN},
      {"DYN1", DYN1},
      {"EVO", EVO},
      {"EVO_LITE", EVO_LITE},
      {"FLX", FLX},
      {"GRV", GRV},
      {"HEX", HEX},
      {"HEX2", HEX2},
      {"ARK_V1", ARK_V1},
      {"BEX_STD", BEX_STD},
      {"COR_M", COR_M},
      {"EVO_L", EVO_L},
      {"All", All},
  }};
};

}  // namespace tarvic_core
