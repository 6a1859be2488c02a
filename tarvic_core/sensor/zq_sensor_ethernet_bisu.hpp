#pragma once
// SensorEthernetBISU: a BISU sensor board on the robot's Ethernet, by its IPv4 address:
// orientation angles in degrees, acceleration, angular velocity, magnetic field and four
// key states, refreshed by upload in that order.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_ethernet_board.hpp"

namespace tarvic_core {

class SensorEthernetBISU : public SensorEthernetMotionBoard {
 public:
  explicit SensorEthernetBISU(std::string ip = "192.168.102.111");

  std::array<double, 4> measured_key_state{};

 private:
  FunctionResult _upload_request() override;
  FunctionResult _upload_measured_key_state();
};

}  // namespace tarvic_core
