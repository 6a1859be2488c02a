/*
 * Builds the root platform object. The default constructor gives every device family a "not
 * offered" implementation named after HardwareBase, except the USB IMU family, which gets
 * UsbImuBase and its generic operations. Derived platforms pass their own families through the
 * protected constructor instead. The nine platform hooks do no work and answer SUCCESS.
 */
#include "tarvic_core/hardware/zq_hardware_base.hpp"

#include <utility>

namespace tarvic_core {

namespace {

constexpr std::string_view kBaseName = "HardwareBase";

HardwareDrivers base_families() {
  HardwareDrivers families;
  // Every family is named with kBaseName, so its "not offered" lines name HardwareBase.
  families.zq_mvk = std::make_unique<ZqMvkNotOffered>(kBaseName);
  families.zq_mvj = std::make_unique<ZqMvjNotOffered>(kBaseName);
  families.ethernet_sensor = std::make_unique<EthernetSensorNotOffered>(kBaseName);
  families.ioboard = std::make_unique<IoBoardNotOffered>(kBaseName);
  families.yb_zelk = std::make_unique<YbZelkNotOffered>(kBaseName);
  families.usb_imu = std::make_unique<UsbImuBase>(kBaseName);
  return families;
}

}  // namespace

// Delegating leaves the protected constructor as the only place that stores families; the
// accessors dereference them unchecked, so each member must be non-null.
HardwareBase::HardwareBase() : HardwareBase(base_families()) {}

// Moving hands ownership of every family's unique_ptr to this object for its whole lifetime.
HardwareBase::HardwareBase(HardwareDrivers families) : families_(std::move(families)) {}

HardwareBase::~HardwareBase() = default;

FunctionResult HardwareBase::clock_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::adc_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::gpio_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::gpio_write_led(const GpioWriteLedArgs&) { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::flash_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::can_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::ethernet_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::spi_init() { return FunctionResult::SUCCESS; }
FunctionResult HardwareBase::uart_init() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
