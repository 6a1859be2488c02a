#pragma once
// ActuatorZQIOBoardTypeA: one IO board of type A on the robot's Ethernet, addressed by its
// IPv4 address (which is also its id).
//
// Every upload reads the board's information (system and emergency state, battery
// voltage and its percentage, charging level and state) while
// flag_enable_upload_get_info is SET; a download writes the board's LED strip once when
// flag_enable_download_set_LED_strip was SET, then clears that flag. Everything reaches
// the board through the platform object. upload and download always succeed, so a silent
// board never stops the robot's steps: a time-out shows in flag_timeout, a failure in the
// result of upload_get_info. Reported values keep the last stored answer.
#include <string>

#include "tarvic_core/actuator/zq_actuator_base.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"

namespace tarvic_core {

class ActuatorZQIOBoardTypeA : public ActuatorBase {
 public:
  explicit ActuatorZQIOBoardTypeA(std::string ip = "192.168.137.131");

  // No device traffic; SUCCESS.
  FunctionResult init(const LifecycleOptions& options) override;
  FunctionResult comm(const LifecycleOptions& options) override;
  FunctionResult check(const LifecycleOptions& options) override;
  FunctionResult subscribe(const LifecycleOptions& options) override;
  // upload_request; SUCCESS whatever it reports.
  FunctionResult upload(const LifecycleOptions& options) override;

  virtual FunctionResult upload_request();
  // One information request: SUCCESS (stored, or an answer of another board ignored, or a
  // device-free answer), TIMEOUT (flag_timeout SET) or FAIL.
  virtual FunctionResult upload_get_info();

  // download_request; SUCCESS whatever it reports.
  FunctionResult download(const LifecycleOptions& options) override;
  virtual FunctionResult download_request();

  // Placeholders of the platform: they carry no command and change nothing.
  virtual FunctionResult func1();
  virtual FunctionResult func2();
  virtual FunctionResult download_set_relay_5V();
  virtual FunctionResult download_set_relay_38V();
  // Writes the driver's default LED-strip pattern; the answer is not examined.
  virtual FunctionResult download_set_LED_strip();
  virtual FunctionResult download_set_ota_updata();
  virtual FunctionResult download_set_reboot();

  std::string ip;
  bool emergency_state = false;
  bool system_state = true;
  double battery_voltage = 0.0;
  double battery_voltage_percent = 0.0;
  int led_strip_level = 0;  // reserved
  int robot_charging_level = 0;
  int robot_charging_state = 0;
  // Reserved command values; no operation sends them.
  int relay_5V = 0;
  int relay_38V = 0;
  int LED_strip = 0;
  int ota_updata = 0;
  int reboot = 0;
  Json data = Json::object();  // reserved

  FlagState flag_timeout = FlagState::CLEAR;
  FlagState flag_enable_upload_get_info = FlagState::SET;
  // Reserved flags; no operation consults them.
  FlagState flag_enable_upload_get_system_state = FlagState::CLEAR;
  FlagState flag_enable_upload_get_emergency_state = FlagState::CLEAR;
  FlagState flag_enable_upload_get_battery_voltage = FlagState::CLEAR;
  FlagState flag_enable_upload_get_bus_voltage = FlagState::CLEAR;
  FlagState flag_enable_download_set_relay_5V = FlagState::CLEAR;
  FlagState flag_enable_download_set_relay_38V = FlagState::CLEAR;
  // One-shot request: the next download writes the LED strip and clears it.
  FlagState flag_enable_download_set_LED_strip = FlagState::CLEAR;
  FlagState flag_enable_download_set_reboot = FlagState::CLEAR;

 private:
  FunctionResult placeholder_set();
};

}  // namespace tarvic_core
