// Front module of generation v2: every command module's operations as they are, and the
// lifecycle with the shared socket set and the watchdog probe.
#include "tarvic_core/hardware/zq/zq_mvk_front_common.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"

namespace tarvic_core::zq_mvk {

namespace front_common {

// The operations v2 and v2_subscribe share, without the four readings v2_subscribe answers
// from its cache and without subscribe.
std::vector<MvkFrontOperation> v2_shared() {
  namespace c = protocol_ctrl;
  namespace f = protocol_fast;
  // The same shared lists every generation starts from: objects, communication commands, triggers
  // and discovery, and all control commands.
  std::vector<MvkFrontOperation> ops = objects();
  append(ops, comm_commands());
  append(ops, triggers_and_discovery());
  append(ops, ctrl_commands_all());
  // The control-protocol operations that v1 and v1_9 lack: the absolute encoder, the torque and PD
  // set-points and the direct pvct reading, each with its group form where one is listed.
  append(ops, {{"get_absolute_position", &c::get_absolute_position},
               {"set_absolute_zero", &c::set_absolute_zero},
               {"get_pvct", &c::get_pvct},
               {"set_torque_control", &c::set_torque_control},
               {"set_pd_control", &c::set_pd_control},
               {"get_pvct_group", &c::get_pvct_group},
               {"set_torque_control_group", &c::set_torque_control_group},
               {"set_pd_control_group", &c::set_pd_control_group}});
  // Every fast operation except fast_get_pvc, fast_get_pvct and their group forms; each module
  // that uses this list adds those four itself.
  append(ops, {{"fast_get_error", &f::fast_get_error},
               {"fast_get_error_group", &f::fast_get_error_group},
               {"fast_set_clear_fault", &f::fast_set_clear_fault},
               {"fast_set_clear_fault_group", &f::fast_set_clear_fault_group},
               {"fast_set_disable", &f::fast_set_disable},
               {"fast_set_disable_group", &f::fast_set_disable_group},
               {"fast_set_enable", &f::fast_set_enable},
               {"fast_set_enable_group", &f::fast_set_enable_group},
               {"fast_set_mode_of_operation", &f::fast_set_mode_of_operation},
               {"fast_set_mode_of_operation_group", &f::fast_set_mode_of_operation_group},
               {"fast_set_position_control", &f::fast_set_position_control},
               {"fast_set_position_control_group", &f::fast_set_position_control_group},
               {"fast_set_velocity_control", &f::fast_set_velocity_control},
               {"fast_set_velocity_control_group", &f::fast_set_velocity_control_group},
               {"fast_set_torque_control", &f::fast_set_torque_control},
               {"fast_set_torque_control_group", &f::fast_set_torque_control_group},
               {"fast_set_current_control", &f::fast_set_current_control},
               {"fast_set_current_control_group", &f::fast_set_current_control_group},
               {"fast_set_pd_control", &f::fast_set_pd_control},
               {"fast_set_pd_control_group", &f::fast_set_pd_control_group},
               {"fast_watchdog", &f::fast_watchdog},
               {"fast_set_pid_param_imm", &f::fast_set_pid_param_imm},
               {"fast_set_pid_param_imm_group", &f::fast_set_pid_param_imm_group},
               {"fast_set_pd_param_imm", &f::fast_set_pd_param_imm},
               {"fast_set_pd_param_imm_group", &f::fast_set_pd_param_imm_group}});
  // The lifecycle: the shared init, and liveness by check_watchdog. Subscribe is left to each
  // module.
  append(ops, {{"init", &init_shared}, {"comm", &comm}, {"check", &check_watchdog}});
  return ops;
}

}  // namespace front_common

namespace zq_mvk_v2 {

// Built once on the first call, as a function-local static, and shared as a const reference.
const MvkFrontModule& module() {
  static const MvkFrontModule instance = [] {
    namespace f = protocol_fast;
    // Starts from the list shared with v2_subscribe and adds the four readings taken straight from
    // the fast protocol.
    auto ops = front_common::v2_shared();
    // The four readings come from protocol_fast rather than from v2_subscribe's cached records,
    // and subscribe is served by subscribe_none.
    front_common::append(ops, {{"fast_get_pvc", &f::fast_get_pvc},
                               {"fast_get_pvct", &f::fast_get_pvct},
                               {"fast_get_pvc_group", &f::fast_get_pvc_group},
                               {"fast_get_pvct_group", &f::fast_get_pvct_group},
                               {"subscribe", &front_common::subscribe_none}});
    // The generation name given to the module is "v2".
    return MvkFrontModule("v2", ops);
  }();
  return instance;
}

}  // namespace zq_mvk_v2
}  // namespace tarvic_core::zq_mvk
