/*
 * Builds the Taobotics sensor by giving the shared vendor USB IMU lifecycle a table of the
 * platform's Taobotics reader operations.
 */
#include "tarvic_core/sensor/zq_sensor_usb_imu_taobotics.hpp"

namespace tarvic_core {

namespace {

// Has static storage, so the reference the base keeps stays valid; entries follow the struct's
// field order.
constexpr SensorUSBIMUVendorOperations kTaoboticsOperations{
    &UsbImuOperations::usb_imu_taobotics_init,
    &UsbImuOperations::usb_imu_taobotics_comm,
    &UsbImuOperations::usb_imu_taobotics_upload,
    &UsbImuOperations::usb_imu_taobotics_get_quat,
    &UsbImuOperations::usb_imu_taobotics_get_angle,
    &UsbImuOperations::usb_imu_taobotics_get_angular_velocity,
    &UsbImuOperations::usb_imu_taobotics_get_acceleration,
};

}  // namespace

SensorUSBIMUTaobotics::SensorUSBIMUTaobotics(std::string usb)
    : SensorUSBIMUVendor(std::move(usb), kTaoboticsOperations) {}

}  // namespace tarvic_core
