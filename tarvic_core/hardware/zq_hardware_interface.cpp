/*
 * Chooses the process-wide platform object from the configuration and keeps it in a singleton
 * built on first use. hardware_select_platform builds the drivers first, then picks a
 * disconnected, X64, RK3399 or bare base platform. Only X64 and RK3399 receive the drivers.
 * install swaps in another selection and returns the old one.
 */
#include "tarvic_core/hardware/zq_hardware_interface.hpp"

#include <utility>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"
#include "tarvic_core/hardware/zq_hardware_rk3399.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {

namespace {

// Only the member's own text matches: "x64", "X64 " or the number 64 match nothing.
bool cpu_is(const Json* cpu, HardwareType type) {
  return cpu != nullptr && cpu->is_string() && type == cpu->get_ref<const std::string&>();
}

}  // namespace

HardwareSelection hardware_select_platform(const Json& parameters) {
  // The drivers are chosen first, whatever device_connected says, so an unsupported
  // hardware_layer stops a device-free run too.
  HardwareDrivers drivers = hardware_select_drivers(parameters);
  Logger& logger = hardware_logger();

  const Json* device_connected = json_find(parameters, "device_connected");
  // Only a present value that is not true disconnects, and the drivers built above are then
  // dropped. A missing key counts as connected.
  if (device_connected != nullptr && !json_is_true(device_connected)) {
    HardwareSelection selection{HardwareType::Disconnect, std::make_shared<HardwareDisconnect>()};
    logger.print_warning("HardwareInterface device set disconnected: config to disconnected");
    return selection;
  }

  const Json* cpu = json_find(parameters, "cpu");
  // A missing cpu takes X64. A present non-string cpu, such as the number 64, fails both checks
  // and ends at the base platform.
  if (cpu == nullptr || cpu_is(cpu, HardwareType::X64)) {
    HardwareSelection selection{HardwareType::X64, std::make_shared<HardwareX64>(std::move(drivers))};
    logger.print_success("HardwareInterface device set connected: hardware platform init X64");
    return selection;
  }
  if (cpu_is(cpu, HardwareType::RK3399)) {
    HardwareSelection selection{HardwareType::RK3399, std::make_shared<HardwareRK3399>(std::move(drivers))};
    logger.print_success("HardwareInterface device set connected: hardware platform init RK3399");
    return selection;
  }
  // The base platform gets no drivers, so the ones selected above are dropped.
  HardwareSelection selection{HardwareType::Base, std::make_shared<HardwareBase>()};
  logger.print_error("HardwareInterface device set disconnected: incompatible cpu type");
  return selection;
}

// The choice is made here from gl_config().parameters, so the configuration must already be read
// when instance() first runs.
HardwareInterface::HardwareInterface() : selection_(hardware_select_platform(gl_config().parameters)) {}

HardwareInterface& HardwareInterface::instance() {
  // The platform is built on the first call, and C++ runs this initialisation once even when first
  // calls happen concurrently.
  static HardwareInterface shared;
  return shared;
}

HardwareSelection HardwareInterface::install(HardwareSelection replacement) {
  // After the swap, replacement holds the previous selection, which goes back to the caller to
  // keep or reinstall.
  std::swap(selection_, replacement);
  return replacement;
}

}  // namespace tarvic_core
