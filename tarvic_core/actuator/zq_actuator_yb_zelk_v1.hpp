#pragma once
// ActuatorYBZELKV1: one drive of the older actuator line speaking protocol v1, addressed by
// its IPv4 address (also its id). Each period `upload` reads position, velocity and current
// (and the error triple on request); `download` turns the unified target mode into at most one
// control-mode change and one drive command. Every request goes through the platform's
// older-line operations. The drive measures no torque: the current stands for it.
#include <string>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_line.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_control_mode.hpp"
#include "tarvic_core/predefine/zq_actuator_yb_zelk_type.hpp"

namespace tarvic_core {

class ActuatorYBZELKV1 : public ActuatorYBZELKLine<ActuatorYBZELKV1ControlMode> {
 public:
  explicit ActuatorYBZELKV1(std::string ip = "192.168.102.161", ActuatorYBZELKV1Type type = ActuatorYBZELKV1Type::NONE);

  FunctionResult download_command_position_control() override;
  FunctionResult download_command_velocity_control() override;
  FunctionResult download_command_torque_control() override;
  FunctionResult download_command_current_control();

 protected:
  ActuatorPvcAnswer read_position_velocity_current() override;
  bool download_generation_mode(ActuatorYBZELKV1ControlMode mode) override;

 private:
  FunctionResult set_point_answer(const FunctionResult& answer, bool clear_timeout_on_reply);
};

}  // namespace tarvic_core
