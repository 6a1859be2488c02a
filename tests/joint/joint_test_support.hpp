#pragma once
// Shared helpers of the joint tests: a joint over a recording motor, and gain-set equality.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <tuple>

#include "support/recording_actuator.hpp"
#include "tarvic_core/joint/zq_joint.hpp"

namespace tarvic_core {

inline auto gain_tuple(const ActuatorControlPidArgs& g) {
  return std::tie(g.position_control_kp, g.velocity_control_kp, g.velocity_control_ki, g.kinetic_control_kp,
                  g.kinetic_control_ki, g.pd_control_kp, g.pd_control_kd);
}

inline bool operator==(const ActuatorControlPidArgs& a, const ActuatorControlPidArgs& b) {
  return gain_tuple(a) == gain_tuple(b);
}

inline void PrintTo(const ActuatorControlPidArgs& g, std::ostream* os) {
  const auto text = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("None"); };
  *os << "{p_kp=" << text(g.position_control_kp) << " v_kp=" << text(g.velocity_control_kp)
      << " v_ki=" << text(g.velocity_control_ki) << " c_kp=" << text(g.kinetic_control_kp)
      << " c_ki=" << text(g.kinetic_control_ki) << " pd_kp=" << text(g.pd_control_kp)
      << " pd_kd=" << text(g.pd_control_kd) << "}";
}

// A joint over its own recording motor; `args.actuator` is filled in.
struct JointOverMotor {
  explicit JointOverMotor(JointArgs args = {}) : motor(std::make_shared<RecordingMotor>("10.0.0.5")) {
    args.actuator = motor;
    joint = std::make_shared<JointBase>(args);
  }
  std::shared_ptr<RecordingMotor> motor;
  std::shared_ptr<JointBase> joint;
};

}  // namespace tarvic_core
