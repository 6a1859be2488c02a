#pragma once
// The base of the batched motor drivers. It adds nothing and stays abstract.
#include "tarvic_core/actuator/zq_actuator_base_group.hpp"

namespace tarvic_core {

class ActuatorMotorGroup : public ActuatorBaseGroup {
 public:
  explicit ActuatorMotorGroup(const ActuatorList& actuators = {}) : ActuatorBaseGroup(actuators) {}
};

}  // namespace tarvic_core
