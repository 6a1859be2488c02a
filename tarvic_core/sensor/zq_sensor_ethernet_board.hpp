#pragma once
// What the Ethernet sensor boards share.
//
// SensorEthernetBoard: a board on the robot's Ethernet, by its IPv4 address (also the
// sensor's id). It needs nothing at start-up; upload refreshes the board's measured
// members, one platform operation each, asked with the board's address.
//
// SensorEthernetMotionBoard: a board that reports orientation angles in degrees,
// acceleration, angular velocity and magnetic field (the BISU and Ethernet IMU boards),
// refreshed in that order through the board's own four platform operations.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class EthernetSensorOperations;
struct HardwareIpArgs;

class SensorEthernetBoard : public SensorBase {
 public:
  FunctionResult init() override;
  FunctionResult comm() override { return SensorBase::comm(); }
  FunctionResult check() override { return SensorBase::check(); }
  FunctionResult subscribe() override { return SensorBase::subscribe(); }
  // Refreshes every member; FAIL when any of them got no values (it keeps its last ones).
  FunctionResult upload() override;

  std::string ip;

 protected:
  explicit SensorEthernetBoard(std::string ip);
  // Runs every refresh of the board in its order, each to the end.
  virtual FunctionResult _upload_request() = 0;
};

class SensorEthernetMotionBoard : public SensorEthernetBoard {
 public:
  std::array<double, 3> measured_angle_degree{};
  std::array<double, 3> measured_acceleration{};
  std::array<double, 3> measured_angular_velocity{};
  std::array<double, 3> measured_magnetometer{};

 protected:
  using Operation = FunctionResult (EthernetSensorOperations::*)(const HardwareIpArgs&);
  // The board's platform operations, one per member above.
  struct Operations {
    Operation angle_degree;
    Operation acceleration;
    Operation angular_velocity;
    Operation magnetometer;
  };

  SensorEthernetMotionBoard(std::string ip, const Operations& operations);
  FunctionResult _upload_request() override;

 private:
  FunctionResult _upload_measured_angle_degree();
  FunctionResult _upload_measured_acceleration();
  FunctionResult _upload_measured_angular_velocity();
  FunctionResult _upload_measured_magnetometer();

  Operations operations_;
};

}  // namespace tarvic_core
