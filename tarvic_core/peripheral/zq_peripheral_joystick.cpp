/*
 * Maps one gamepad reader snapshot onto the named controls each control cycle. The constructor or
 * enable() builds a GamePadController from the factory's reader and starts it, and upload() pulls
 * one snapshot with read() and hands it to apply_snapshot(). That step picks face-button keys by
 * layout, thresholds the triggers, folds the pad buttons into hat values and pairs the stick
 * coordinates. disable() and the destructor only stop the controller, which stays owned until it
 * is replaced or destroyed.
 */
#include "tarvic_core/peripheral/zq_peripheral_joystick.hpp"

#include <fmt/format.h>

namespace tarvic_core {

PeripheralJoystick::PeripheralJoystick(std::optional<PeripheralJoystickType> joystick_type,
                                       InputReaderFactory reader_factory)
    : type(joystick_type), reader_factory_(std::move(reader_factory)) {
  if (type) start_new_reader();
}

PeripheralJoystick::~PeripheralJoystick() {
  if (gamepad_controller) gamepad_controller->stop();
}

void PeripheralJoystick::start_new_reader() {
  // Replaces any earlier controller, destroying it; an empty factory gives the new controller a
  // null reader.
  gamepad_controller = std::make_unique<GamePadController>(reader_factory_ ? reader_factory_() : nullptr);
  gamepad_controller->start();
}

void PeripheralJoystick::enable() {
  // A controller that exists and is still alive is kept, so repeated enable() calls do not stack
  // readers.
  if (!gamepad_controller || !gamepad_controller->is_alive()) start_new_reader();
}

void PeripheralJoystick::disable() {
  if (gamepad_controller && gamepad_controller->is_alive()) gamepad_controller->stop();
}

FunctionResult PeripheralJoystick::upload() {
  if (!gamepad_controller) return FunctionResult::SUCCESS;
  apply_snapshot(gamepad_controller->read());
  return FunctionResult::SUCCESS;
}

void PeripheralJoystick::apply_snapshot(const PeripheralSnapshot& result) {
  // Face buttons: the XBOX layout names its buttons by position differently.
  struct FaceButton {
    ValueWithHistory PeripheralJoystick::*holder;
    std::string_view xbox_key;
    std::string_view playstation_key;
  };
  static constexpr std::array<FaceButton, 4> kFaceButtons{{
      {&PeripheralJoystick::button_triangle, "button_west", "button_north"},
      {&PeripheralJoystick::button_cross, "button_north", "button_south"},
      {&PeripheralJoystick::button_square, "button_south", "button_west"},
      {&PeripheralJoystick::button_circle, "button_east", "button_east"},
  }};
  // Every type but XBOX, and no type at all, reads the PlayStation keys: on XBOX triangle reads
  // button_west, otherwise button_north.
  const bool xbox = type == PeripheralJoystickType::XBOX;
  for (const FaceButton& face : kFaceButtons) {
    (this->*face.holder).update(result.get(xbox ? face.xbox_key : face.playstation_key));
  }

  button_share.update(result.get("button_select"));
  button_option.update(result.get("button_start"));
  button_l1.update(result.get("button_l1"));
  button_r1.update(result.get("button_r1"));

  auto trigger_pressed = [&result](std::string_view key) {
    const PeripheralValue* reading = result.find(key);
    // A missing key or a reading with no number counts as released; a reading of 16 gives 1, and
    // 15 gives 0.
    return reading != nullptr && reading->to_double().value_or(0.0) > 15 ? 1 : 0;
  };
  button_l2.update(trigger_pressed("trigger_z"));
  button_r2.update(trigger_pressed("trigger_rz"));

  button_logo.update(result.get("button_mode"));
  button_axis_left.update(result.get("button_axis_left"));
  button_axis_right.update(result.get("button_axis_right"));

  auto is_one = [&result](std::string_view key) { return result.get(key) == 1; };
  // When both directions read 1, left wins over right and top wins over bottom.
  hat_left_right.update(is_one("pad_button_left") ? -1 : is_one("pad_button_right") ? 1 : 0);
  hat_up_down.update(is_one("pad_button_top") ? 1 : is_one("pad_button_bottom") ? -1 : 0);

  auto stick = [&result](std::string_view x_key, std::string_view y_key) {
    auto x = result.get(x_key).to_double();
    auto y = result.get(y_key).to_double();
    // A stick whose coordinates the snapshot lacks holds the empty value.
    if (!x || !y) return PeripheralValue();
    return PeripheralValue(StickPosition{*x, *y});
  };
  axis_left.update(stick("left_stick_x", "left_stick_y"));
  axis_right.update(stick("right_stick_x", "right_stick_y"));
}

std::string PeripheralJoystick::text() const {
  // Without a type the log line shows None.
  return fmt::format("PeripheralJoystick(type={}) at {}", type ? enum_name(*type) : "None",
                     static_cast<const void*>(this));
}

}  // namespace tarvic_core
