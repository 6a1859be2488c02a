#pragma once
// The peripheral front ends as selection devices: upload() is the front end's own, and an
// input reads as held while its ValueWithHistory equals 1 (a true flag counts as 1).
#include <span>
#include <string_view>

#include "tarvic_core/peripheral/zq_peripheral_joystick.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard.hpp"
#include "tarvic_core/task/zq_task_selection_device.hpp"

namespace tarvic_core {

template <class FrontEnd>
class TaskPeripheralSelection : public TaskSelectionDevice {
 public:
  struct Field {
    std::string_view name;
    ValueWithHistory FrontEnd::*member;
  };

  TaskPeripheralSelection(FrontEnd& front_end, std::span<const Field> fields)
      : front_end_(front_end), fields_(fields) {}

  const FrontEnd& front_end() const { return front_end_; }

  void upload() override { front_end_.upload(); }

  TaskSelectionValue value(std::string_view field) const override {
    for (const Field& entry : fields_) {
      if (entry.name != field) continue;
      const ValueWithHistory& input = front_end_.*entry.member;
      return {input.current == 1, input.last == 1};
    }
    return {};
  }

 private:
  FrontEnd& front_end_;
  std::span<const Field> fields_;
};

// The gamepad fields that the selection reads.
class TaskJoystickSelection : public TaskPeripheralSelection<PeripheralJoystick> {
 public:
  explicit TaskJoystickSelection(PeripheralJoystick& joystick);
};

// The keyboard fields that the selection reads.
class TaskKeyboardSelection : public TaskPeripheralSelection<PeripheralKeyboard> {
 public:
  explicit TaskKeyboardSelection(PeripheralKeyboard& keyboard);
};

}  // namespace tarvic_core
