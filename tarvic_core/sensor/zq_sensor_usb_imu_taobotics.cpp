#include "tarvic_core/sensor/zq_sensor_usb_imu_taobotics.hpp"

namespace tarvic_core {

namespace {

constexpr double kPi = 3.141592653589793;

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

std::array<double, 3> SensorUSBIMUTaobotics::convert_angular_velocity(const std::array<double, 3>& reading) const {
  std::array<double, 3> degrees{};
  for (std::size_t i = 0; i < reading.size(); ++i) degrees[i] = (reading[i] / kPi) * 180.0;
  return degrees;
}

}  // namespace tarvic_core
