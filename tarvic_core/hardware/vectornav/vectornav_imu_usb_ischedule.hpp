#pragma once
// The VectorNav USB IMU reader that robot applications use directly: per device a reader
// child owns the serial port (115200 bit/s) and sends the newest `$VNYMR` record over loopback
// UDP every period to a receive thread here; the getters read the newest record at once.
// `comm` with enable false, and the end of the program, stop the device's child and thread.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/imu_reader/imu_reader_driver.hpp"

namespace tarvic_core::vectornav_imu_usb_ischedule {

using CommArgs = imu_reader::LoopbackCommArgs;

const imu_reader::LoopbackDriverForm& form();
imu_reader::LoopbackImuDriver& driver();

// init, comm (frequencies 1, 2, 10, 50, 100, 200, 500 and 1000, checked for enable false too;
// the reader child reads every 1 / frequency seconds; enable false stops the device's reader),
// upload and the getters.
TARVIC_LOOPBACK_READER_OPERATIONS()

// The self-test's periodic step on one snapshot of the record of `usb_imu`.
using DataUpdate = imu_reader::ImuDataUpdate;
DataUpdate schedule_data_update(std::string_view usb_imu = "/dev/ttyUSB0");

// The module's self-test program: starts "/dev/ttyUSB0" at 500 readings per second, counting
// the records received, and runs the step every 0.01 s until the program is stopped.
int self_test_main();

// The reader child (role "imu-reader:vectornav_imu_usb_ischedule"): arguments as every
// loopback reader child gets them. Returns the process's exit status.
int reader_child_main(const std::vector<std::string>& arguments);

}  // namespace tarvic_core::vectornav_imu_usb_ischedule
