/*
 * Builds the connected platforms from what the driver selection hands over, where any family may
 * still be null. connected_families fills the gaps before HardwareBase takes ownership. Missing
 * actuator, encoder and yb_zelk families become "not offered". Missing sensor and IO board
 * families become the connected placeholders. The USB IMU family is always rebuilt by the
 * platform's usb_imu_family function from whichever reader arrived.
 */
#include "tarvic_core/hardware/zq_hardware_connect.hpp"

#include <utility>

namespace tarvic_core {

namespace {

// Fills every family the driver selection left empty with the platform's own answers.
HardwareDrivers connected_families(std::string_view platform_name, HardwareDrivers drivers,
                                   HardwareConnect::UsbImuFamily usb_imu_family) {
  if (!drivers.zq_mvk) drivers.zq_mvk = std::make_unique<ZqMvkNotOffered>(platform_name);
  if (!drivers.zq_mvj) drivers.zq_mvj = std::make_unique<ZqMvjNotOffered>(platform_name);
  if (!drivers.ethernet_sensor) drivers.ethernet_sensor = std::make_unique<EthernetSensorConnected>(platform_name);
  if (!drivers.ioboard) drivers.ioboard = std::make_unique<IoBoardConnected>(platform_name);
  // The board adapters keep this platform's answers for what their driver lacks: their
  // lines name the platform that runs.
  if (auto* sensor = dynamic_cast<EthernetSensorNotOffered*>(drivers.ethernet_sensor.get())) {
    sensor->set_platform_name(platform_name);
  }
  // Adapters from the driver catalog are built with "(no platform)". They derive from the
  // NotOffered classes, so the casts find them and rename them; a family of any other type is left
  // untouched.
  if (auto* board = dynamic_cast<IoBoardNotOffered*>(drivers.ioboard.get())) board->set_platform_name(platform_name);
  if (!drivers.yb_zelk) drivers.yb_zelk = std::make_unique<YbZelkNotOffered>(platform_name);
  // This runs even when a reader was selected, because the platform function decides what to keep.
  // With HardwareConnect's default, the reader is dropped.
  drivers.usb_imu = usb_imu_family(platform_name, std::move(drivers.usb_imu));
  return drivers;
}

}  // namespace

// The plain connected platform names itself "HardwareConnect" and always uses the placeholders.
HardwareConnect::HardwareConnect(HardwareDrivers drivers)
    : HardwareConnect("HardwareConnect", std::move(drivers), &HardwareConnect::usb_imu_placeholders) {}

HardwareConnect::HardwareConnect(std::string_view platform_name, HardwareDrivers drivers,
                                 UsbImuFamily usb_imu_family)
    : HardwareBase(connected_families(platform_name, std::move(drivers), usb_imu_family)) {}

// The unnamed reader parameter is destroyed when this returns, so any selected reader goes unused.
std::unique_ptr<UsbImuOperations> HardwareConnect::usb_imu_placeholders(std::string_view platform_name,
                                                                        std::unique_ptr<UsbImuOperations>) {
  return std::make_unique<UsbImuPlaceholders>(platform_name);
}

FunctionResult IoBoardConnected::ethernet_ioboard_zq_ioboard_typea_init(const HardwareIpArgs& args) {
  // Logs before answering, so the line appears on every call, even without a board.
  hardware_logger().print_info(fmt::format("IOBOARD init: {}...", args.ip));
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
