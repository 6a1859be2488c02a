/*
 * Reads a networked absolute encoder's angle through the platform's zq_mvj operations and turns it
 * into an angle relative to a settable zero. init and comm pass straight to the platform; check
 * returns the platform's answer. read_angle is the one place a reading is fetched and a missing
 * reading is logged, and both upload and set_home rely on it. set_home changes only sensor_offset,
 * so its effect shows in the next upload.
 */
#include "tarvic_core/sensor/zq_sensor_zq_mvj.hpp"

#include <cmath>

#include <fmt/format.h>

#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

constexpr double kPi = 3.141592653589793;

double degree_to_radian(double degree) { return degree * (kPi / 180.0); }

// ((value + 180) mod 360) - 180 with the floored modulo, so the result lies in [-180, 180)
// also for negative differences.
double wrap_degree(double value) {
  double r = std::fmod(value + 180.0, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;  // a tiny negative remainder rounds up to 360
  return r - 180.0;
}

}  // namespace

SensorZQMVJ::SensorZQMVJ(SensorZQMVJOptions options)
    : SensorBase(options.ip),
      ip(std::move(options.ip)),
      direction(options.direction),
      reduction_ratio(options.reduction_ratio),
      sensor_offset(options.sensor_offset) {}

FunctionResult SensorZQMVJ::init() {
  hardware().zq_mvj().zq_mvj_init({.ip = ip});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorZQMVJ::comm(const SensorZQMVJCommArgs& args) {
  // Both flags are recorded before the platform call; comm reports SUCCESS whatever the platform
  // answers.
  comm_enable = args.enable;
  flag_use_fast = args.use_fast;
  hardware().zq_mvj().zq_mvj_comm({.ip = ip, .enable = args.enable});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorZQMVJ::check() { return hardware().zq_mvj().zq_mvj_check({.ip = ip}); }

FunctionResult SensorZQMVJ::subscribe() { return FunctionResult::SUCCESS; }

std::optional<double> SensorZQMVJ::read_angle() const {
  const ZqMvjMeasuredAnswer answer = hardware().zq_mvj().zq_mvj_get_measured({.ip = ip});
  if (!answer.has_values || !answer.angle) {
    Logger::instance().print_error("zq_sensor_zq_mvj upload() get angle error!!!");
    return std::nullopt;
  }
  return answer.angle;
}

FunctionResult SensorZQMVJ::upload() {
  const std::optional<double> sensor_value = read_angle();
  if (!sensor_value) return FunctionResult::FAIL;
  // Example: a reading of 10 with sensor_offset 350 gives 10 - 350 = -340, which wraps to 20, so
  // crossing the encoder's zero does not jump by 360.
  const double calibrate_value = wrap_degree(*sensor_value - sensor_offset);
  measured_angle_raw = *sensor_value;
  measured_radian_raw = degree_to_radian(measured_angle_raw);
  // With direction -1 and reduction_ratio 2, that 20 becomes -10 degrees.
  measured_angle = (calibrate_value * direction) / reduction_ratio;
  measured_radian = degree_to_radian(measured_angle);
  return FunctionResult::SUCCESS;
}

SensorZQMVJHomeResult SensorZQMVJ::set_home() {
  const std::optional<double> sensor_value = read_angle();
  if (!sensor_value) return {FunctionResult::FAIL, std::nullopt};
  // The offset is the raw reading, so the next upload at the same angle yields 0.
  sensor_offset = *sensor_value;
  return {FunctionResult::SUCCESS, sensor_offset};
}

std::string SensorZQMVJ::to_string() const {
  return fmt::format("SensorZQMVJ(ip={}, direction={}, reduction_ratio={}, sensor_offset={})", ip,
                     py_repr(direction), py_repr(reduction_ratio), py_repr(sensor_offset));
}

}  // namespace tarvic_core
