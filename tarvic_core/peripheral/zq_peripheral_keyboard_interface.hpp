#pragma once
#include "tarvic_core/peripheral/zq_peripheral_keyboard.hpp"

namespace tarvic_core {

// The process's keyboard front end, or nullptr when the configuration builds none. The
// first use of this or of peripheral_joystick() builds both, the gamepad first.
PeripheralKeyboard* peripheral_keyboard();

}  // namespace tarvic_core
