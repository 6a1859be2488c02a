#pragma once
// The device-family implementations that the driver selection hands to a connected
// platform. A family left empty keeps the platform's own answer for it: the operations
// that need no driver answer as specified, the others log "<operation> not offered by
// <platform>" and fail. Drivers plug in here; the platform classes stay untouched.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_ethernet_ioboard.hpp"
#include "tarvic_core/hardware/zq_hardware_ethernet_sensor.hpp"
#include "tarvic_core/hardware/zq_hardware_usb_imu.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvj.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk.hpp"

namespace tarvic_core {

struct HardwareDrivers {
  std::unique_ptr<ZqMvkOperations> zq_mvk;
  std::unique_ptr<ZqMvjOperations> zq_mvj;
  std::unique_ptr<EthernetSensorOperations> ethernet_sensor;
  std::unique_ptr<IoBoardOperations> ioboard;
  std::unique_ptr<YbZelkOperations> yb_zelk;
  // The HiPNUC and Taobotics readers; only the x64 platform takes them.
  std::unique_ptr<UsbImuOperations> usb_imu;
};

}  // namespace tarvic_core
