#pragma once
// SensorBase: the robot's view of one measuring device.
//
// A sensor has an identity (its device address) and five lifecycle operations that the
// robot drives: init and comm once at start-up, check in the self-check (FAIL asks the
// robot to call again), subscribe (no caller in this system) and upload once per control
// period. Each is pure virtual, so a concrete sensor must state all five, but the base
// gives each a body that does nothing and returns SUCCESS for a sensor that needs no more.
//
// Concrete sensors keep their latest readings in public measured_ members of fixed length,
// and reach their devices only through the platform object, looked up at every call.
// A call without arguments is valid for every sensor; a sensor whose comm takes options
// offers an overload with an option struct whose defaults are those of comm().
#include <initializer_list>
#include <string>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class SensorBase {
 public:
  explicit SensorBase(std::string id = "") : id(std::move(id)) {}
  virtual ~SensorBase() = default;

  virtual FunctionResult init() = 0;
  virtual FunctionResult comm() = 0;
  virtual FunctionResult check() = 0;
  virtual FunctionResult subscribe() = 0;
  virtual FunctionResult upload() = 0;

  std::string id;

 protected:
  SensorBase(const SensorBase&) = default;
  SensorBase& operator=(const SensorBase&) = default;
};

inline FunctionResult SensorBase::init() { return FunctionResult::SUCCESS; }
inline FunctionResult SensorBase::comm() { return FunctionResult::SUCCESS; }
inline FunctionResult SensorBase::check() { return FunctionResult::SUCCESS; }
inline FunctionResult SensorBase::subscribe() { return FunctionResult::SUCCESS; }
inline FunctionResult SensorBase::upload() { return FunctionResult::SUCCESS; }

// SUCCESS when every step succeeded, else FAIL; used where an operation runs several
// independent steps to the end and reports whether all of them brought their values.
inline FunctionResult sensor_all_succeeded(std::initializer_list<FunctionResult> results) {
  for (FunctionResult r : results) {
    if (r != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
