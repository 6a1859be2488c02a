#pragma once
// The HiPNUC USB IMU driver that the platform binds: per device a reader child owns the
// serial port, asks the IMU for its solution packet every period, and sends the newest
// readings over loopback UDP to a receive thread here; the getters read the newest record.
#include <array>
#include <string_view>

#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"

namespace tarvic_core::hipnuc_imu_usb_ischedule {

using CommArgs = hipnuc::HipnucCommArgs;

const hipnuc::HipnucDriverForm& form();
hipnuc::HipnucDriver& driver();

// init, comm (frequencies 1, 2, 10, 50, 100, 200, 500 and 1000; enable false stops the reader),
// authorize, upload and the getters.
TARVIC_LOOPBACK_READER_OPERATIONS()

// The self-test's periodic step on the readings of `usb_imu`.
using DataUpdate = hipnuc::HipnucDataUpdate;
DataUpdate schedule_data_update(std::string_view usb_imu = "/dev/ttyUSB0");

// The module's self-test program: starts "/dev/ttyUSB0" at 500 readings per second and runs
// the step every 0.01 s until the program is stopped.
int self_test_main();

}  // namespace tarvic_core::hipnuc_imu_usb_ischedule
