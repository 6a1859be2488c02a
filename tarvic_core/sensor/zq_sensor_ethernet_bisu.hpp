#pragma once
// SensorEthernetBISU: a BISU sensor board on the robot's Ethernet, by its IPv4 address:
// orientation angles in degrees, acceleration, angular velocity, magnetic field and four
// key states, refreshed by upload in that order.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class SensorEthernetBISU : public SensorBase {
 public:
  explicit SensorEthernetBISU(std::string ip = "192.168.102.111");

  FunctionResult init() override;
  FunctionResult comm() override { return SensorBase::comm(); }
  FunctionResult check() override { return SensorBase::check(); }
  FunctionResult subscribe() override { return SensorBase::subscribe(); }
  // Refreshes every member; FAIL when any of them got no values (it keeps its last ones).
  FunctionResult upload() override;

  std::string ip;
  std::array<double, 3> measured_angle_degree{};
  std::array<double, 3> measured_acceleration{};
  std::array<double, 3> measured_angular_velocity{};
  std::array<double, 3> measured_magnetometer{};
  std::array<double, 4> measured_key_state{};

 private:
  FunctionResult _upload_request();
  FunctionResult _upload_measured_angle_degree();
  FunctionResult _upload_measured_acceleration();
  FunctionResult _upload_measured_angular_velocity();
  FunctionResult _upload_measured_magnetometer();
  FunctionResult _upload_measured_key_state();
};

}  // namespace tarvic_core
