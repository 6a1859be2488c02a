/*
 * Drives one type-A IO board through the platform's ioboard operations, keyed by its ip. upload
 * asks for the board's information while flag_enable_upload_get_info is SET and copies a matching
 * answer into the state fields. download writes the LED strip once for each SET of its one-shot
 * flag. Both lifecycle calls drop the inner results, so outcomes show only in flag_timeout and the
 * stored values.
 */
#include "tarvic_core/actuator/zq_actuator_zq_ioboard_typea.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

namespace {
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
}

// The base is built before any member, so it receives the whole address before ip_address is moved
// into ip.
ActuatorZQIOBoardTypeA::ActuatorZQIOBoardTypeA(std::string ip_address)
    : ActuatorBase(ip_address), ip(std::move(ip_address)) {}

FunctionResult ActuatorZQIOBoardTypeA::init(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorZQIOBoardTypeA::comm(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorZQIOBoardTypeA::check(const LifecycleOptions&) { return kSuccess; }
FunctionResult ActuatorZQIOBoardTypeA::subscribe(const LifecycleOptions&) { return kSuccess; }

FunctionResult ActuatorZQIOBoardTypeA::upload(const LifecycleOptions&) {
  upload_request();
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::upload_request() {
  if (flag_enable_upload_get_info == FlagState::SET) upload_get_info();
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::upload_get_info() {
  const IoBoardInfoAnswer answer = hardware().ioboard().ethernet_ioboard_zq_ioboard_typea_get_info({.ip = ip});
  // has_values separates a real answer from the no-value cases in the switch below; with values,
  // SUCCESS comes back even when the address check drops the answer.
  if (answer.has_values) {
    // Only the board's own answer is taken; a stray answer of another board is ignored.
    if (answer.address == ip) {
      emergency_state = answer.emergency_state;
      system_state = answer.system_state;
      battery_voltage = answer.voltage_value;
      battery_voltage_percent = answer.voltage_value_percent;
      robot_charging_level = answer.robot_charging_level;
      robot_charging_state = answer.robot_charging_state;
      // Cleared only on the board's own answer, so a time-out stays reported until that board
      // answers again.
      flag_timeout = FlagState::CLEAR;
    }
    return kSuccess;
  }
  switch (answer.result) {
    case FunctionResult::SUCCESS:  // the device-free platform: nothing to store
      return kSuccess;
    case FunctionResult::TIMEOUT:
      // Only a time-out touches flag_timeout; any other failure leaves it as it was.
      flag_timeout = FlagState::SET;
      return FunctionResult::TIMEOUT;
    default:
      return FunctionResult::FAIL;
  }
}

FunctionResult ActuatorZQIOBoardTypeA::download(const LifecycleOptions&) {
  download_request();
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::download_request() {
  if (flag_enable_download_set_LED_strip == FlagState::SET) {
    download_set_LED_strip();
    // Cleared whatever the write reported, so a failed LED write is not retried unless the flag is
    // SET again.
    flag_enable_download_set_LED_strip = FlagState::CLEAR;
  }
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::func1() {
  hardware().ioboard().ethernet_ioboard_zq_ioboard_typea_get_xxx({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::placeholder_set() {
  hardware().ioboard().ethernet_ioboard_zq_ioboard_typea_set_xxx({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQIOBoardTypeA::func2() { return placeholder_set(); }
FunctionResult ActuatorZQIOBoardTypeA::download_set_relay_5V() { return placeholder_set(); }
FunctionResult ActuatorZQIOBoardTypeA::download_set_relay_38V() { return placeholder_set(); }
FunctionResult ActuatorZQIOBoardTypeA::download_set_ota_updata() { return placeholder_set(); }
FunctionResult ActuatorZQIOBoardTypeA::download_set_reboot() { return placeholder_set(); }

FunctionResult ActuatorZQIOBoardTypeA::download_set_LED_strip() {
  hardware().ioboard().ethernet_ioboard_zq_ioboard_typea_set_led({.ip = ip});
  return kSuccess;
}

}  // namespace tarvic_core
