/*
 * Builds the RK3399 board platform: a connected platform whose USB IMU slot is always given the
 * placeholder operations, whatever reader the drivers carry, and which holds a JSON table of the
 * board's LED and GPIO pins.
 */
#include "tarvic_core/hardware/zq_hardware_rk3399.hpp"

#include <utility>

namespace tarvic_core {

namespace {

// Each call builds a new object, so every HardwareRK3399 gets a table of its own. The number_ keys
// hold pin numbers and every value_ key is set to 1.
Json rk3399_pin_table() {
  Json table = Json::object();
  table["number_led_wan_pin"] = 32;
  table["number_led_lan_pin"] = 33;
  table["number_gpio1_a7_pin"] = 39;
  table["number_gpio1_b0_pin"] = 40;
  table["number_gpio1_b1_pin"] = 41;
  table["number_gpio4_c0_pin"] = 42;
  table["number_gpio4_c1_pin"] = 48;
  table["number_gpio4_c2_pin"] = 49;
  table["value_led_wan"] = 1;
  table["value_led_lan"] = 1;
  table["value_gpio1_a7_pin"] = 1;
  table["value_gpio1_b0_pin"] = 1;
  table["value_gpio1_b1_pin"] = 1;
  table["value_gpio4_c0_pin"] = 1;
  table["value_gpio4_c1_pin"] = 1;
  table["value_gpio4_c2_pin"] = 1;
  return table;
}

}  // namespace

// The board reads no USB IMU: it keeps the placeholders whatever reader was selected.
HardwareRK3399::HardwareRK3399(HardwareDrivers drivers)
    : HardwareConnect("HardwareRK3399", std::move(drivers), &HardwareConnect::usb_imu_placeholders),
      object_dictionary(rk3399_pin_table()) {}

}  // namespace tarvic_core
