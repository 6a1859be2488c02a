/*
 * Wraps the free functions of the scheduled HiPNUC USB IMU reader in a HipnucImuDriver, so the
 * driver catalog can hand a factory for it to the USB IMU adapter. Each override passes its device
 * path on unchanged and returns the reader's answer as it is.
 */
#include "tarvic_core/hardware/zq_hardware_hipnuc_binding.hpp"

#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"

namespace tarvic_core {
namespace {

namespace reader = hipnuc_imu_usb_ischedule;

class HipnucScheduledDriver final : public HipnucImuDriver {
 public:
  FunctionResult init(std::string_view usb_imu) override { return reader::init(usb_imu); }
  FunctionResult comm(std::string_view usb_imu, const UsbImuReaderCommArgs& args) override {
    // The reader's comm takes a single argument struct with the frequency as a double, so the
    // default of 100 arrives as 100.0.
    return reader::comm(
        {.usb_imu = usb_imu, .enable = args.enable, .frequency = static_cast<double>(args.frequency)});
  }
  FunctionResult upload(std::string_view usb_imu) override { return reader::upload(usb_imu); }
  std::array<double, 4> get_quat(std::string_view usb_imu) override { return reader::get_quat(usb_imu); }
  std::array<double, 3> get_angle(std::string_view usb_imu) override { return reader::get_angle(usb_imu); }
  std::array<double, 3> get_acceleration(std::string_view usb_imu) override {
    return reader::get_acceleration(usb_imu);
  }
  std::array<double, 3> get_angular_velocity(std::string_view usb_imu) override {
    return reader::get_angular_velocity(usb_imu);
  }
};

}  // namespace

// Each call makes a new driver, but the class has no fields, so every instance reaches the same
// reader functions.
std::shared_ptr<HipnucImuDriver> hipnuc_imu_usb_ischedule_driver() { return std::make_shared<HipnucScheduledDriver>(); }

}  // namespace tarvic_core
