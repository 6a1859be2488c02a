// Front module of generation v1_9: JSON only, a socket set of its own per actuator, torque
// served through current, the liveness check by a JSON reading.
#include "tarvic_core/hardware/zq/zq_mvk_front_common.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk::zq_mvk_v1_9 {

namespace {

// Registers a fresh record and a socket set of its own for the address; the set's receive time-out
// is 0.01 seconds. Whatever the registries do with an address already present, this always reports
// SUCCESS.
FunctionResult init(std::string_view server_ip) {
  const std::string ip(server_ip);
  gl_mvk_group().add_mvk(ip, std::make_shared<MVK>(ip));
  gl_mvk_socket_group().add_socket(ip, std::make_shared<MVKSocket>(MVKSocketOptions{.timeout_time = 0.01}));
  return FunctionResult::SUCCESS;
}

// Alive means a control-protocol get_pvc reading answered in time. Any non-zero time-out flag
// gives FAIL, whatever the reading's own result.
FunctionResult check(std::string_view server_ip) {
  return protocol_ctrl::get_pvc(server_ip).timeout ? FunctionResult::FAIL : FunctionResult::SUCCESS;
}

// No torque reading exists here, so the current fills the torque slot as well.
PvctReading get_pvct(std::string_view server_ip) {
  const PvcReading pvc = protocol_ctrl::get_pvc(server_ip);
  return {pvc.result, pvc.position, pvc.velocity, pvc.current, pvc.current, pvc.timeout};
}

// The currents vector is copied into both the current list and the torque list; moving it into the
// first would empty the second.
GroupPvctReading get_pvct_group(std::span<const std::string> server_ips) {
  GroupPvcReading pvc = protocol_ctrl::get_pvc_group(server_ips);
  return {pvc.result, std::move(pvc.positions), std::move(pvc.velocities), pvc.currents, pvc.currents,
          std::move(pvc.timeouts)};
}

// A torque group command is sent as a current group command. The torques are passed unchanged as
// currents, the reply switch is forwarded, and the resulting reading is given back as it is.
GroupPvctReading set_torque_control_group(std::span<const std::string> server_ips,
                                          const protocol_ctrl::TorqueControlGroupArgs& args) {
  return protocol_ctrl::set_current_control_group(server_ips, {.currents = args.torques, .reply_enable = args.reply_enable});
}

}  // namespace

// Built once on the first call and shared. The shared lists are followed by this generation's
// lifecycle, its readings and its torque group command.
const MvkFrontModule& module() {
  static const MvkFrontModule instance = [] {
    using namespace front_common;
    std::vector<MvkFrontOperation> ops = objects();
    append(ops, comm_commands());
    append(ops, triggers_and_discovery());
    append(ops, ctrl_commands_all());
    append(ops, {{"init", &init},
                 {"comm", &comm},
                 {"check", &check},
                 {"subscribe", &subscribe_none},
                 {"get_pvct", &get_pvct},
                 {"get_pvct_group", &get_pvct_group},
                 {"set_torque_control_group", &set_torque_control_group}});
    return MvkFrontModule("v1_9", ops);
  }();
  return instance;
}

}  // namespace tarvic_core::zq_mvk::zq_mvk_v1_9
