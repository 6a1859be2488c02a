/*
 * Builds the device-free platform: HardwareDisconnect hands HardwareBase fixed families that
 * answer without any driver. The actuator, sensor and IO board families answer a bare SUCCESS, the
 * encoder readers answer zeros, and the USB IMU family uses placeholders. yb_zelk is not offered
 * under the HardwareDisconnect name. The group error read is the only actuator operation that
 * answers FAIL.
 */
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"

namespace tarvic_core {

namespace {

constexpr std::string_view kDisconnectName = "HardwareDisconnect";

HardwareDrivers device_free_families() {
  HardwareDrivers families;
  families.zq_mvk = std::make_unique<ZqMvkDeviceFree>();
  families.zq_mvj = std::make_unique<ZqMvjDeviceFree>();
  families.ethernet_sensor = std::make_unique<EthernetSensorDeviceFree>();
  families.ioboard = std::make_unique<IoBoardDeviceFree>();
  // Only these two families take a name, because only their lines name a platform.
  families.yb_zelk = std::make_unique<YbZelkNotOffered>(kDisconnectName);
  families.usb_imu = std::make_unique<UsbImuPlaceholders>(kDisconnectName);
  return families;
}

}  // namespace

HardwareDisconnect::HardwareDisconnect() : HardwareBase(device_free_families()) {}

// Unlike every other actuator operation here, this answers FAIL with no values.
ActuatorErrorGroupAnswer ZqMvkDeviceFree::zq_mvk_get_error_group(const HardwareIpsArgs&) {
  return hardware_fail_answer<ActuatorErrorGroupAnswer>();
}

ZqMvjMeasuredAnswer ZqMvjDeviceFree::zq_mvj_get_measured(const HardwareIpArgs&) {
  // The timeout is left empty, not 0, so no reply state is reported at all.
  return {.result = FunctionResult::SUCCESS, .has_values = true, .angle = 0.0, .radian = 0.0, .timeout = std::nullopt};
}

ZqMvjValueAnswer ZqMvjDeviceFree::zq_mvj_get_angle(const HardwareIpArgs&) {
  return {.result = FunctionResult::SUCCESS, .has_values = true, .value = 0.0};
}

ZqMvjValueAnswer ZqMvjDeviceFree::zq_mvj_get_radian(const HardwareIpArgs&) {
  return {.result = FunctionResult::SUCCESS, .has_values = true, .value = 0.0};
}

}  // namespace tarvic_core
