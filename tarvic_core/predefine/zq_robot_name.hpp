/*
 * Holds the robot name strings as constants and a table that lists each one with its identifier.
 */
#pragma once
#include <string_view>

#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// RobotName is the classifier of the robot.
// The configured robot name is compared with these by exact, case-sensitive equality.
struct RobotName {
  // Each value is spelled exactly like its identifier, so the table below pairs every name with
  // itself; "cor" or "COR " equals no constant.
  static constexpr std::string_view BASE = "BASE";
  static constexpr std::string_view QELTA = "QELTA";
  static constexpr std::string_view ARK = "ARK";
  static constexpr std::string_view ARK1 = "ARK1";
  static constexpr std::string_view ARK2 = "ARK2";
  static constexpr std::string_view ARK3 = "ARK3";
  static constexpr std::string_view BEX = "BEX";
  static constexpr std::string_view BEX1 = "BEX1";
  static constexpr std::string_view BEX2 = "BEX2";
  static constexpr std::string_view COR = "COR";
  // RobotType has a COR_MID code, but this struct has no COR_MID name and none of RobotType's
  // aliases, so the two tables do not correspond one to one.
  static constexpr std::string_view COR_MINI = "COR_MINI";
  static constexpr std::string_view COR_MAX = "COR_MAX";
  static constexpr std::string_view DYN = "DYN";
  static constexpr std::string_view DYN1 = "DYN1";
  static constexpr std::string_view EVO = "EVO";
  static constexpr std::string_view EVO_LITE = "EVO_LITE";
  static constexpr std::string_view FLX = "FLX";
  static constexpr std::string_view GRV = "GRV";
  static constexpr std::string_view HEX = "HEX";
  static constexpr std::string_view HEX2 = "HEX2";
  // ALL is compared like any other name; nothing in this struct makes it match other names. It is
  // the 21st constant, which the array size must count.
  static constexpr std::string_view ALL = "ALL";

  // Every constant with its name, in declaration order.
  static constexpr std::array<ConstantEntry<std::string_view>, 21> entries{{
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
      {"COR_MAX", COR_MAX},
      {"DYN", DYN},
      {"DYN1", DYN1},
      {"EVO", EVO},
      {"EVO_LITE", EVO_LITE},
      {"FLX", FLX},
      {"GRV", GRV},
      {"HEX", HEX},
      {"HEX2", HEX2},
      {"ALL", ALL},
  }};
};

}  // namespace tarvic_core
