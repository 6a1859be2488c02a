#pragma once
// A linear joint: a JointBase in every respect.
#include "tarvic_core/joint/zq_joint_base.hpp"

namespace tarvic_core {

class JointLinear : public JointBase {
 public:
  using JointBase::JointBase;
};

}  // namespace tarvic_core
