#pragma once
// A digital output whose commanded state is an IOState (CLEAR or SET).
#include "tarvic_core/actuator/zq_actuator_two_state.hpp"
#include "tarvic_core/predefine/zq_io_state.hpp"

namespace tarvic_core {

class ActuatorIO : public ActuatorTwoStateOutput<IOState> {
 public:
  using ActuatorTwoStateOutput::ActuatorTwoStateOutput;
};

}  // namespace tarvic_core
