#include "tarvic_core/joint/zq_joint_group.hpp"

namespace tarvic_core {

FunctionResult JointGroup::upload() {
  if (actuator_group) actuator_group->upload({});
  update();
  return FunctionResult::SUCCESS;
}

FunctionResult JointGroup::update() {
  if (joints) {
    for (const auto& joint : *joints) joint->update();
  }
  return FunctionResult::SUCCESS;
}

FunctionResult JointGroup::download() {
  run_command_chains();
  if (actuator_group) actuator_group->download({});
  return FunctionResult::SUCCESS;
}

FunctionResult JointGroup::flash() {
  run_command_chains();
  return FunctionResult::SUCCESS;
}

void JointGroup::run_command_chains() {
  if (!joints) return;
  // All steps of one joint before the next; the motors' own downloads are left to the
  // actuator group's batched send.
  for (const auto& joint : *joints) joint->run_command_chain();
}

}  // namespace tarvic_core
