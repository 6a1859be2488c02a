#pragma once
// Polled keyboard for simulator controllers: `update` once per control step takes a
// snapshot of the held keys; ten getters answer 1 or 0 from that snapshot.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/webots/webots_input_backend.hpp"

namespace tarvic_core {

// Where keys come from. A string enumeration: the name is the value.
enum class WebotsKeyboardType : int {
  DESKTOP = 0,  // the key state of the window-and-event library
  WEBOTS = 1,   // no source: every key reads 0
};

template <>
struct EnumTable<WebotsKeyboardType> {
  static constexpr std::array<EnumEntry<WebotsKeyboardType>, 2> entries{{
      {WebotsKeyboardType::DESKTOP, "DESKTOP"},
      {WebotsKeyboardType::WEBOTS, "WEBOTS"},
  }};
};

constexpr bool operator==(WebotsKeyboardType type, std::string_view text) { return enum_name(type) == text; }

struct WebotsKeyboardArgs {
  bool flag_enable = false;  // only decides whether the constructor starts the library
  WebotsKeyboardType keyboard_type = WebotsKeyboardType::WEBOTS;
  std::shared_ptr<WebotsInputBackend> backend;  // empty: the process's SDL2 backend
};

class WebotsKeyboard {
 public:
  // An enabled DESKTOP reader starts the library, sets SDL_VIDEODRIVER to "dummy" and
  // starts the display module, printing one line for each start.
  explicit WebotsKeyboard(WebotsKeyboardArgs args = {});

  bool flag_enable = false;
  WebotsKeyboardType type = WebotsKeyboardType::WEBOTS;
  std::optional<std::vector<std::uint8_t>> keys;  // snapshot of the last update, by key code

  // DESKTOP: drains the library's events, then snapshots the key state. Other types: nothing.
  void update();

  // 1 while the key was held at the last update, else 0 (also before the first update).
  int get_key_up_value() const { return key_value(WebotsInputKey::UP); }
  int get_key_down_value() const { return key_value(WebotsInputKey::DOWN); }
  int get_key_left_value() const { return key_value(WebotsInputKey::LEFT); }
  int get_key_right_value() const { return key_value(WebotsInputKey::RIGHT); }
  int get_key_return_value() const { return key_value(WebotsInputKey::RETURN); }
  int get_key_space_value() const { return key_value(WebotsInputKey::SPACE); }
  int get_key_w_value() const { return key_value(WebotsInputKey::W); }
  int get_key_a_value() const { return key_value(WebotsInputKey::A); }
  int get_key_s_value() const { return key_value(WebotsInputKey::S); }
  int get_key_d_value() const { return key_value(WebotsInputKey::D); }

  const std::shared_ptr<WebotsInputBackend>& backend() const { return backend_; }

 private:
  int key_value(WebotsInputKey key) const;

  std::shared_ptr<WebotsInputBackend> backend_;
};

}  // namespace tarvic_core
