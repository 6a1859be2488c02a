#pragma once
// HardwareConnect: the operation set of the connected platforms (x64 and RK3399), over
// the drivers that the driver selection hands it. Without a driver for a family, the
// operations that need none answer as specified (the Ethernet IMU and BISU readers, the
// IO board's init and its get_xxx/set_xxx, the USB IMU placeholders) and the others
// are not offered.
#include "tarvic_core/hardware/zq_hardware_base.hpp"

namespace tarvic_core {

class HardwareConnect : public HardwareBase {
 public:
  // Makes a platform's USB IMU family from the reader driver that was selected (or null).
  using UsbImuFamily = std::unique_ptr<UsbImuOperations> (*)(std::string_view platform_name,
                                                             std::unique_ptr<UsbImuOperations> driver);

  explicit HardwareConnect(HardwareDrivers drivers = {});
  std::string_view platform_name() const override { return "HardwareConnect"; }

 protected:
  // The placeholders, whatever reader was selected.
  static std::unique_ptr<UsbImuOperations> usb_imu_placeholders(std::string_view platform_name,
                                                                std::unique_ptr<UsbImuOperations> driver);

  HardwareConnect(std::string_view platform_name, HardwareDrivers drivers, UsbImuFamily usb_imu_family);
};

// The Ethernet sensor operations of a connected platform without a sensor-board driver:
// the IMU and BISU readers answer SUCCESS (they need no driver), WSU and ASU are not offered.
class EthernetSensorConnected : public EthernetSensorNotOffered {
 public:
  using EthernetSensorNotOffered::EthernetSensorNotOffered;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_imu_get_angle_degree, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_imu_get_acceleration, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_imu_get_angular_velocity, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_imu_get_magnetometer, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_bisu_get_key_state, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_bisu_get_angle_degree, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_bisu_get_acceleration, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_bisu_get_angular_velocity, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_bisu_get_magnetometer, HardwareIpArgs)
};

// The IO board operations of a connected platform without an IO-board driver: init logs
// "IOBOARD init: <ip>..." and succeeds, get_xxx/set_xxx succeed, info and LED are not offered.
class IoBoardConnected : public IoBoardNotOffered {
 public:
  using IoBoardNotOffered::IoBoardNotOffered;
  FunctionResult ethernet_ioboard_zq_ioboard_typea_init(const HardwareIpArgs& args) override;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_ioboard_zq_ioboard_typea_set_xxx, HardwareIpArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, ethernet_ioboard_zq_ioboard_typea_get_xxx, HardwareIpArgs)
};

}  // namespace tarvic_core
