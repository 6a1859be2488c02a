#pragma once
// SensorEthernetIMU: an IMU board on the robot's Ethernet, by its IPv4 address: orientation
// angles in degrees, acceleration, angular velocity and magnetic field, refreshed by upload
// in that order.
#include <string>

#include "tarvic_core/sensor/zq_sensor_ethernet_board.hpp"

namespace tarvic_core {

class SensorEthernetIMU : public SensorEthernetMotionBoard {
 public:
  explicit SensorEthernetIMU(std::string ip = "192.168.102.111");
};

}  // namespace tarvic_core
