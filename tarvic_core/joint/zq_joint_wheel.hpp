#pragma once
// A wheel joint: built from the actuator, direction, home offset and the two ratios only;
// no position limits and no gains.
#include "tarvic_core/joint/zq_joint_base.hpp"

namespace tarvic_core {

struct JointWheelArgs {
  std::shared_ptr<ActuatorBase> actuator;
  double direction = 1.0;
  double home_position = 0.0;
  double kinematic_reduction_ratio = 1.0;
  double kinetic_reduction_ratio = 1.0;
};

class JointWheel : public JointBase {
 public:
  explicit JointWheel(const JointWheelArgs& args)
      : JointBase(JointArgs{.actuator = args.actuator,
                            .direction = args.direction,
                            .home_position = args.home_position,
                            .kinematic_reduction_ratio = args.kinematic_reduction_ratio,
                            .kinetic_reduction_ratio = args.kinetic_reduction_ratio}) {}
};

}  // namespace tarvic_core
