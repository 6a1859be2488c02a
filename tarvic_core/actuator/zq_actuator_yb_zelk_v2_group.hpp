#pragma once
// ActuatorYBZELKV2Group: protocol-v2 drives of the older line driven as one batch (see
// ActuatorYBZELKLineGroup): every period
// reads over the fast channel, set-points go over it too.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_line_group.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"

namespace tarvic_core {

using ActuatorYBZELKV2List = std::vector<std::shared_ptr<ActuatorYBZELKV2>>;

class ActuatorYBZELKV2Group : public ActuatorYBZELKLineGroup<ActuatorYBZELKV2> {
 public:
  explicit ActuatorYBZELKV2Group(std::shared_ptr<ActuatorYBZELKV2List> actuators);

  // The per-period read, over the fast channel with each drive's time-out mark.
  FunctionResult upload_measured_position_velocity_current_fast();
  FunctionResult download_command_position_control_fast(std::span<const std::string> ips, std::span<const double> command_positions);
  FunctionResult download_command_velocity_control_fast(std::span<const std::string> ips, std::span<const double> command_velocitys);
  FunctionResult download_command_torque_control_fast(std::span<const std::string> ips, std::span<const double> command_torques);

 protected:
  FunctionResult upload_period_reading() override;
};

}  // namespace tarvic_core
