#pragma once
// The USB IMU families' drivers: the scheduled HiPNUC and Taobotics reader modules, bound into
// the platform's USB IMU adapter through the driver catalog.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_family_drivers.hpp"

namespace tarvic_core {

std::shared_ptr<HipnucImuDriver> hipnuc_imu_usb_ischedule_driver();
std::shared_ptr<TaoboticsImuDriver> taobotics_imu_usb_ischedule_driver();

}  // namespace tarvic_core
