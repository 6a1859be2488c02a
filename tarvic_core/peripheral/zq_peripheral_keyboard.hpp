#pragma once
// The keyboard as the task manager sees it: 21 key fields, each a ValueWithHistory that
// upload() moves once per control cycle from one snapshot of the keyboard reader.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/peripheral/zq_peripheral_keyboard_controller.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard_type.hpp"
#include "tarvic_core/peripheral/zq_peripheral_value_with_history.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class PeripheralKeyboard {
 public:
  // With a type, a keyboard reader is built and started at once; without one there is no
  // reader until enable(). `reader_factory` supplies the input-event reader of every
  // reader thread this front end builds (tests give a scripted one).
  explicit PeripheralKeyboard(std::optional<PeripheralKeyboardType> keyboard_type = std::nullopt,
                              InputReaderFactory reader_factory = default_input_reader_factory());
  // Asks the reader to stop; its thread ends as soon as its pending read returns.
  virtual ~PeripheralKeyboard();
  PeripheralKeyboard(const PeripheralKeyboard&) = delete;
  PeripheralKeyboard& operator=(const PeripheralKeyboard&) = delete;

  // Enable the peripheral: builds and starts a new reader unless one is running.
  void enable();
  // Disable the peripheral: asks a running reader to stop and keeps it.
  void disable();
  // Upload the keyboard status to the peripheral: one snapshot, every key field once.
  // Without a reader nothing changes. Always SUCCESS.
  virtual FunctionResult upload();
  // The mapping step of upload() on a given snapshot; keys it lacks give the empty value.
  void apply_snapshot(const PeripheralSnapshot& result);

  // "PeripheralKeyboard(type=NORMAL) at 0x..." for log lines.
  std::string text() const;

  std::optional<PeripheralKeyboardType> type;
  std::unique_ptr<KeyboardController> keyboard_controller;

  ValueWithHistory key_up{0};
  ValueWithHistory key_down{0};
  ValueWithHistory key_left{0};
  ValueWithHistory key_right{0};
  ValueWithHistory key_return{0};  // the Enter key
  ValueWithHistory key_esc{0};
  ValueWithHistory key_space{0};
  ValueWithHistory key_f1{0};
  ValueWithHistory key_f2{0};
  ValueWithHistory key_f3{0};
  ValueWithHistory key_f4{0};
  ValueWithHistory key_f5{0};
  ValueWithHistory key_f6{0};
  ValueWithHistory key_f7{0};
  ValueWithHistory key_f8{0};
  ValueWithHistory key_w{0};
  ValueWithHistory key_a{0};
  ValueWithHistory key_s{0};
  ValueWithHistory key_d{0};
  ValueWithHistory key_q{0};
  ValueWithHistory key_e{0};

  // Each key field with the snapshot entry it copies, in refresh order.
  struct KeyField {
    ValueWithHistory PeripheralKeyboard::*field;
    std::string_view snapshot_key;
  };
  static const std::array<KeyField, 21>& key_fields();

 private:
  void start_new_reader();

  InputReaderFactory reader_factory_;
};

}  // namespace tarvic_core
