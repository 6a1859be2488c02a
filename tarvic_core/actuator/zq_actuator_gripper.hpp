#pragma once
// The base of gripper actuators; a concrete gripper provides the six lifecycle steps.
#include "tarvic_core/actuator/zq_actuator_base.hpp"

namespace tarvic_core {

class ActuatorGripper : public ActuatorBase {
 public:
  using ActuatorBase::ActuatorBase;
};

}  // namespace tarvic_core
