/*
 * Reads one gamepad through the input backend and answers each control by name, mapping it to the
 * button or axis index that its gamepad family uses. The constructor starts the backend, opens
 * joystick 0 and records its counts. update() must run before each round of reads, because every
 * getter looks only at the values that update() last copied. When the reader is disabled or no
 * gamepad opened, every getter gives 0 or (0, 0).
 */
#include "tarvic_core/webots/webots_joystick.hpp"

#include <cmath>
#include <iostream>

namespace tarvic_core {

namespace {

template <class T>
void print_item(const char* label, const T& value) {
  std::cout << label << "\n " << value << std::endl;
}

// (a + 1) / 2 to the nearest integer, halves to even: 1 for a reading above 0, else 0.
int trigger_rule(double axis_value) { return static_cast<int>(std::nearbyint((axis_value + 1) / 2)); }

}  // namespace

WebotsJoystick::WebotsJoystick(WebotsJoystickArgs args)
    : flag_enable(args.flag_enable),
      type(args.joystick_type),
      backend_(args.backend ? std::move(args.backend) : webots_sdl_input_backend()) {
  if (!flag_enable) return;
  webots_print_init_report(backend_->init());
  // The video driver is set after the library start but before init_display, which reads
  // SDL_VIDEODRIVER, so the display starts without a real window.
  webots_use_dummy_video_driver();
  webots_print_init_report(backend_->init_display());
  webots_print_init_report(backend_->init_joystick());
  auto device = backend_->open_joystick(0);
  if (!device) {
    // A machine without a gamepad still runs the controller; the keyboard stays usable.
    std::cout << "No gamepad found, gamepad input disabled." << std::endl;
    // Clearing the flag leaves family() empty, so every getter returns 0 and update() reads
    // nothing.
    flag_enable = false;
    return;
  }
  joystick = std::move(device);
  print_item("joystick = ", joystick->description());
  joystick->init();
  name = joystick->get_name();
  print_item("self.name = ", name);
  num_of_balls = joystick->get_numballs();
  print_item("self.num_of_balls = ", num_of_balls);
  num_of_axes = joystick->get_numaxes();
  print_item("self.num_of_axes = ", num_of_axes);
  num_of_hats = joystick->get_numhats();
  print_item("self.num_of_hats = ", num_of_hats);
  num_of_buttons = joystick->get_numbuttons();
  print_item("self.num_of_buttons = ", num_of_buttons);
  power_level = joystick->get_power_level();
  print_item("self.power_level = ", *power_level);
}

void WebotsJoystick::update() {
  backend_->drain_events();
  // The vectors are emptied before the enable check, so a disabled reader holds no old values;
  // draining events first brings the device state up to date for the reads below.
  buttons_value.clear();
  axes_value.clear();
  balls_value.clear();
  hats_value.clear();
  if (!flag_enable || !joystick) return;
  for (int i = 0; i < num_of_buttons; ++i) buttons_value.push_back(joystick->get_button(i));
  for (int i = 0; i < num_of_axes; ++i) axes_value.push_back(joystick->get_axis(i));
  for (int i = 0; i < num_of_balls; ++i) balls_value.push_back(joystick->get_ball(i));
  for (int i = 0; i < num_of_hats; ++i) hats_value.push_back(joystick->get_hat(i));
}

std::optional<std::size_t> WebotsJoystick::family() const {
  if (!flag_enable) return std::nullopt;
  switch (type) {
    case WebotsJoystickType::PS4: return 0;
    case WebotsJoystickType::PS5: return 1;
    case WebotsJoystickType::XBOX: return 2;
    case WebotsJoystickType::GAMESIR: return 3;
  }
  return std::nullopt;
}

int WebotsJoystick::button(const FamilyIndexes& indexes) const {
  auto f = family();
  if (!f) return 0;
  // The list holds one index per family, in PS4, PS5, XBOX, GAMESIR order; -1 or an index past the
  // buttons read gives 0. For example, get_button_triangle_value on XBOX reads button 3.
  const int index = indexes[*f];
  if (index < 0 || static_cast<std::size_t>(index) >= buttons_value.size()) return 0;
  return buttons_value[index];
}

double WebotsJoystick::axis(int index) const {
  if (!family()) return 0.0;
  if (index < 0 || static_cast<std::size_t>(index) >= axes_value.size()) return 0.0;
  return axes_value[index];
}

WebotsStickValue WebotsJoystick::stick(int first, int second) const {
  // Both callers pass their higher axis second (1 after 0, 4 after 3), so checking that bound
  // covers the first axis too.
  if (!family() || static_cast<std::size_t>(second) >= axes_value.size()) return {0.0, 0.0};
  return {axes_value[first], axes_value[second]};
}

int WebotsJoystick::hat_component(bool vertical) const {
  auto f = family();
  if (!f || *f == 0 || hats_value.empty()) return 0;  // PS4: no direction-pad reading
  return vertical ? hats_value[0].second : hats_value[0].first;
}

int WebotsJoystick::trigger(int button_index_ps, int axis_index) const {
  auto f = family();
  if (!f) return 0;
  // PS4 and PS5 read the trigger as a button; the -1 entries for XBOX and GAMESIR are never
  // reached, since those families take the axis branch below.
  if (*f <= 1) return button({button_index_ps, button_index_ps, -1, -1});
  if (static_cast<std::size_t>(axis_index) >= axes_value.size()) return 0;
  // On XBOX and GAMESIR the trigger axis becomes 0 or 1. A reading of 0.4 gives 1.4 / 2 = 0.7,
  // rounded to 1. A centred 0.0 gives 0.5, which rounds to the even 0. A released -1 gives 0.
  return trigger_rule(axes_value[axis_index]);
}

int WebotsJoystick::get_hat_left_right_value() const { return hat_component(false); }
int WebotsJoystick::get_hat_up_down_value() const { return hat_component(true); }
int WebotsJoystick::get_button_cross_value() const { return button({0, 0, 0, 0}); }
int WebotsJoystick::get_button_circle_value() const { return button({1, 1, 1, 1}); }
int WebotsJoystick::get_button_triangle_value() const { return button({2, 2, 3, 3}); }
int WebotsJoystick::get_button_square_value() const { return button({3, 3, 2, 2}); }
int WebotsJoystick::get_button_L1_value() const { return button({4, 4, 4, 4}); }
int WebotsJoystick::get_button_R1_value() const { return button({5, 5, 5, 5}); }
// L2 is button 6 on PS4 and PS5 and axis 2 on the others; R2 below is button 7 or axis 5.
int WebotsJoystick::get_button_L2_value() const { return trigger(6, 2); }
int WebotsJoystick::get_button_R2_value() const { return trigger(7, 5); }
int WebotsJoystick::get_button_share_value() const { return button({8, 8, 6, 6}); }
int WebotsJoystick::get_button_option_value() const { return button({9, 9, 7, 7}); }
int WebotsJoystick::get_button_logo_value() const { return button({10, 10, 8, 8}); }
int WebotsJoystick::get_button_axis_left_value() const { return button({11, 11, 9, 9}); }
int WebotsJoystick::get_button_axis_right_value() const { return button({12, 12, 10, 10}); }
WebotsStickValue WebotsJoystick::get_axis_left_value() const { return stick(0, 1); }
WebotsStickValue WebotsJoystick::get_axis_right_value() const { return stick(3, 4); }
// The raw trigger axes, with no family mapping: the same axis numbers whatever the gamepad.
double WebotsJoystick::get_axis_L2_value() const { return axis(2); }
double WebotsJoystick::get_axis_R2_value() const { return axis(5); }

}  // namespace tarvic_core
