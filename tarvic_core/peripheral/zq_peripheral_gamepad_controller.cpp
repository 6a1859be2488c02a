/*
 * Turns gamepad input events into updates of the stick, button, pad and trigger records, and
 * copies those records out as a snapshot. GamePadRecords creates each table in snapshot order.
 * apply_event finds the first event-table row whose type word and code name match, and calls that
 * row's function on the records. The records are atomics, which the reader thread writes and the
 * front end reads through snapshot().
 */
#include "tarvic_core/peripheral/zq_peripheral_gamepad_controller.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

namespace tarvic_core {

// Worked example: remap(127.5, 0, 255, -1, 1) gives 127.5 * 2 / 255 - 1 = 0, and remap(255, 0,
// 255, -1, 1) gives 1.
double remap(double value, double old_min, double old_max, double new_min, double new_max) {
  if (old_max == old_min) throw std::domain_error("remap: division by zero (old_min equals old_max)");
  return (value - old_min) * (new_max - new_min) / (old_max - old_min) + new_min;
}

double Stick::map_reading(long long value) {
  // After the switch the stick never returns to the narrow range, so a later reading of 200 maps
  // near 0 rather than near 0.57; for example, -100 widens the range and maps to about -0.003.
  if (value < range_.lower || value > range_.upper) range_ = WIDE_RANGE;
  return remap(static_cast<double>(value), range_.lower, range_.upper, -1.0, 1.0);
}

bool Button::is_pressed() const {
  bool state = pressed.load();
  // Every call prints a line, so the print is a side effect of polling a button.
  peripheral_print_line(state ? "IS_PRESSED True" : "IS_PRESSED False");
  return state;
}

void Button::update(double value) {
  // The comparisons are exact: 0.5 or 2 reach the throw and leave the state unchanged.
  if (value == 1) {
    pressed = true;
  } else if (value == 0) {
    pressed = false;
  } else {
    throw std::invalid_argument("Button value must be 0 or 1");
  }
}

namespace {

// A direction-pad axis: -1 presses the first direction, 1 the second, 0 releases both;
// other values change nothing.
void apply_pad_axis(Button& negative, Button& positive, int value) {
  // Directions are set as pairs, so moving from -1 straight to 1 also releases the first
  // direction.
  switch (value) {
    case 0:
      negative.update(0);
      positive.update(0);
      break;
    case -1:
      negative.update(1);
      positive.update(0);
      break;
    case 1:
      negative.update(0);
      positive.update(1);
      break;
    // Other values, such as 2, leave both directions as they were.
    default:
      break;
  }
}

// One table row: the type word and code name to match, and a captureless function that changes the
// records.
struct GamepadEventRow {
  std::string_view ev_type;
  std::string_view code;
  // Captureless lambdas convert to this plain function pointer, which lets the table hold them
  // without allocation.
  void (*apply)(GamePadRecords&, int value);
};

constexpr std::string_view ABS = InputEventType::ABSOLUTE;
constexpr std::string_view KEY = InputEventType::KEY;

// Which event moves which record; the first matching row wins.
const std::array<GamepadEventRow, 21> kGamepadEventTable{{
    {ABS, "ABS_X", [](GamePadRecords& c, int v) { c.sticks.at("left").update_x(v); }},
    {ABS, "ABS_Y", [](GamePadRecords& c, int v) { c.sticks.at("left").update_y(v); }},
    {ABS, "ABS_RX", [](GamePadRecords& c, int v) { c.sticks.at("right").update_x(v); }},
    {ABS, "ABS_RY", [](GamePadRecords& c, int v) { c.sticks.at("right").update_y(v); }},
    {KEY, "BTN_SOUTH", [](GamePadRecords& c, int v) { c.buttons.at("south").update(v); }},
    {KEY, "BTN_NORTH", [](GamePadRecords& c, int v) { c.buttons.at("north").update(v); }},
    {KEY, "BTN_EAST", [](GamePadRecords& c, int v) { c.buttons.at("east").update(v); }},
    {KEY, "BTN_WEST", [](GamePadRecords& c, int v) { c.buttons.at("west").update(v); }},
    {KEY, "BTN_MODE",
     [](GamePadRecords& c, int v) {
       // BTN_MODE drives two records, logo and mode, so both always carry the same state.
       c.buttons.at("logo").update(v);
       c.buttons.at("mode").update(v);
     }},
    {KEY, "BTN_SELECT", [](GamePadRecords& c, int v) { c.buttons.at("select").update(v); }},
    {KEY, "BTN_START", [](GamePadRecords& c, int v) { c.buttons.at("start").update(v); }},
    {KEY, "BTN_TL", [](GamePadRecords& c, int v) { c.buttons.at("l1").update(v); }},
    {KEY, "BTN_TR", [](GamePadRecords& c, int v) { c.buttons.at("r1").update(v); }},
    {KEY, "BTN_TL2", [](GamePadRecords& c, int v) { c.buttons.at("l2").update(v); }},
    {KEY, "BTN_TR2", [](GamePadRecords& c, int v) { c.buttons.at("r2").update(v); }},
    {KEY, "BTN_THUMBL", [](GamePadRecords& c, int v) { c.buttons.at("axis_left").update(v); }},
    {KEY, "BTN_THUMBR", [](GamePadRecords& c, int v) { c.buttons.at("axis_right").update(v); }},
    {ABS, "ABS_HAT0X",
     [](GamePadRecords& c, int v) { apply_pad_axis(c.pad_buttons.at("left"), c.pad_buttons.at("right"), v); }},
    {ABS, "ABS_HAT0Y",
     [](GamePadRecords& c, int v) { apply_pad_axis(c.pad_buttons.at("top"), c.pad_buttons.at("bottom"), v); }},
    {ABS, "ABS_Z", [](GamePadRecords& c, int v) { c.triggers.at("z").update(v); }},
    {ABS, "ABS_RZ", [](GamePadRecords& c, int v) { c.triggers.at("rz").update(v); }},
}};

}  // namespace

// The order of these add calls fixes the snapshot's key order.
GamePadRecords::GamePadRecords() {
  for (const char* name : {"left", "right"}) sticks.add(name);
  for (const char* name : {"south", "north", "west", "east", "logo", "select", "start", "mode", "l1", "l2", "r1",
                           "r2", "axis_left", "axis_right"}) {
    buttons.add(name);
  }
  for (const char* name : {"top", "right", "bottom", "left"}) pad_buttons.add(name);
  // Triggers start at 0, so a trigger reads as released until its first event.
  for (const char* name : {"z", "rz"}) triggers.add(name, 0LL);
}

void GamePadRecords::apply_event(const InputEvent& event) {
  for (const GamepadEventRow& row : kGamepadEventTable) {
    // A linear search over 21 rows; events that match no row are ignored.
    if (event.ev_type == row.ev_type && event.code == row.code) {
      // Exceptions from the record updates, such as Button::update rejecting a value other than 0
      // or 1, propagate to the caller.
      row.apply(*this, event.state);
      return;
    }
  }
}

PeripheralSnapshot GamePadRecords::snapshot() const {
  PeripheralSnapshot snapshot;
  // Twenty-four keys in all: 2 stick x and 2 stick y, then 14 buttons, 4 pad buttons and 2
  // triggers, for example "left_stick_x" and "trigger_z".
  for (const auto& entry : sticks) snapshot.set(entry.name + "_stick_x", entry.record.x.load());
  for (const auto& entry : sticks) snapshot.set(entry.name + "_stick_y", entry.record.y.load());
  for (const auto& entry : buttons) snapshot.set("button_" + entry.name, entry.record.pressed.load());
  for (const auto& entry : pad_buttons) snapshot.set("pad_button_" + entry.name, entry.record.pressed.load());
  for (const auto& entry : triggers) snapshot.set("trigger_" + entry.name, entry.record.value.load());
  return snapshot;
}

}  // namespace tarvic_core
