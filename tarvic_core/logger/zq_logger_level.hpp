/*
 * Defines the ordered logger severities and their text names.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Filters compare these numbers, NONE lowest and CRITICAL highest, so the order matters.
enum class LoggerLevel : int {
  NONE = 0,
  TRACE = 1,
  DEBUG = 2,
  INFO = 3,
  SUCCESS = 4,
  WARNING = 5,
  ERROR = 6,
  CRITICAL = 7,
};

// Gives each of the eight levels its text name.
template <>
struct EnumTable<LoggerLevel> {
  static constexpr std::array<EnumEntry<LoggerLevel>, 8> entries{{
      {LoggerLevel::NONE, "NONE"},
      {LoggerLevel::TRACE, "TRACE"},
      {LoggerLevel::DEBUG, "DEBUG"},
      {LoggerLevel::INFO, "INFO"},
      {LoggerLevel::SUCCESS, "SUCCESS"},
      {LoggerLevel::WARNING, "WARNING"},
      {LoggerLevel::ERROR, "ERROR"},
      {LoggerLevel::CRITICAL, "CRITICAL"},
  }};
};

}  // namespace tarvic_core
