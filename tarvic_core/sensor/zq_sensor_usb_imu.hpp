#pragma once
// SensorUSBIMU: an inertial measurement unit on a USB serial link, read through the
// platform's generic USB IMU operations (which answer zeros on every platform), and the
// base of the HiPNUC and Taobotics sensors.
#include <array>
#include <string>

#include "tarvic_core/hardware/zq_hardware_usb_imu.hpp"
#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

// Options of SensorUSBIMU::comm; comm() uses these defaults.
struct SensorUSBIMUCommArgs {
  bool enable = true;
  int frequency = 100;  // readings per second
};

class SensorUSBIMU : public SensorBase {
 public:
  explicit SensorUSBIMU(std::string usb = "USB1");

  FunctionResult init() override;
  FunctionResult comm() override { return comm(SensorUSBIMUCommArgs{}); }
  // The generic platform operation takes the device key only: enable and frequency are
  // accepted for the robots' sake and not passed on.
  virtual FunctionResult comm(const SensorUSBIMUCommArgs& args);
  FunctionResult check() override;
  FunctionResult subscribe() override;
  // Runs _upload_request: FAIL when a reading brought no values (its field keeps its values).
  FunctionResult upload() override;

  const std::array<double, 4>& get_measured_quat() const { return measured_quat; }
  const std::array<double, 3>& get_measured_angle() const { return measured_angle; }
  const std::array<double, 3>& get_measured_acceleration() const { return measured_acceleration; }
  const std::array<double, 3>& get_measured_angular_velocity() const { return measured_angular_velocity; }
  const std::array<double, 3>& get_measured_magnetometer() const { return measured_magnetometer; }

  std::string usb;  // the device key passed to every platform operation
  std::array<double, 4> measured_quat{};  // x, y, z, w
  std::array<double, 3> measured_angle{};
  std::array<double, 3> measured_acceleration{};
  std::array<double, 3> measured_angular_velocity{};
  std::array<double, 3> measured_magnetometer{};

 protected:
  // The five generic readers, each independent of the others.
  virtual FunctionResult _upload_request();
  FunctionResult _upload_measured_quat();
  FunctionResult _upload_measured_angle();
  FunctionResult _upload_measured_acceleration();
  FunctionResult _upload_measured_angular_velocity();
  FunctionResult _upload_measured_magnetometer();

  // Copies a reading into its field when the platform answered with one.
  template <std::size_t N, class Answer>
  static FunctionResult take_reading(std::array<double, N>& field, const Answer& answer) {
    if (answer.result != FunctionResult::SUCCESS) return FunctionResult::FAIL;
    field = answer.values;
    return FunctionResult::SUCCESS;
  }
};

}  // namespace tarvic_core
