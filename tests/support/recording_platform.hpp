#pragma once
// A platform object for tests: it records every call of every operation with its
// arguments, and answers as the test scripts it.
//
//   #include "support/recording_platform.hpp"
//   auto platform = std::make_shared<RecordingPlatform>();
//   ScopedHardwarePlatform installed(platform);          // the process-wide platform now
//   platform->answer_next("zq_mvk_get_pvct",
//                         ActuatorPvctAnswer{.has_values = true, .position = 1.5, ...});
//   ... code under test ...
//   auto calls = platform->calls_of("zq_mvk_get_pvct");
//   EXPECT_EQ(calls.at(0).arguments["ip"], "10.0.0.5");
//
// Arguments are recorded as a JSON object keyed by the argument names (views and spans
// copied into strings and arrays; an empty optional is null). An operation without a
// scripted answer answers as the device-free platform does; one that the device-free
// platform lacks (the older actuator line, the USB IMU checks) answers SUCCESS alone.
// All members are safe to call from several threads.
#include <any>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <gtest/gtest.h>

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

class RecordingPlatform : public HardwareBase {
 public:
  struct Call {
    std::string operation;
    Json arguments;  // an object; the hooks without arguments record {}
  };

  RecordingPlatform();
  ~RecordingPlatform() override;
  std::string_view platform_name() const override { return "RecordingPlatform"; }

  FunctionResult clock_init() override;
  FunctionResult adc_init() override;
  FunctionResult gpio_init() override;
  FunctionResult gpio_write_led(const GpioWriteLedArgs& args) override;
  FunctionResult flash_init() override;
  FunctionResult can_init() override;
  FunctionResult ethernet_init() override;
  FunctionResult spi_init() override;
  FunctionResult uart_init() override;

  // Every call so far, in call order.
  std::vector<Call> calls() const;
  // The calls of one operation, in call order.
  std::vector<Call> calls_of(std::string_view operation) const;
  // The names of the operations called, in call order.
  std::vector<std::string> operations() const;
  std::size_t count(std::string_view operation) const;
  void clear_calls();

  // Answers the next call of `operation` with `answer` (queued: one call per answer).
  // `R` must be the operation's result type (FunctionResult or its answer struct); a
  // wrong type or an unknown operation fails the test here.
  template <class R>
  void answer_next(std::string_view operation, R answer) {
    if (!check_answer_type(operation, typeid(R))) return;
    std::lock_guard lock(mutex_);
    next_answers_[std::string(operation)].emplace_back(std::move(answer));
  }

  // Answers every call of `operation` with `answer` once the queued answers are used up.
  template <class R>
  void answer_always(std::string_view operation, R answer) {
    if (!check_answer_type(operation, typeid(R))) return;
    std::lock_guard lock(mutex_);
    always_answers_[std::string(operation)] = std::move(answer);
  }

  // Records one call and returns its scripted answer, or `fallback()` without one.
  // Used by the recording families.
  template <class R, class Fallback>
  R record(std::string_view operation, Json arguments, Fallback&& fallback) {
    std::optional<std::any> scripted = record_and_take_answer(operation, std::move(arguments));
    if (scripted) {
      if (const R* answer = std::any_cast<R>(&*scripted)) return *answer;
      ADD_FAILURE() << "scripted answer of " << operation << " has the wrong type";
    }
    return fallback();
  }

 private:
  static bool check_answer_type(std::string_view operation, std::type_index type);
  std::optional<std::any> record_and_take_answer(std::string_view operation, Json arguments);
  FunctionResult record_hook(std::string_view operation, Json arguments);

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, std::deque<std::any>, std::less<>> next_answers_;
  std::map<std::string, std::any, std::less<>> always_answers_;
};

// Installs a platform as the process-wide one for the life of the guard and restores
// the previous one after.
class ScopedHardwarePlatform {
 public:
  explicit ScopedHardwarePlatform(std::shared_ptr<HardwareBase> platform, HardwareType type = HardwareType::X64);
  ~ScopedHardwarePlatform();
  ScopedHardwarePlatform(const ScopedHardwarePlatform&) = delete;
  ScopedHardwarePlatform& operator=(const ScopedHardwarePlatform&) = delete;

 private:
  HardwareSelection previous_;
};

// The arguments of an operation as the recording platform records them.
Json hardware_arguments_json(const HardwareIpArgs& args);
Json hardware_arguments_json(const HardwareIpsArgs& args);
Json hardware_arguments_json(const HardwareUsbArgs& args);
Json hardware_arguments_json(const HardwareCommArgs& args);
Json hardware_arguments_json(const HardwareSubscribeArgs& args);
Json hardware_arguments_json(const UsbImuCommArgs& args);
Json hardware_arguments_json(const GpioWriteLedArgs& args);
Json hardware_arguments_json(const ZqMvkSetConfigArgs& args);
Json hardware_arguments_json(const ActuatorPidGainArgs& args);
Json hardware_arguments_json(const ActuatorPdGainArgs& args);
Json hardware_arguments_json(const ActuatorControlParamArgs& args);
Json hardware_arguments_json(const ActuatorControlModeArgs& args);
Json hardware_arguments_json(const ActuatorPositionControlArgs& args);
Json hardware_arguments_json(const ActuatorVelocityControlArgs& args);
Json hardware_arguments_json(const ActuatorTorqueControlArgs& args);
Json hardware_arguments_json(const ActuatorCurrentControlArgs& args);
Json hardware_arguments_json(const ActuatorPdControlArgs& args);
Json hardware_arguments_json(const ActuatorControlModeGroupArgs& args);
Json hardware_arguments_json(const ActuatorPositionControlGroupArgs& args);
Json hardware_arguments_json(const ActuatorVelocityControlGroupArgs& args);
Json hardware_arguments_json(const ActuatorVelocityControlFastGroupArgs& args);
Json hardware_arguments_json(const ActuatorTorqueControlGroupArgs& args);
Json hardware_arguments_json(const ActuatorCurrentControlGroupArgs& args);
Json hardware_arguments_json(const HardwareCommGroupArgs& args);
Json hardware_arguments_json(const YbZelkMotorConfigArgs& args);
Json hardware_arguments_json(const YbZelkServoZeroArgs& args);
Json hardware_arguments_json(const YbZelkTrapezoidalArgs& args);

}  // namespace tarvic_core
