#include "tarvic_core/end_effector/zq_end_effector_base_group.hpp"

namespace tarvic_core {

FunctionResult EndEffectorBaseGroup::upload() { return pass(&EndEffectorBase::upload); }

FunctionResult EndEffectorBaseGroup::update() { return pass(&EndEffectorBase::update); }

FunctionResult EndEffectorBaseGroup::pass(FunctionResult (EndEffectorBase::*operation)()) {
  if (!end_effectors) return FunctionResult::SUCCESS;
  // By position, over the length at the start of the pass: a member that grows the list
  // does not extend this pass, and no iterator is left dangling.
  const std::size_t count = end_effectors->size();
  for (std::size_t i = 0; i < count && i < end_effectors->size(); ++i) {
    if (const auto& member = (*end_effectors)[i]) ((*member).*operation)();
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
