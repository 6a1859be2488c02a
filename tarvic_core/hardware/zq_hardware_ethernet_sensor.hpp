#pragma once
// The operations of the Ethernet sensor boards: WSU key states, ASU ADC values, and the
// readers of the Ethernet IMU and BISU boards. A sensor-board driver implements
// EthernetSensorOperations and is handed to the connected platforms by the driver selection.
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(X)                        \
  X(EthernetSensorAnswer, ethernet_wsu_get_key_state, HardwareIpArgs)        \
  X(EthernetSensorAnswer, ethernet_asu_get_adc_value, HardwareIpArgs)        \
  X(FunctionResult, ethernet_imu_get_angle_degree, HardwareIpArgs)           \
  X(FunctionResult, ethernet_imu_get_acceleration, HardwareIpArgs)           \
  X(FunctionResult, ethernet_imu_get_angular_velocity, HardwareIpArgs)       \
  X(FunctionResult, ethernet_imu_get_magnetometer, HardwareIpArgs)           \
  X(FunctionResult, ethernet_bisu_get_key_state, HardwareIpArgs)             \
  X(FunctionResult, ethernet_bisu_get_angle_degree, HardwareIpArgs)          \
  X(FunctionResult, ethernet_bisu_get_acceleration, HardwareIpArgs)          \
  X(FunctionResult, ethernet_bisu_get_angular_velocity, HardwareIpArgs)      \
  X(FunctionResult, ethernet_bisu_get_magnetometer, HardwareIpArgs)

namespace tarvic_core {

class EthernetSensorOperations {
 public:
  virtual ~EthernetSensorOperations() = default;
  TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

class EthernetSensorNotOffered : public EthernetSensorOperations {
 public:
  explicit EthernetSensorNotOffered(std::string_view platform_name) : platform_name_(platform_name) {}
  // The platform named in the not-offered lines; a connected platform names itself when it
  // takes a driver's operations built before it (a name that outlives the platform).
  std::string_view platform_name() const { return platform_name_; }
  void set_platform_name(std::string_view platform_name) { platform_name_ = platform_name; }
  TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 private:
  std::string_view platform_name_;
};

}  // namespace tarvic_core
