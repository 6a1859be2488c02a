#pragma once
// An LED whose commanded state is an LEDState (OFF or ON).
#include "tarvic_core/actuator/zq_actuator_two_state.hpp"
#include "tarvic_core/predefine/zq_led_state.hpp"

namespace tarvic_core {

class ActuatorLED : public ActuatorTwoStateOutput<LEDState> {
 public:
  using ActuatorTwoStateOutput::ActuatorTwoStateOutput;
};

}  // namespace tarvic_core
