#pragma once
// SensorEthernetWSU: a WSU sensor board on the robot's Ethernet, by its IPv4 address: four
// key states, refreshed by upload.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class SensorEthernetWSU : public SensorBase {
 public:
  explicit SensorEthernetWSU(std::string ip = "192.168.102.111");

  FunctionResult init() override;
  FunctionResult comm() override { return SensorBase::comm(); }
  FunctionResult check() override { return SensorBase::check(); }
  FunctionResult subscribe() override { return SensorBase::subscribe(); }
  // FAIL when the board gave no key states (the last ones stay).
  FunctionResult upload() override;

  std::string ip;
  std::array<double, 4> measured_key_state{};

 private:
  FunctionResult _upload_request();
  FunctionResult _upload_measured_key_state();
};

}  // namespace tarvic_core
