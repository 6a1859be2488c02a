#pragma once
// RobotSensorCAN: the kind of object that a robot keeps in its CAN sensor lists
// (sensor_can_asus, sensor_can_odus, ...). The CAN sensors themselves come with a concrete
// robot; the robot base needs of them only the sensor lifecycle and flag_accessible, which
// its per-cycle time-out judgement writes (SET: the sensor answers; CLEAR: timed out).
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

class RobotSensorCAN : public SensorBase {
 public:
  using SensorBase::SensorBase;

  FlagState flag_accessible = FlagState::SET;
};

}  // namespace tarvic_core
