/*
 * Default behaviour of EndEffectorBase: each hook reports SUCCESS and does nothing, and update
 * chains the two forward hooks, so a derived end effector overrides only the hooks it needs.
 */
#include "tarvic_core/end_effector/zq_end_effector_base.hpp"

namespace tarvic_core {

FunctionResult EndEffectorBase::upload() { return FunctionResult::SUCCESS; }

FunctionResult EndEffectorBase::update() {
  forward_kinematics();
  forward_dynamics();
  return FunctionResult::SUCCESS;
}

FunctionResult EndEffectorBase::forward_kinematics() { return FunctionResult::SUCCESS; }
FunctionResult EndEffectorBase::inverse_kinematics() { return FunctionResult::SUCCESS; }
FunctionResult EndEffectorBase::forward_dynamics() { return FunctionResult::SUCCESS; }
FunctionResult EndEffectorBase::inverse_dynamics() { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
