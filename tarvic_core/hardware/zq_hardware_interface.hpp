#pragma once
// HardwareInterface: the one door to every device.
//
// The first call of HardwareInterface::instance() chooses the platform object once from
// the configuration (after it has been read) and logs the choice; every later call only
// returns the same handle. Callers fetch the platform for each request:
//
//   HardwareInterface::instance().platform().zq_mvk().zq_mvk_get_pvct({.ip = ip});
//
// or, shorter, hardware().zq_mvk()... The choice:
//   device_connected anything but the boolean true   -> HardwareDisconnect (HardwareType::Disconnect)
//   otherwise cpu "X64" (or no cpu at all)           -> HardwareX64        (HardwareType::X64)
//             cpu "RK3399"                           -> HardwareRK3399     (HardwareType::RK3399)
//             any other cpu (exact, case-sensitive)  -> HardwareBase       (HardwareType::Base), with an error
#include <memory>
#include <string_view>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_base.hpp"
#include "tarvic_core/predefine/zq_hardware_type.hpp"

namespace tarvic_core {

struct HardwareSelection {
  HardwareType type = HardwareType::Base;
  std::shared_ptr<HardwareBase> platform;
};

// Runs the driver selection, chooses the platform from `parameters` and logs the choice.
// A `parameters` mapping without `device_connected` counts as connected.
HardwareSelection hardware_select_platform(const Json& parameters);

class HardwareInterface {
 public:
  // The shared handle; the first call makes the choice from gl_config().parameters.
  static HardwareInterface& instance();

  HardwareBase& platform() const noexcept { return *selection_.platform; }
  HardwareType type() const noexcept { return selection_.type; }

  // Puts `replacement` in place of the process-wide platform and returns the one it
  // replaces, so a test (or an embedding program) can install its own platform and
  // restore the previous one. Not for use while other threads call device operations.
  HardwareSelection install(HardwareSelection replacement);

  HardwareInterface(const HardwareInterface&) = delete;
  HardwareInterface& operator=(const HardwareInterface&) = delete;

 private:
  HardwareInterface();
  HardwareSelection selection_;
};

// The process-wide platform object.
inline HardwareBase& hardware() { return HardwareInterface::instance().platform(); }

// A lasting way to the platform for objects that keep one (the robot's `hardware`): each use
// reaches the platform installed at that moment, so a platform that `install` has replaced
// (and perhaps destroyed) is never reached through it.
class HardwarePlatformHandle {
 public:
  HardwareBase& operator*() const { return hardware(); }
  HardwareBase* operator->() const { return &hardware(); }
};

}  // namespace tarvic_core
