#pragma once
// HardwareRK3399: the connected platform of an RK3399 board. Its USB IMU operations are
// the placeholders (success and zeros, no reader); it carries the board's pin table.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_connect.hpp"

namespace tarvic_core {

class HardwareRK3399 : public HardwareConnect {
 public:
  explicit HardwareRK3399(HardwareDrivers drivers = {});
  std::string_view platform_name() const override { return "HardwareRK3399"; }

  // LED and GPIO pin numbers and values of the board, in table order. Each object owns
  // its own copy.
  Json object_dictionary;
};

}  // namespace tarvic_core
