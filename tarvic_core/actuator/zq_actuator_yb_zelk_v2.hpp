#pragma once
// ActuatorYBZELKV2: one drive of the older actuator line speaking protocol v2, addressed by
// its IPv4 address (also its id). Each period `upload` reads position, velocity and current
// over the fast channel (and the error triple on request); `download` turns the unified
// target mode into at most one control-mode change and one drive command, set-points over the
// fast channel. Every request goes through the platform's
// older-line operations. The drive measures no torque: the current stands for it.
#include <string>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_line.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_control_mode.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_type.hpp"

namespace tarvic_core {

class ActuatorYBZELKV2 : public ActuatorYBZELKLine<ActuatorYBZELKV2ControlMode> {
 public:
  explicit ActuatorYBZELKV2(std::string ip = "192.168.102.161", ActuatorYBZELKV2Type type = ActuatorYBZELKV2Type::NONE);

  FunctionResult download_command_position_control() override;
  FunctionResult download_command_velocity_control() override;
  FunctionResult download_command_torque_control() override;
  FunctionResult download_command_trapezoidal_control();
  const std::string& get_ip() const { return ip; }

 protected:
  ActuatorPvcAnswer read_position_velocity_current() override;
  bool download_generation_mode(ActuatorYBZELKV2ControlMode mode) override;
  bool is_motion_mode(ActuatorYBZELKV2ControlMode mode) const override;
};

}  // namespace tarvic_core
