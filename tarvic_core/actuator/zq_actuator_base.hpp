#pragma once
// The six-step device interface that every actuator presents to the robot.
//
// Start-up runs init, comm, check and subscribe once; every control period runs upload
// (device -> object) and download (object -> device). Each step takes one options record;
// a device reads the options it understands, applies its own default to each one that
// the caller left empty, and ignores the rest, so a caller may always pass `{}`:
//
//   actuator->comm({.enable = true, .use_fast = false});
//   actuator->upload({});
#include <optional>
#include <string>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

struct LifecycleOptions {
  std::optional<bool> enable;    // comm, subscribe: switch on (true) or off (false)
  std::optional<bool> use_fast;  // comm: use the no-reply fast command path
  std::optional<int> frequency;  // comm of streaming devices: readings per second
};

class ActuatorBase {
 public:
  explicit ActuatorBase(std::string id = "") : id(std::move(id)) {}
  virtual ~ActuatorBase() = default;

  // All six are abstract; the definitions here accept any options and return SUCCESS,
  // for a derived class that wants a do-nothing step.
  virtual FunctionResult init(const LifecycleOptions& options) = 0;
  virtual FunctionResult comm(const LifecycleOptions& options) = 0;
  virtual FunctionResult check(const LifecycleOptions& options) = 0;
  virtual FunctionResult subscribe(const LifecycleOptions& options) = 0;
  virtual FunctionResult upload(const LifecycleOptions& options) = 0;
  virtual FunctionResult download(const LifecycleOptions& options) = 0;

  // The actuator's name; network devices use their IPv4 address.
  std::string id;

 protected:
  ActuatorBase(const ActuatorBase&) = default;
  ActuatorBase& operator=(const ActuatorBase&) = default;
};

inline FunctionResult ActuatorBase::init(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
inline FunctionResult ActuatorBase::comm(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
inline FunctionResult ActuatorBase::check(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
inline FunctionResult ActuatorBase::subscribe(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
inline FunctionResult ActuatorBase::upload(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
inline FunctionResult ActuatorBase::download(const LifecycleOptions&) { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
