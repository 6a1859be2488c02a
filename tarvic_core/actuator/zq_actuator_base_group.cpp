/*
 * Defines the group's constructor and its six lifecycle steps. The constructor copies the given
 * shared pointers in the given order; each step ignores its options and returns SUCCESS, which
 * gives a derived group a do-nothing definition it may call.
 */
#include "tarvic_core/actuator/zq_actuator_base_group.hpp"

#include <stdexcept>

namespace tarvic_core {

ActuatorBaseGroup::ActuatorBaseGroup(const ActuatorList& members) {
  actuators.reserve(members.size());
  for (const auto& actuator : members) {
    // An empty pointer throws before construction ends, so no group ever holds an empty member.
    if (!actuator) throw std::invalid_argument("Actuator is not instance of ActuatorBase");
    actuators.push_back(actuator);
  }
}

FunctionResult ActuatorBaseGroup::init(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
FunctionResult ActuatorBaseGroup::comm(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
FunctionResult ActuatorBaseGroup::check(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
FunctionResult ActuatorBaseGroup::subscribe(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
FunctionResult ActuatorBaseGroup::upload(const LifecycleOptions&) { return FunctionResult::SUCCESS; }
FunctionResult ActuatorBaseGroup::download(const LifecycleOptions&) { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
