#pragma once
// The window-and-event library as the simulator's keyboard and gamepad readers use it: a
// small interface with the calls they make, so the readers run on SDL2
// (`webots_sdl_input_backend()`) or on a scripted fake in tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvic_core {

// The outcome of one initialisation call, as the readers print it: "<call> = <result>".
struct WebotsInputInitReport {
  std::string call;    // names the library call, e.g. "SDL_InitSubSystem(SDL_INIT_JOYSTICK)"
  std::string result;  // its result as text
};

// The ten keys the keyboard reader answers for; the backend maps them to its key codes.
enum class WebotsInputKey { UP, DOWN, LEFT, RIGHT, RETURN, SPACE, W, A, S, D };

// An opened joystick.
class WebotsJoystickDevice {
 public:
  virtual ~WebotsJoystickDevice() = default;
  virtual std::string description() const = 0;  // text form of the handle
  virtual void init() = 0;                       // prepares the opened device for reading
  virtual std::string get_name() const = 0;
  virtual int get_numballs() const = 0;
  virtual int get_numaxes() const = 0;
  virtual int get_numhats() const = 0;
  virtual int get_numbuttons() const = 0;
  virtual std::string get_power_level() const = 0;
  virtual int get_button(int index) const = 0;                   // 1 pressed, 0 released
  virtual double get_axis(int index) const = 0;                  // -1 to 1
  virtual std::pair<int, int> get_ball(int index) const = 0;     // motion since the last read
  virtual std::pair<int, int> get_hat(int index) const = 0;      // (horizontal, vertical), up is +1
};

class WebotsInputBackend {
 public:
  virtual ~WebotsInputBackend() = default;
  virtual WebotsInputInitReport init() = 0;           // the library as a whole
  virtual WebotsInputInitReport init_display() = 0;   // honours SDL_VIDEODRIVER
  virtual WebotsInputInitReport init_joystick() = 0;  // the joystick module
  // Joystick `index`, or nullptr when there is no such device.
  virtual std::shared_ptr<WebotsJoystickDevice> open_joystick(int index) = 0;
  // Fetches and discards every pending event (which brings key and device state up to date).
  virtual void drain_events() = 0;
  // Pressed state (1 or 0) of every key, indexed by `key_code`.
  virtual std::vector<std::uint8_t> key_state() = 0;
  virtual std::size_t key_code(WebotsInputKey key) const = 0;
};

// Prints one start-up line, "<call> = <result>".
void webots_print_init_report(const WebotsInputInitReport& report);
// Sets SDL_VIDEODRIVER to "dummy": the readers need key and device state, not a window.
void webots_use_dummy_video_driver();

// The process's SDL2 backend (one object: SDL's state is process-wide).
std::shared_ptr<WebotsInputBackend> webots_sdl_input_backend();

}  // namespace tarvic_core
