#pragma once
// A batch of actuators driven as one: the same six steps as a single actuator, run for
// all members at once. The member order is the order of every batched request.
#include <memory>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_base.hpp"

namespace tarvic_core {

using ActuatorList = std::vector<std::shared_ptr<ActuatorBase>>;

class ActuatorBaseGroup {
 public:
  // The group keeps its own list of the given actuators, in order; the actuators stay
  // the robot's. An empty entry is refused: the constructor throws std::invalid_argument
  // "Actuator is not instance of ActuatorBase" and no group is made.
  explicit ActuatorBaseGroup(const ActuatorList& actuators = {});
  virtual ~ActuatorBaseGroup() = default;

  virtual FunctionResult init(const LifecycleOptions& options) = 0;
  virtual FunctionResult comm(const LifecycleOptions& options) = 0;
  virtual FunctionResult check(const LifecycleOptions& options) = 0;
  virtual FunctionResult subscribe(const LifecycleOptions& options) = 0;
  virtual FunctionResult upload(const LifecycleOptions& options) = 0;
  virtual FunctionResult download(const LifecycleOptions& options) = 0;

  ActuatorList actuators;

 protected:
  ActuatorBaseGroup(const ActuatorBaseGroup&) = default;
  ActuatorBaseGroup& operator=(const ActuatorBaseGroup&) = default;
};

}  // namespace tarvic_core
