#pragma once
// ActuatorYBZELKV1Group: protocol-v1 drives of the older line driven as one batch (see
// ActuatorYBZELKLineGroup); a current target is driven as torque.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_line_group.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"

namespace tarvic_core {

using ActuatorYBZELKV1List = std::vector<std::shared_ptr<ActuatorYBZELKV1>>;

class ActuatorYBZELKV1Group : public ActuatorYBZELKLineGroup<ActuatorYBZELKV1> {
 public:
  explicit ActuatorYBZELKV1Group(std::shared_ptr<ActuatorYBZELKV1List> actuators);

  FunctionResult download_command_position_control(std::span<const std::string> ips, std::span<const double> command_positions);
  FunctionResult download_command_velocity_control(std::span<const std::string> ips, std::span<const double> command_velocitys);
  FunctionResult download_command_torque_control(std::span<const std::string> ips, std::span<const double> command_torques);
};

}  // namespace tarvic_core
