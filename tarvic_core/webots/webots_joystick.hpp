#pragma once
// Polled gamepad for simulator controllers: joystick 0 of the window-and-event library.
// `update` once per control step reads every button, axis, trackball and hat; nineteen
// getters answer under fixed control names in the numbering of the chosen family.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/webots/webots_input_backend.hpp"

namespace tarvic_core {

// Gamepad families by their button and axis numbering. A string enumeration: the name is
// the value. GAMESIR is numbered like XBOX; PS4 like PS5 without the direction pad.
enum class WebotsJoystickType : int {
  PS4 = 0,
  PS5 = 1,
  XBOX = 2,
  GAMESIR = 3,
};

template <>
struct EnumTable<WebotsJoystickType> {
  static constexpr std::array<EnumEntry<WebotsJoystickType>, 4> entries{{
      {WebotsJoystickType::PS4, "PS4"},
      {WebotsJoystickType::PS5, "PS5"},
      {WebotsJoystickType::XBOX, "XBOX"},
      {WebotsJoystickType::GAMESIR, "GAMESIR"},
  }};
};

constexpr bool operator==(WebotsJoystickType type, std::string_view text) { return enum_name(type) == text; }

struct WebotsJoystickArgs {
  bool flag_enable = false;
  WebotsJoystickType joystick_type = WebotsJoystickType::PS5;
  std::shared_ptr<WebotsInputBackend> backend;  // empty: the process's SDL2 backend
};

using WebotsStickValue = std::pair<double, double>;

class WebotsJoystick {
 public:
  // An enabled reader starts the library, the display module (on SDL_VIDEODRIVER "dummy")
  // and the joystick module, opens joystick 0 and prints what it found. Without a
  // joystick 0 it prints "No gamepad found, gamepad input disabled." and stays disabled
  // (every getter neutral); the library stays started for the keyboard.
  explicit WebotsJoystick(WebotsJoystickArgs args = {});

  bool flag_enable = false;
  WebotsJoystickType type = WebotsJoystickType::PS5;
  std::string name;
  int num_of_balls = 0;
  int num_of_axes = 0;
  int num_of_hats = 0;
  int num_of_buttons = 0;
  std::vector<int> buttons_value;
  std::vector<double> axes_value;
  std::vector<std::pair<int, int>> balls_value;
  std::vector<std::pair<int, int>> hats_value;  // (horizontal, vertical)
  std::shared_ptr<WebotsJoystickDevice> joystick;  // set only when enabled with a device
  std::optional<std::string> power_level;         // likewise

  // Drains the library's events (always), then rebuilds the four sequences when enabled.
  void update();

  // A disabled reader, an unknown type or an entry the last update lacks gives the neutral
  // value: 0, or (0, 0) for the sticks.
  int get_hat_left_right_value() const;
  int get_hat_up_down_value() const;
  int get_button_cross_value() const;
  int get_button_circle_value() const;
  int get_button_triangle_value() const;
  int get_button_square_value() const;
  int get_button_L1_value() const;
  int get_button_R1_value() const;
  int get_button_L2_value() const;  // XBOX, GAMESIR: trigger rule on axis 2
  int get_button_R2_value() const;  // XBOX, GAMESIR: trigger rule on axis 5
  int get_button_share_value() const;
  int get_button_option_value() const;
  int get_button_logo_value() const;
  int get_button_axis_left_value() const;
  int get_button_axis_right_value() const;
  WebotsStickValue get_axis_left_value() const;
  WebotsStickValue get_axis_right_value() const;
  double get_axis_L2_value() const;
  double get_axis_R2_value() const;

  const std::shared_ptr<WebotsInputBackend>& backend() const { return backend_; }

 private:
  // Entry index of a control per family, in the order PS4, PS5, XBOX, GAMESIR; -1: no read.
  using FamilyIndexes = std::array<int, 4>;
  std::optional<std::size_t> family() const;
  int button(const FamilyIndexes& indexes) const;
  double axis(int index) const;
  WebotsStickValue stick(int first, int second) const;  // both entries or the neutral pair
  int hat_component(bool vertical) const;
  int trigger(int button_index_ps, int axis_index) const;

  std::shared_ptr<WebotsInputBackend> backend_;
};

}  // namespace tarvic_core
