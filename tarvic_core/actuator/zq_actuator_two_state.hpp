#pragma once
// The common shape of the two-state outputs (digital output, LED): a commanded state held
// in memory. init, comm and check do nothing; subscribe, upload and download stay
// abstract for the concrete output that carries the state to a device.
#include "tarvic_core/actuator/zq_actuator_base.hpp"
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

template <NamedEnum State>
class ActuatorTwoStateOutput : public ActuatorBase {
 public:
  explicit ActuatorTwoStateOutput(std::string id = "") : ActuatorBase(std::move(id)) {}

  FunctionResult init(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult comm(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }
  FunctionResult check(const LifecycleOptions&) override { return FunctionResult::SUCCESS; }

  State get_state() const { return state; }

  // Takes the state as an integer from any caller; a value that is not a member of State
  // is ignored and `state` keeps its value.
  void set_state(int value) {
    if (auto member = enum_from_value<State>(value)) state = *member;
  }

  State state = State{};  // every two-state enumeration has its "off" member at 0
};

}  // namespace tarvic_core
