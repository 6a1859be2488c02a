#pragma once
// SensorYBAbsEncoder: an absolute encoder of the older actuator line, by its IPv4 address.
//
// upload reads the single-turn angle, calibrates it (mirrored for a negative direction,
// then shifted so that calibrate_upper_angle becomes 0 and the readings below it move to
// the top of the turn) into measured_angle_raw, and derives measured_angle relative to
// home_angle, multiplied by reduction_ratio. Both have radian twins. No platform of this
// system offers the reading yet: there upload answers FAIL and keeps its members.
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

struct SensorYBAbsEncoderOptions {
  std::string ip = "10.10.10.100";
  double direction = 1.0;        // > 0: reading as is; < 0: reading * direction + 360; 0: unused
  double reduction_ratio = 1.0;  // multiplies the angle relative to home_angle
  double home_angle = 0.0;       // degrees, the calibrated angle of measured angle 0
  double calibrate_upper_angle = 0.0;  // degrees, the (mirrored) reading that calibrates to 0
};

class SensorYBAbsEncoder : public SensorBase {
 public:
  explicit SensorYBAbsEncoder(SensorYBAbsEncoderOptions options = {});

  FunctionResult init() override { return FunctionResult::SUCCESS; }
  FunctionResult comm() override { return FunctionResult::SUCCESS; }
  FunctionResult check() override { return FunctionResult::SUCCESS; }
  FunctionResult subscribe() override { return FunctionResult::SUCCESS; }
  // FAIL, every member as before, when the platform gave no angle.
  FunctionResult upload() override;

  double get_direction() const { return direction; }
  double get_measured_angle() const { return measured_angle; }
  double get_measured_radian() const { return measured_radian; }

  std::string ip;
  double direction;
  double reduction_ratio;
  double home_angle;
  double calibrate_upper_angle;
  double measured_angle_raw = 0.0;  // degrees, the calibrated single-turn angle
  double measured_radian_raw = 0.0;
  double measured_angle = 0.0;      // degrees
  double measured_radian = 0.0;
};

}  // namespace tarvic_core
