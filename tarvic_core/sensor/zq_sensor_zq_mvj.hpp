#pragma once
// SensorZQMVJ: a smart absolute encoder on the robot's Ethernet, by its IPv4 address.
//
// Each upload reads the encoder's angle once, keeps it as read (measured_angle_raw) and
// derives measured_angle: relative to sensor_offset, wrapped into [-180, 180), times
// direction, divided by reduction_ratio. Both have radian twins. set_home takes the
// current reading as the new zero offset.
#include <optional>
#include <string>

#include "tarvic_core/sensor/zq_sensor_base.hpp"

namespace tarvic_core {

// Options of SensorZQMVJ::comm; comm() uses these defaults.
struct SensorZQMVJCommArgs {
  bool enable = true;
  bool use_fast = false;
};

struct SensorZQMVJOptions {
  std::string ip = "192.168.137.100";
  double direction = 1.0;
  double reduction_ratio = 1.0;
  double sensor_offset = 0.0;  // degrees
};

// set_home's answer: the new offset on SUCCESS, no value on FAIL (so a reading of -1
// degree can never be mistaken for a failure).
struct SensorZQMVJHomeResult {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> sensor_offset;
};

class SensorZQMVJ : public SensorBase {
 public:
  explicit SensorZQMVJ(SensorZQMVJOptions options = {});

  // Registers the encoder with the platform; must come before every other call.
  FunctionResult init() override;
  FunctionResult comm() override { return comm(SensorZQMVJCommArgs{}); }
  // Enables the encoder's communication; use_fast is kept but not passed on.
  FunctionResult comm(const SensorZQMVJCommArgs& args);
  // The platform's liveness check, unchanged: FAIL while the encoder does not answer.
  FunctionResult check() override;
  FunctionResult subscribe() override;
  // FAIL (logged, every member as before) when the encoder gave no angle.
  FunctionResult upload() override;
  SensorZQMVJHomeResult set_home();

  double get_direction() const { return direction; }
  double get_measured_angle() const { return measured_angle; }
  double get_measured_radian() const { return measured_radian; }

  // SensorZQMVJ(ip=192.168.137.100, direction=1.0, reduction_ratio=1.0, sensor_offset=0.0)
  std::string to_string() const;

  std::string ip;
  double direction;
  double reduction_ratio;
  double sensor_offset;            // degrees
  double measured_angle_raw = 0.0;  // degrees, as the encoder reported it
  double measured_radian_raw = 0.0;
  double measured_angle = 0.0;      // degrees, relative, wrapped and scaled
  double measured_radian = 0.0;
  std::optional<bool> comm_enable;    // the enable of the last comm
  std::optional<bool> flag_use_fast;  // the use_fast of the last comm

 private:
  std::optional<double> read_angle() const;
};

}  // namespace tarvic_core
