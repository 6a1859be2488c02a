#pragma once
// JointGroup: many joints over one batched actuator group, in one pass.
//
// The joints only convert and write cached values; device traffic goes through the
// actuator group alone: one batched upload before the joints convert their measurements,
// one batched download after every joint has written its commands into its motor.
//   upload   - actuator group upload, then update
//   update   - every joint's update (no device traffic)
//   download - every joint's command chain, then one actuator group download
//   flash    - every joint's command chain (no device traffic)
// The group uses the joint list it was given (not a copy) and frees nothing. For a
// command to reach a device the joint's motor must be a member of the actuator group.
#include <memory>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_base_group.hpp"
#include "tarvic_core/joint/zq_joint_base.hpp"

namespace tarvic_core {

using JointList = std::vector<std::shared_ptr<JointBase>>;

class JointGroup {
 public:
  explicit JointGroup(std::shared_ptr<JointList> joints = nullptr,
                      std::shared_ptr<ActuatorBaseGroup> actuator_group = nullptr)
      : joints(std::move(joints)), actuator_group(std::move(actuator_group)) {}

  // Every operation reports SUCCESS: the steps report their own failures. Without an
  // actuator group, upload and download have nothing to read or send and skip that call.
  FunctionResult upload();
  FunctionResult update();
  FunctionResult download();
  FunctionResult flash();

  std::shared_ptr<JointList> joints;
  std::shared_ptr<ActuatorBaseGroup> actuator_group;

 private:
  void run_command_chains();
};

}  // namespace tarvic_core
