#pragma once
// What the older-line actuator drivers (protocols v1 and v2, single and group) share: the
// platform's older-line operations and the text of an error report.
#include <string>

#include "tarvic_core/actuator/zq_actuator_motor.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

// Looked up at every call: the platform may be replaced (device-free, tests).
inline YbZelkOperations& yb_zelk_platform() { return HardwareInterface::instance().platform().yb_zelk(); }

// The error report as the drivers print it: ['ERROR_NONE', ...] before the first read,
// (axis, motor, encoder) after; an empty entry prints None.
std::string yb_zelk_error_value_text(const ActuatorErrorValue& value);

}  // namespace tarvic_core
