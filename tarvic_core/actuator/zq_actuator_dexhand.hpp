#pragma once
// The base of dexterous-hand actuators; a concrete hand provides the six lifecycle steps.
#include "tarvic_core/actuator/zq_actuator_base.hpp"

namespace tarvic_core {

class ActuatorDexHand : public ActuatorBase {
 public:
  using ActuatorBase::ActuatorBase;
};

}  // namespace tarvic_core
