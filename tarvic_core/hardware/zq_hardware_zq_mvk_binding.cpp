/*
 * Builds a ZqMvkFront from a front module by looking up each slot's name in the module under the
 * slot's exact function type. A slot whose name or signature the module lacks stays empty.
 * zq_mvk_front_filled then reports which slots ended up filled. Both functions expand the same
 * ZQ_MVK_FRONT_SLOTS list, so a slot added to ZqMvkFront but not to that list is neither bound nor
 * reported.
 */
#include "tarvic_core/hardware/zq_hardware_zq_mvk_binding.hpp"

#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"

// Every slot of ZqMvkFront, by name.
#define ZQ_MVK_FRONT_SLOTS(X)                                                                                \
  X(init) X(comm) X(check) X(subscribe) X(set_config) X(set_pid_param_imm) X(set_control_param_imm)          \
  X(set_mode_of_operation) X(set_position_control) X(set_velocity_control) X(set_torque_control)            \
  X(set_current_control) X(set_pd_control) X(set_enable) X(set_disable) X(set_clear_fault) X(set_zero)      \
  X(reboot) X(set_absolute_zero) X(get_absolute_position) X(get_error_code) X(get_pvc) X(get_pvct)          \
  X(set_enable_group) X(set_disable_group) X(set_clear_fault_group) X(set_mode_of_operation_group)          \
  X(set_position_control_group) X(set_velocity_control_group) X(set_torque_control_group)                   \
  X(set_current_control_group) X(set_pd_control_group) X(get_pvc_group) X(get_pvct_group)                  \
  X(get_error_code_group) X(fast_set_enable) X(fast_set_disable) X(fast_set_clear_fault)                    \
  X(fast_set_mode_of_operation) X(fast_set_position_control) X(fast_set_velocity_control)                   \
  X(fast_set_torque_control) X(fast_set_current_control) X(fast_set_pd_control) X(fast_set_pid_param_imm)   \
  X(fast_set_pd_param_imm) X(zq_mvk_set_control_pd_fast) X(fast_get_pvc) X(fast_get_pvct) X(fast_get_error) \
  X(fast_set_enable_group) X(fast_set_disable_group) X(fast_set_clear_fault_group)                          \
  X(fast_set_mode_of_operation_group) X(fast_set_position_control_group) X(fast_set_velocity_control_group) \
  X(fast_set_torque_control_group) X(fast_set_current_control_group) X(fast_set_pd_control_group)           \
  X(fast_get_pvc_group) X(fast_get_pvct_group) X(fast_get_error_group)

namespace tarvic_core {

namespace {

// The module's function of the slot's own signature, if it has one under that name.
template <class R, class... A>
void bind_slot(const zq_mvk::MvkFrontModule& module, std::string_view name, std::function<R(A...)>& slot) {
  // The lookup asks for the slot's own signature R(A...). A function of the same name but another
  // signature yields no pointer, and the slot keeps its previous value, which is empty on a
  // freshly made front.
  if (auto* function = module.template find<R(A...)>(name)) slot = function;
}

}  // namespace

std::shared_ptr<ZqMvkFront> zq_mvk_front_of(const zq_mvk::MvkFrontModule& module, std::string name) {
  auto front = std::make_shared<ZqMvkFront>();
  front->name = std::move(name);
// #slot turns the member name into the lookup string, so the name searched in the module always
// equals the member's name.
#define ZQ_MVK_BIND(slot) bind_slot(module, #slot, front->slot);
  ZQ_MVK_FRONT_SLOTS(ZQ_MVK_BIND)
#undef ZQ_MVK_BIND
  return front;
}

std::vector<std::string_view> zq_mvk_front_filled(const ZqMvkFront& front) {
  std::vector<std::string_view> names;
#define ZQ_MVK_FILLED(slot) \
  if (front.slot) names.push_back(#slot);
  // Names come out in the order of ZQ_MVK_FRONT_SLOTS. They view string literals, so they stay
  // valid after `front` is gone.
  ZQ_MVK_FRONT_SLOTS(ZQ_MVK_FILLED)
#undef ZQ_MVK_FILLED
  return names;
}

}  // namespace tarvic_core
