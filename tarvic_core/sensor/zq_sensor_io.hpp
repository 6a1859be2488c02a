#pragma once
// SensorIO: the IO unit as a sensor. It needs no device operation: every lifecycle step
// succeeds at once, so it passes the robot's self-check on the first call.
#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class SensorIO : public SensorBase {
 public:
  SensorIO() : SensorBase("io") {}

  FunctionResult init() override { return SensorBase::init(); }
  FunctionResult comm() override { return SensorBase::comm(); }
  FunctionResult check() override { return SensorBase::check(); }
  FunctionResult subscribe() override { return SensorBase::subscribe(); }
  FunctionResult upload() override { return SensorBase::upload(); }
};

}  // namespace tarvic_core
