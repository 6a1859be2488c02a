#pragma once
// SensorEthernetIMU: an IMU board on the robot's Ethernet, by its IPv4 address: orientation
// angles in degrees, acceleration, angular velocity and magnetic field, refreshed by upload
// in that order.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class SensorEthernetIMU : public SensorBase {
 public:
  explicit SensorEthernetIMU(std::string ip = "192.168.102.111");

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

 private:
  FunctionResult _upload_request();
  FunctionResult _upload_measured_angle_degree();
  FunctionResult _upload_measured_acceleration();
  FunctionResult _upload_measured_angular_velocity();
  FunctionResult _upload_measured_magnetometer();
};

}  // namespace tarvic_core
