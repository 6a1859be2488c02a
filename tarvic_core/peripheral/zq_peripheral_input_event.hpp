#pragma once
// The input-event reader as the gamepad and keyboard readers see it: lists of devices of
// each kind, batch reads of the first device of a kind, and event records that carry
// the type word, the Linux code name and the value. The Linux implementation is
// PeripheralEvdevReader; tests script their own.
#include <memory>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

enum class InputDeviceKind : int { GAMEPAD = 0, KEYBOARD = 1 };

template <>
struct EnumTable<InputDeviceKind> {
  static constexpr std::array<EnumEntry<InputDeviceKind>, 2> entries{{
      {InputDeviceKind::GAMEPAD, "gamepad"},
      {InputDeviceKind::KEYBOARD, "keyboard"},
  }};
};

// Type words of the event records.
struct InputEventType {
  static constexpr std::string_view SYNC = "Sync";
  static constexpr std::string_view KEY = "Key";
  static constexpr std::string_view RELATIVE = "Relative";
  static constexpr std::string_view ABSOLUTE = "Absolute";
  static constexpr std::string_view MISC = "Misc";
  static constexpr std::string_view OTHER = "Other";
};

struct InputEvent {
  std::string ev_type;  // InputEventType word
  std::string code;     // Linux code name, e.g. "BTN_SOUTH", "ABS_X", "KEY_UP"
  int state = 0;        // the event's value
  bool operator==(const InputEvent&) const = default;
};

struct InputDevice {
  std::string name;
  std::string path;  // the character-device node, e.g. /dev/input/event5
};

struct InputReadResult {
  FunctionResult result = FunctionResult::SUCCESS;  // FAIL: no device, or it cannot be read
  std::vector<InputEvent> events;
};

class InputEventReader {
 public:
  virtual ~InputEventReader() = default;
  // The devices of `kind` found now, in the reader's order; entry 0 is the one read.
  virtual std::vector<InputDevice> devices(InputDeviceKind kind) = 0;
  // The next events of the first device of `kind`, oldest first. Waits until the device
  // delivers something; returns an empty batch once `stop` is requested.
  virtual InputReadResult read(InputDeviceKind kind, std::stop_token stop) = 0;
};

// Builds the reader that a new gamepad or keyboard reader thread uses.
using InputReaderFactory = std::function<std::shared_ptr<InputEventReader>()>;
// The Linux one: a fresh PeripheralEvdevReader over /dev/input for every thread.
InputReaderFactory default_input_reader_factory();

// The type word of a Linux event type (EV_ABS gives "Absolute", EV_KEY "Key").
std::string_view input_event_type_word(unsigned type);
// The name of a Linux event code. The gamepad and keyboard codes that the readers
// watch come from a fixed table, so a code with several aliases (BTN_SOUTH, BTN_A,
// BTN_GAMEPAD) always gets the same name whatever the library's version prefers.
std::string input_event_code_name(unsigned type, unsigned code);

// Writes one line to standard output at once (reader reports and demonstrations).
void peripheral_print_line(std::string_view line);

}  // namespace tarvic_core
