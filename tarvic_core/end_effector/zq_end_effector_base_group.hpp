#pragma once
// Runs one operation over a list of end effectors, in list order; members' results do not
// stop a pass. The group uses the list it was given, not a copy, so an end effector
// appended later takes part in the next pass.
#include <memory>
#include <vector>

#include "tarvic_core/end_effector/zq_end_effector_base.hpp"

namespace tarvic_core {

using EndEffectorList = std::vector<std::shared_ptr<EndEffectorBase>>;

class EndEffectorBaseGroup {
 public:
  explicit EndEffectorBaseGroup(std::shared_ptr<EndEffectorList> end_effectors = nullptr)
      : end_effectors(std::move(end_effectors)) {}
  virtual ~EndEffectorBaseGroup() = default;

  virtual FunctionResult upload();
  virtual FunctionResult update();

  std::shared_ptr<EndEffectorList> end_effectors;

 private:
  FunctionResult pass(FunctionResult (EndEffectorBase::*operation)());
};

}  // namespace tarvic_core
