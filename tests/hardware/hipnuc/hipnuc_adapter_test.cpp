// The x64 platform reaches the scheduled HiPNUC driver through the driver selection.
#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

// The platform is built from the drivers chosen for the "tarvic-core" layer; its HiPNUC calls go
// to the process-wide hipnuc_imu_usb_ischedule::driver(), which the test reads directly.
TEST(HipnucAdapterTest, TheX64PlatformForwardsToTheScheduledDriver) {
  HardwareX64 platform(hardware_select_drivers(Json::object({{"hardware_layer", "tarvic-core"}})));
  UsbImuOperations& imu = platform.usb_imu();
  {
    CapturedLog log;
    EXPECT_EQ(imu.usb_imu_hipnuc_init({.usb = "/dev/ttyUSB_adapter"}), FunctionResult::SUCCESS);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB_IMU init: /dev/ttyUSB_adapter..."}));
  }
  // One init registered exactly one device in that shared driver.
  EXPECT_EQ(hipnuc_imu_usb_ischedule::driver().size(), 1u);
  // Unregistered devices, and registered ones never started by comm, answer with all-zero values.
  EXPECT_EQ(imu.usb_imu_hipnuc_get_quat({.usb = "/dev/never"}).values, (std::array<double, 4>{}));
  EXPECT_EQ(imu.usb_imu_hipnuc_get_angle({.usb = "/dev/ttyUSB_adapter"}).values, (std::array<double, 3>{}));
  EXPECT_EQ(imu.usb_imu_hipnuc_upload({.usb = "/dev/never"}), FunctionResult::SUCCESS);
  EXPECT_EQ(imu.usb_imu_hipnuc_check({.usb = "/dev/never"}), FunctionResult::SUCCESS);
  {
    CapturedLog log;
    // A refused frequency fails before anything starts; the log is scoped to this call only.
    EXPECT_EQ(imu.usb_imu_hipnuc_comm({.usb = "/dev/ttyUSB_adapter", .frequency = 3}), FunctionResult::FAIL);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB IMU Hipnuc /dev/ttyUSB_adapter frequency error: 3"}));
  }
  // Stopping a device sets its kill flag in the shared driver.
  EXPECT_EQ(imu.usb_imu_hipnuc_comm({.usb = "/dev/ttyUSB_adapter", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(hipnuc_imu_usb_ischedule::driver().kill_flag("/dev/ttyUSB_adapter"), FlagState::SET);
  // The Taobotics quaternion stays the platform's own answer.
  EXPECT_EQ(imu.usb_imu_taobotics_get_quat({.usb = "/dev/never"}).result, FunctionResult::SUCCESS);
}

}  // namespace
}  // namespace tarvic_core
