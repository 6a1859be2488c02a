/*
 * Lists the communication links an actuator can use, numbered 1 to 13 with no zero member, and
 * registers each with its name in EnumTable. Because there is no zero member, enum_from_value(0)
 * gives nullopt for this type.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class ActuatorCommType : int {
  CAN = 1,
  ETHERNET = 2,
  ETHERCAT = 3,
  RS485 = 4,
  RS232 = 5,
  USB = 6,
  SPI = 7,
  I2C = 8,
  MODBUS = 9,
  PROFINET = 10,
  POWERLINK = 11,
  IO_LINK = 12,
  OTHER = 13,
};

template <>
struct EnumTable<ActuatorCommType> {
  // The size 13 must match the member count, and each member appears once in declaration order.
  static constexpr std::array<EnumEntry<ActuatorCommType>, 13> entries{{
      {ActuatorCommType::CAN, "CAN"},
      {ActuatorCommType::ETHERNET, "ETHERNET"},
      {ActuatorCommType::ETHERCAT, "ETHERCAT"},
      {ActuatorCommType::RS485, "RS485"},
      {ActuatorCommType::RS232, "RS232"},
      {ActuatorCommType::USB, "USB"},
      {ActuatorCommType::SPI, "SPI"},
      {ActuatorCommType::I2C, "I2C"},
      {ActuatorCommType::MODBUS, "MODBUS"},
      {ActuatorCommType::PROFINET, "PROFINET"},
      {ActuatorCommType::POWERLINK, "POWERLINK"},
      {ActuatorCommType::IO_LINK, "IO_LINK"},
      {ActuatorCommType::OTHER, "OTHER"},
  }};
};

}  // namespace tarvic_core
