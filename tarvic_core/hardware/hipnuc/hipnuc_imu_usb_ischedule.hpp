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

FunctionResult init(std::string_view usb_imu);
// Frequencies 1, 2, 10, 50, 100, 200, 500 and 1000; enable false stops the reader.
FunctionResult comm(const CommArgs& args);
FunctionResult authorize(std::string_view usb_imu);
FunctionResult upload(std::string_view usb_imu);
std::array<double, 4> get_quat(std::string_view usb_imu);
std::array<double, 3> get_angle(std::string_view usb_imu);
std::array<double, 3> get_angular_velocity(std::string_view usb_imu);
std::array<double, 3> get_acceleration(std::string_view usb_imu);

// The self-test's periodic step on the readings of `usb_imu`.
using DataUpdate = hipnuc::HipnucDataUpdate;
DataUpdate schedule_data_update(std::string_view usb_imu = "/dev/ttyUSB0");

// The module's self-test program: starts "/dev/ttyUSB0" at 500 readings per second and runs
// the step every 0.01 s until the program is stopped.
int self_test_main();

}  // namespace tarvic_core::hipnuc_imu_usb_ischedule
