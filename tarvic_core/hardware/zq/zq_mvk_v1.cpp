// Front module of generation v1: no torque or PD set-points and no absolute encoder; torque
// readings repeat the current; the fast gain setters go over JSON; the probe is GET_PVC.
#include "tarvic_core/hardware/zq/zq_mvk_front_common.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"

namespace tarvic_core::zq_mvk::zq_mvk_v1 {

namespace {

// This generation reports no torque, so the reading is one control-protocol get_pvc reading with
// its current repeated in the torque slot; the result and the time-out flag pass through
// unchanged.
PvctReading get_pvct(std::string_view server_ip) {
  const PvcReading pvc = protocol_ctrl::get_pvc(server_ip);
  return {pvc.result, pvc.position, pvc.velocity, pvc.current, pvc.current, pvc.timeout};
}

// The currents are copied, not moved, because the same vector fills both the current list and the
// torque list. The braced list is evaluated left to right, so moving it into the first would leave
// the second empty. Positions, velocities and time-outs are moved.
GroupPvctReading get_pvct_group(std::span<const std::string> server_ips) {
  GroupPvcReading pvc = protocol_ctrl::get_pvc_group(server_ips);
  GroupPvctReading out{pvc.result, std::move(pvc.positions), std::move(pvc.velocities), pvc.currents,
                       pvc.currents, std::move(pvc.timeouts)};
  return out;
}

// Same mapping for the fast reading: fast_get_pvc's current doubles as the torque.
FastPvctReading fast_get_pvct(std::string_view server_ip) {
  const FastPvcReading pvc = protocol_fast::fast_get_pvc(server_ip);
  return {pvc.result, pvc.position, pvc.velocity, pvc.current, pvc.current, pvc.timeout};
}

FastGroupPvctReading fast_get_pvct_group(std::span<const std::string> server_ips) {
  FastGroupPvcReading pvc = protocol_fast::fast_get_pvc_group(server_ips);
  return {pvc.result, std::move(pvc.positions), std::move(pvc.velocities), pvc.currents, pvc.currents,
          std::move(pvc.timeouts)};
}

// The fast gain setter goes over the JSON control protocol's immediate PID setter. It names only
// the position kp and the velocity kp and ki; every other member of the argument struct keeps its
// default.
FunctionResult fast_set_pid_param_imm(std::string_view server_ip, double position_control_kp, double velocity_control_kp,
                                      double velocity_control_ki) {
  return protocol_ctrl::set_pid_param_imm(server_ip, {.control_position_kp = position_control_kp,
                                                      .control_velocity_kp = velocity_control_kp,
                                                      .control_velocity_ki = velocity_control_ki});
}

// The PD gains go through the same JSON setter, with only the two PD members named.
FunctionResult zq_mvk_set_control_pd_fast(std::string_view server_ip, double pd_control_kp, double pd_control_kd) {
  return protocol_ctrl::set_pid_param_imm(server_ip, {.control_pd_kp = pd_control_kp, .control_pd_kd = pd_control_kd});
}

// This generation has no fast torque command: nothing is sent.
FunctionResult fast_set_torque_control(std::string_view, double) { return FunctionResult::NOT_EXECUTE; }
// The group form likewise sends nothing and gives NOT_EXECUTE, whatever the address list or the
// values.
FunctionResult fast_set_torque_control_group(std::span<const std::string>, const std::vector<double>&) {
  return FunctionResult::NOT_EXECUTE;
}

// Liveness is judged by the fast watchdog exchange, passed this generation's name "v1".
FunctionResult check(std::string_view server_ip) { return protocol_fast::fast_watchdog(server_ip, "v1"); }

}  // namespace

// Built once on the first call, as a function-local static, so concurrent first calls still build
// it once; afterwards it is shared as a const reference.
const MvkFrontModule& module() {
  static const MvkFrontModule instance = [] {
    namespace f = protocol_fast;
    using namespace front_common;
    // The shared lists come first: objects, communication commands, triggers and discovery, then
    // all control commands.
    std::vector<MvkFrontOperation> ops = objects();
    append(ops, comm_commands());
    append(ops, triggers_and_discovery());
    append(ops, ctrl_commands_all());
    // The fast protocol's operations this generation serves directly; the fast torque, PD,
    // PID-parameter and pvct operations are not among them.
    append(ops, {{"fast_set_enable", &f::fast_set_enable},
                 {"fast_set_disable", &f::fast_set_disable},
                 {"fast_set_clear_fault", &f::fast_set_clear_fault},
                 {"fast_set_position_control", &f::fast_set_position_control},
                 {"fast_set_velocity_control", &f::fast_set_velocity_control},
                 {"fast_set_current_control", &f::fast_set_current_control},
                 {"fast_get_pvc", &f::fast_get_pvc},
                 {"fast_get_error", &f::fast_get_error},
                 {"fast_set_mode_of_operation", &f::fast_set_mode_of_operation},
                 {"fast_watchdog", &f::fast_watchdog},
                 {"fast_set_enable_group", &f::fast_set_enable_group},
                 {"fast_set_disable_group", &f::fast_set_disable_group},
                 {"fast_set_clear_fault_group", &f::fast_set_clear_fault_group},
                 {"fast_set_mode_of_operation_group", &f::fast_set_mode_of_operation_group},
                 {"fast_set_position_control_group", &f::fast_set_position_control_group},
                 {"fast_set_velocity_control_group", &f::fast_set_velocity_control_group},
                 {"fast_set_current_control_group", &f::fast_set_current_control_group},
                 {"fast_get_pvc_group", &f::fast_get_pvc_group},
                 {"fast_get_error_group", &f::fast_get_error_group}});
    // This generation's own entries: the torque readings built above, the JSON gain setters, the
    // torque commands that send nothing, and the lifecycle with the shared init. The name
    // "fast_watch_dog" is served by the fast_get_pvct reading, while "check" uses fast_watchdog.
    append(ops, {{"get_pvct", &get_pvct},
                 {"get_pvct_group", &get_pvct_group},
                 {"fast_watch_dog", &fast_get_pvct},
                 {"fast_get_pvct", &fast_get_pvct},
                 {"fast_set_pid_param_imm", &fast_set_pid_param_imm},
                 {"zq_mvk_set_control_pd_fast", &zq_mvk_set_control_pd_fast},
                 {"fast_get_pvct_group", &fast_get_pvct_group},
                 {"fast_set_torque_control", &fast_set_torque_control},
                 {"fast_set_torque_control_group", &fast_set_torque_control_group},
                 {"init", &init_shared},
                 {"comm", &comm},
                 {"check", &check},
                 {"subscribe", &subscribe_none}});
    // The module carries the generation name "v1" with the operations in the order they were
    // appended.
    return MvkFrontModule("v1", ops);
  }();
  return instance;
}

}  // namespace tarvic_core::zq_mvk::zq_mvk_v1
