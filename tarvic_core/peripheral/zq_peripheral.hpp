#pragma once
// The peripheral front ends that the configuration's "peripheral" section asks for.
#include <memory>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/peripheral/zq_peripheral_joystick_interface.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard_interface.hpp"

namespace tarvic_core {

struct PeripheralInstances {
  std::unique_ptr<PeripheralJoystick> joystick;
  std::unique_ptr<PeripheralKeyboard> keyboard;
};

// Builds the front ends from a whole parameters document (its "peripheral" section),
// the gamepad first, and logs the outcome of each: "Peripheral joystick connected: ..."
// or "Peripheral joystick type error: <value>", likewise for the keyboard.
PeripheralInstances build_peripheral_instances(const Json& parameters,
                                               const InputReaderFactory& reader_factory = default_input_reader_factory());

// The process-wide pair, built from gl_config() on first use.
PeripheralInstances& peripheral_instances();

}  // namespace tarvic_core
