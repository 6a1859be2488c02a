#pragma once
// The access check that every USB IMU reader makes before it starts: the device must be a
// listed serial port whose path contains "USB", readable and writable by the running user.
// It changes no permission and runs no command; access to the node is an installation matter.
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::imu_reader {

// SUCCESS, or FAIL with the reason logged at error level: "USB not found: <path>" and
// "Please check the connection of the USB device!", or "USB authority setup failed: <why>".
FunctionResult imu_reader_authorize(std::string_view usb_imu);

// The listed serial ports whose path contains "USB", in listing order, and their list text
// (['/dev/ttyUSB0', ...]).
std::vector<std::string> usb_serial_ports();
std::string usb_serial_ports_text(const std::vector<std::string>& ports);

}  // namespace tarvic_core::imu_reader
