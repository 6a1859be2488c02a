/*
 * Wraps the one loopback driver that the scheduled HiPNUC and Taobotics reader modules share in
 * each family's driver interface, and hands each wrapper out as a shared_ptr.
 * LoopbackReaderBinding forwards the common calls unchanged. Only the HiPNUC binding adds a
 * quaternion read.
 */
#include "tarvic_core/hardware/zq_hardware_usb_imu_bindings.hpp"

#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"

namespace tarvic_core {
namespace {

// A family's driver interface over a loopback reader module's driver: both makes' modules
// answer through one `LoopbackImuDriver`, so one forwarding serves them.
template <class Family>
class LoopbackReaderBinding : public Family {
 public:
  explicit LoopbackReaderBinding(imu_reader::LoopbackImuDriver& reader) : reader_(reader) {}
  FunctionResult init(std::string_view usb_imu) override { return reader_.init(usb_imu); }
  FunctionResult comm(std::string_view usb_imu, const UsbImuReaderCommArgs& args) override {
    // The reader's comm request takes the frequency as a double, so the family's value is
    // converted here. The path and the enable flag pass through unchanged.
    return reader_.comm({.usb_imu = usb_imu, .enable = args.enable, .frequency = static_cast<double>(args.frequency)});
  }
  FunctionResult upload(std::string_view usb_imu) override { return reader_.upload(usb_imu); }
  std::array<double, 3> get_angle(std::string_view usb_imu) override { return reader_.get_angle(usb_imu); }
  std::array<double, 3> get_acceleration(std::string_view usb_imu) override {
    return reader_.get_acceleration(usb_imu);
  }
  std::array<double, 3> get_angular_velocity(std::string_view usb_imu) override {
    return reader_.get_angular_velocity(usb_imu);
  }

 protected:
  // This is a reference, so the binding does not own the module's driver, and that driver must
  // outlive it. The factories below bind whatever each module's driver() returns.
  imu_reader::LoopbackImuDriver& reader_;
};

class HipnucScheduledDriver final : public LoopbackReaderBinding<HipnucImuDriver> {
 public:
  using LoopbackReaderBinding::LoopbackReaderBinding;
  std::array<double, 4> get_quat(std::string_view usb_imu) override { return reader_.get_quat(usb_imu); }
};

}  // namespace

std::shared_ptr<HipnucImuDriver> hipnuc_imu_usb_ischedule_driver() {
  return std::make_shared<HipnucScheduledDriver>(hipnuc_imu_usb_ischedule::driver());
}

std::shared_ptr<TaoboticsImuDriver> taobotics_imu_usb_ischedule_driver() {
  return std::make_shared<LoopbackReaderBinding<TaoboticsImuDriver>>(taobotics_imu_usb_ischedule::driver());
}

}  // namespace tarvic_core
