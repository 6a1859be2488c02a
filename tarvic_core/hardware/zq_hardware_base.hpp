#pragma once
// HardwareBase: the root of the platform classes, and the platform object when devices
// are connected but the configured cpu is neither "X64" nor "RK3399".
//
// A platform object offers the nine platform hooks itself and every device operation
// through one interface per device family:
//
//   HardwareBase& hw = HardwareInterface::instance().platform();
//   hw.zq_mvk().zq_mvk_set_position_control({.ip = ip, .command_position = p});
//   hw.usb_imu().usb_imu_hipnuc_get_quat({.usb = path});
//
// Every platform has every family. An operation that a platform does not offer logs
// "<operation> not offered by <platform>" and answers FAIL (readers: FAIL with no values);
// nothing throws. HardwareBase itself offers the hooks and the generic USB IMU operations.
#include <memory>
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_drivers.hpp"

namespace tarvic_core {

class HardwareBase {
 public:
  HardwareBase();
  virtual ~HardwareBase();
  HardwareBase(const HardwareBase&) = delete;
  HardwareBase& operator=(const HardwareBase&) = delete;

  // The class name of the platform, as the "not offered" lines name it.
  virtual std::string_view platform_name() const { return "HardwareBase"; }

  // Platform hooks: SUCCESS and nothing else, on every platform.
  virtual FunctionResult clock_init();
  virtual FunctionResult adc_init();
  virtual FunctionResult gpio_init();
  virtual FunctionResult gpio_write_led(const GpioWriteLedArgs& args);
  virtual FunctionResult flash_init();
  virtual FunctionResult can_init();
  virtual FunctionResult ethernet_init();
  virtual FunctionResult spi_init();
  virtual FunctionResult uart_init();

  // Device families.
  ZqMvkOperations& zq_mvk() const { return *families_.zq_mvk; }
  ZqMvjOperations& zq_mvj() const { return *families_.zq_mvj; }
  EthernetSensorOperations& ethernet_sensor() const { return *families_.ethernet_sensor; }
  IoBoardOperations& ioboard() const { return *families_.ioboard; }
  YbZelkOperations& yb_zelk() const { return *families_.yb_zelk; }
  UsbImuOperations& usb_imu() const { return *families_.usb_imu; }

 protected:
  // For derived platforms: every member must be set.
  explicit HardwareBase(HardwareDrivers families);

 private:
  HardwareDrivers families_;
};

}  // namespace tarvic_core
