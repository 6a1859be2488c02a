#pragma once
#include "tarvic_core/peripheral/zq_peripheral_joystick.hpp"

namespace tarvic_core {

// The process's gamepad front end, or nullptr when the configuration builds none. The
// first use of this or of peripheral_keyboard() builds both, the gamepad first.
PeripheralJoystick* peripheral_joystick();

}  // namespace tarvic_core
