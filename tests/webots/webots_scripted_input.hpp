/*
 * Stands in for WebotsInputBackend so the robot's keyboard and gamepad readers can be driven
 * without a real window library. Each joystick is a shared ScriptedJoystickState. open_joystick
 * hands out a new ScriptedJoystick that views that same state, so changes a test makes after
 * opening are seen on the next read. key_state() turns the held keys into a byte array indexed by
 * key_code(), the same mapping readers use to look keys up.
 */
#pragma once
// A scripted window-and-event library for the simulator readers: tests set the init
// results, the joysticks present and the key state; every call is logged in order, and
// each initialisation notes what SDL_VIDEODRIVER held when it ran.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarvic_core/webots/webots_input_backend.hpp"

namespace tarvic_core::testing_support {

// The counts are only reported; they are not checked against the maps, and any index can be read.
struct ScriptedJoystickState {
  std::string name = "Scripted Pad";
  int num_balls = 0;
  int num_axes = 6;
  int num_hats = 1;
  int num_buttons = 11;
  std::string power_level = "wired";
  std::map<int, int> buttons;                   // absent: released
  std::map<int, double> axes;                   // absent: 0
  std::map<int, std::pair<int, int>> balls;     // absent: (0, 0)
  std::map<int, std::pair<int, int>> hats;      // absent: (0, 0)
};

// Every read goes through the shared state, never a copy. init_calls counts calls on this wrapper
// only.
class ScriptedJoystick : public WebotsJoystickDevice {
 public:
  explicit ScriptedJoystick(std::shared_ptr<ScriptedJoystickState> state) : state_(std::move(state)) {}
  std::string description() const override { return "<ScriptedJoystick " + state_->name + ">"; }
  void init() override { ++init_calls; }
  std::string get_name() const override { return state_->name; }
  int get_numballs() const override { return state_->num_balls; }
  int get_numaxes() const override { return state_->num_axes; }
  int get_numhats() const override { return state_->num_hats; }
  int get_numbuttons() const override { return state_->num_buttons; }
  std::string get_power_level() const override { return state_->power_level; }
  int get_button(int i) const override { return find_or(state_->buttons, i, 0); }
  double get_axis(int i) const override { return find_or(state_->axes, i, 0.0); }
  std::pair<int, int> get_ball(int i) const override { return find_or(state_->balls, i, std::pair<int, int>{0, 0}); }
  std::pair<int, int> get_hat(int i) const override { return find_or(state_->hats, i, std::pair<int, int>{0, 0}); }
  int init_calls = 0;

 private:
  // Uses find, so a lookup never inserts into the map; an absent key yields the fallback.
  template <class M, class V>
  static V find_or(const M& map, int key, V fallback) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
  }
  std::shared_ptr<ScriptedJoystickState> state_;
};

class ScriptedInputBackend : public WebotsInputBackend {
 public:
  // Key codes of the fake: the key's position in WebotsInputKey plus this offset.
  static constexpr std::size_t kKeyCodeOffset = 4;

  WebotsInputInitReport init() override { return note("init", "FakeInit()", init_result); }
  WebotsInputInitReport init_display() override { return note("init_display", "FakeDisplayInit()", display_result); }
  WebotsInputInitReport init_joystick() override {
    return note("init_joystick", "FakeJoystickInit()", joystick_result);
  }
  // The call is logged before the range check, so an index with no joystick, negative included,
  // still appears in calls before nullptr is returned.
  std::shared_ptr<WebotsJoystickDevice> open_joystick(int index) override {
    calls.push_back("open_joystick " + std::to_string(index));
    if (index < 0 || static_cast<std::size_t>(index) >= joysticks.size()) return nullptr;
    return std::make_shared<ScriptedJoystick>(joysticks[index]);
  }
  void drain_events() override { calls.push_back("drain_events"); }
  // The array has room for the offset plus ten key positions, all zero except held keys. For
  // example, the key at position 0 sets byte 4.
  std::vector<std::uint8_t> key_state() override {
    calls.push_back("key_state");
    std::vector<std::uint8_t> state(kKeyCodeOffset + 10, 0);
    for (WebotsInputKey key : held_keys) state[key_code(key)] = 1;
    return state;
  }
  // Must match the indices key_state() writes, or readers would look at the wrong byte.
  std::size_t key_code(WebotsInputKey key) const override { return kKeyCodeOffset + static_cast<std::size_t>(key); }

  // A joystick 0 (or more) as tests describe it; the state stays live for later changes.
  std::shared_ptr<ScriptedJoystickState> add_joystick(ScriptedJoystickState state = {}) {
    joysticks.push_back(std::make_shared<ScriptedJoystickState>(std::move(state)));
    return joysticks.back();
  }
  // Replaces the whole held set; an empty vector releases every key.
  void hold(std::vector<WebotsInputKey> keys) { held_keys = std::move(keys); }

  // Each string becomes the result part of its init report; readers print it after the label, as
  // in "FakeInit() = ok".
  std::string init_result = "ok";
  std::string display_result = "ok";
  std::string joystick_result = "ok";
  std::vector<std::shared_ptr<ScriptedJoystickState>> joysticks;
  std::vector<WebotsInputKey> held_keys;
  std::vector<std::string> calls;                  // "init", "init_display", ...
  std::map<std::string, std::string> video_driver_at;  // call -> SDL_VIDEODRIVER then ("<unset>")

 private:
  // Logs the call, records SDL_VIDEODRIVER at that moment (overwriting an earlier record for the
  // same call), and returns the label paired with the scripted result.
  WebotsInputInitReport note(const std::string& call, const char* label, const std::string& result) {
    calls.push_back(call);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    video_driver_at[call] = driver == nullptr ? "<unset>" : driver;
    return {label, result};
  }
};

}  // namespace tarvic_core::testing_support
