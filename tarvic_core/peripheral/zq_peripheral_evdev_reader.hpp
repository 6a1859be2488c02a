#pragma once
// The Linux input-event reader over libevdev. Devices are found through the udev names
// under <input root>/by-id and <input root>/by-path ("...-event-joystick" for gamepads,
// "...-event-kbd" for keyboards), so a node that cannot be opened is still listed with its
// path. The first device of a kind is opened on the first read and kept open until it
// fails; a read waits for input in short slices so that a stop request ends it promptly.
#include <chrono>
#include <filesystem>
#include <mutex>

#include "tarvic_core/peripheral/zq_peripheral_input_event.hpp"

struct libevdev;

namespace tarvic_core {

class PeripheralEvdevReader : public InputEventReader {
 public:
  static constexpr std::chrono::milliseconds WAIT_SLICE{100};

  explicit PeripheralEvdevReader(std::filesystem::path input_root = "/dev/input");
  ~PeripheralEvdevReader() override;
  PeripheralEvdevReader(const PeripheralEvdevReader&) = delete;
  PeripheralEvdevReader& operator=(const PeripheralEvdevReader&) = delete;

  std::vector<InputDevice> devices(InputDeviceKind kind) override;
  InputReadResult read(InputDeviceKind kind, std::stop_token stop) override;

 private:
  struct OpenDevice {
    std::mutex mutex;
    int fd = -1;
    libevdev* device = nullptr;
  };
  OpenDevice& slot(InputDeviceKind kind);
  bool open_first(InputDeviceKind kind, OpenDevice& open);
  static void close_device(OpenDevice& open);

  std::filesystem::path input_root_;
  OpenDevice gamepad_;
  OpenDevice keyboard_;
};

}  // namespace tarvic_core
