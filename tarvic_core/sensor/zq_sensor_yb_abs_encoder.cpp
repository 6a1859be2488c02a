/*
 * Turns the platform's single-turn angle of the encoder into a calibrated, homed and geared angle
 * in degrees and radians on each upload; the other lifecycle calls need nothing.
 */
#include "tarvic_core/sensor/zq_sensor_yb_abs_encoder.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

namespace {
constexpr double kPi = 3.141592653589793;
double degree_to_radian(double degree) { return degree * (kPi / 180.0); }
}  // namespace

SensorYBAbsEncoder::SensorYBAbsEncoder(SensorYBAbsEncoderOptions options)
    : SensorBase(options.ip),
      ip(std::move(options.ip)),
      direction(options.direction),
      reduction_ratio(options.reduction_ratio),
      home_angle(options.home_angle),
      calibrate_upper_angle(options.calibrate_upper_angle) {}

FunctionResult SensorYBAbsEncoder::upload() {
  const YbAbsEncoderValueAnswer answer = hardware().yb_zelk().yb_abs_encoder_get_value({.ip = ip});
  if (answer.result != FunctionResult::SUCCESS || !answer.has_values || !answer.single_cycle_angle) {
    return FunctionResult::FAIL;
  }
  const double single_cycle_angle = *answer.single_cycle_angle;

  double calibrate_cycle_angle = 0.0;
  // Direction 0 takes neither branch, so the calibrated angle stays 0.
  if (direction > 0 || direction < 0) {
    const double c = direction > 0 ? single_cycle_angle : single_cycle_angle * direction + 360;
    calibrate_cycle_angle =
        (0 <= c && c < calibrate_upper_angle) ? c + (360 - calibrate_upper_angle) : c - calibrate_upper_angle;
  }
  measured_angle_raw = calibrate_cycle_angle;
  measured_radian_raw = degree_to_radian(measured_angle_raw);
  measured_angle = (measured_angle_raw - home_angle) * reduction_ratio;
  measured_radian = degree_to_radian(measured_angle);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
