#pragma once
// The gamepad as the task manager sees it: named controls, each a ValueWithHistory that
// upload() moves once per control cycle from one snapshot of the gamepad reader.
#include <memory>
#include <optional>
#include <string>

#include "tarvic_core/peripheral/zq_peripheral_gamepad_controller.hpp"
#include "tarvic_core/peripheral/zq_peripheral_joystick_type.hpp"
#include "tarvic_core/peripheral/zq_peripheral_value_with_history.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class PeripheralJoystick {
 public:
  // With a type, a gamepad reader is built and started at once; without one there is no
  // reader until enable(). `reader_factory` supplies the input-event reader of every
  // reader thread this front end builds (tests give a scripted one).
  explicit PeripheralJoystick(std::optional<PeripheralJoystickType> joystick_type = std::nullopt,
                              InputReaderFactory reader_factory = default_input_reader_factory());
  // Asks the reader to stop; its thread ends as soon as its pending read returns.
  ~PeripheralJoystick();
  PeripheralJoystick(const PeripheralJoystick&) = delete;
  PeripheralJoystick& operator=(const PeripheralJoystick&) = delete;

  // Enable the peripheral: builds and starts a new reader unless one is running.
  void enable();
  // Disable the peripheral: asks a running reader to stop and keeps it.
  void disable();
  // Upload the joystick status to the peripheral: one snapshot, every control once.
  // Without a reader nothing changes.
  FunctionResult upload();
  // The mapping step of upload() on a given snapshot; keys it lacks give the empty value.
  void apply_snapshot(const PeripheralSnapshot& result);

  // "PeripheralJoystick(type=XBOX) at 0x..." for log lines.
  std::string text() const;

  std::optional<PeripheralJoystickType> type;
  std::unique_ptr<GamePadController> gamepad_controller;

  ValueWithHistory hat_left_right{0};  // -1 left, 1 right, 0 neither
  ValueWithHistory hat_up_down{0};     // 1 up, -1 down, 0 neither
  ValueWithHistory button_cross{0};
  ValueWithHistory button_circle{0};
  ValueWithHistory button_square{0};
  ValueWithHistory button_triangle{0};
  ValueWithHistory button_l1{0};
  ValueWithHistory button_l2{0};  // 1 while the left trigger reads above 15
  ValueWithHistory button_r1{0};
  ValueWithHistory button_r2{0};  // 1 while the right trigger reads above 15
  ValueWithHistory button_share{0};
  ValueWithHistory button_option{0};
  ValueWithHistory button_logo{0};
  ValueWithHistory button_axis_left{0};
  ValueWithHistory button_axis_right{0};
  ValueWithHistory axis_left{StickPosition{}};
  ValueWithHistory axis_right{StickPosition{}};
  ValueWithHistory axis_l2{0};  // never updated
  ValueWithHistory axis_r2{0};  // never updated

 private:
  void start_new_reader();

  InputReaderFactory reader_factory_;
};

}  // namespace tarvic_core
