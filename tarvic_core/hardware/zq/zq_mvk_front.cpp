/*
 * Builds the named operation tables of the actuator generations and picks one by version text. A
 * module copies its list of name and function pairs into a map ordered by name, and generation
 * lists are made by joining the groups at the end of this file with append. The lifecycle
 * operations work on two process-wide registries: init_shared stores a record and a socket set
 * under an address, and comm looks both up, so init_shared must have run for an address before
 * comm can succeed there.
 */
#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front_common.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_broadcast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_comm.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ota.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk {

// version_ and every map key are string views, not copies, so the version text and each
// operation's name text must outlive the module; the string literals used in the lists here do.
MvkFrontModule::MvkFrontModule(std::string_view version, const std::vector<MvkFrontOperation>& operations)
    : version_(version) {
  // emplace leaves an existing key alone: when joined lists name an operation twice, the first
  // entry stays and the later one is dropped without notice.
  for (const auto& operation : operations) operations_.emplace(operation.name, operation.function);
}

// The names come in the map's order, sorted by text, not in the order of the list the module was
// built from.
std::vector<std::string_view> MvkFrontModule::names() const {
  std::vector<std::string_view> out;
  for (const auto& [name, function] : operations_) out.push_back(name);
  return out;
}

// The bound is fixed at 61: a longer list fails to compile, while a shorter one would leave the
// trailing entries as empty views.
const std::array<std::string_view, 61> ADAPTER_OPERATIONS = {
    "init", "comm", "check", "subscribe", "get_absolute_position", "set_absolute_zero", "set_config", "get_pvc",
    "get_pvct", "get_error_code", "set_pid_param_imm", "set_control_param_imm", "set_mode_of_operation",
    "set_position_control", "set_velocity_control", "set_torque_control", "set_current_control", "set_pd_control",
    "set_enable", "set_disable", "set_zero", "set_clear_fault", "reboot", "set_enable_group", "set_disable_group",
    "set_clear_fault_group", "get_pvc_group", "get_pvct_group", "get_error_code_group", "set_mode_of_operation_group",
    "set_position_control_group", "set_velocity_control_group", "set_torque_control_group",
    "set_current_control_group", "set_pd_control_group", "fast_set_enable", "fast_set_disable",
    "fast_set_clear_fault", "fast_set_mode_of_operation", "fast_set_position_control", "fast_set_velocity_control",
    "fast_set_torque_control", "fast_set_current_control", "fast_set_pd_control", "fast_set_pid_param_imm",
    "fast_set_pd_param_imm", "fast_get_pvc", "fast_get_pvct", "fast_get_error", "fast_set_enable_group",
    "fast_set_disable_group", "fast_set_clear_fault_group", "fast_set_mode_of_operation_group",
    "fast_set_position_control_group", "fast_set_velocity_control_group", "fast_set_torque_control_group",
    "fast_set_current_control_group", "fast_set_pd_control_group", "fast_get_pvc_group", "fast_get_pvct_group",
    "fast_get_error_group"};

// Comparison is exact, so "V2" or "v2 " also fall back to v1.
const MvkFrontModule& zq_mvk_front_module(std::string_view version) {
  if (version == "v1") return zq_mvk_v1::module();
  if (version == "v1_9") return zq_mvk_v1_9::module();
  if (version == "v2") return zq_mvk_v2::module();
  if (version == "v2_subscribe") return zq_mvk_v2_subscribe::module();
  logger().print_debug("zq_mvk version is not set, default version will be imported");
  return zq_mvk_v1::module();
}

const MvkFrontModule& zq_mvk_front_module_from_config() {
  // The fallback text "UNKNOWN" equals none of the four names, so whenever it is used the choice
  // ends at v1 with the debug line.
  return zq_mvk_front_module(json_string_or(config_section("zq_mvk"), "version", "UNKNOWN"));
}

namespace front_common {

FunctionResult init_shared(std::string_view server_ip) {
  const std::string ip(server_ip);
  // A new record on every call: initialising the same address again replaces the stored record, so
  // comm_enable and the measurements start over at false and zero, while holders of the old
  // pointer keep the old record.
  gl_mvk_group().add_mvk(ip, std::make_shared<MVK>(ip));
  // Every address is given the same set from gl_mvk_socket(), so all actuators registered here
  // share one socket set.
  gl_mvk_socket_group().add_socket(ip, gl_mvk_socket());
  return FunctionResult::SUCCESS;
}

FunctionResult comm(std::string_view server_ip, bool enable) {
  // Switching communication off is not handled here: false returns SUCCESS and leaves comm_enable
  // and the set untouched.
  if (!enable) return FunctionResult::SUCCESS;
  auto record = gl_mvk_group().find(server_ip);
  auto set = gl_mvk_socket_group().find(server_ip);
  // Both registries must hold the address, which init_shared provides; otherwise nothing changes
  // and the call fails with a warning.
  if (!record || !set) {
    logger().print_warning(std::string(server_ip) + " zq_mvk actuator not registered");
    return FunctionResult::FAIL;
  }
  record->comm_enable = true;
  set->start();
  return FunctionResult::SUCCESS;
}

FunctionResult check_watchdog(std::string_view server_ip) { return protocol_fast::fast_watchdog(server_ip); }

FunctionResult subscribe_none(std::string_view, bool) { return FunctionResult::SUCCESS; }

// These entries hold an empty std::any: offers() reports each name, but find<F> gives nullptr for
// it because any_cast of an empty any fails.
std::vector<MvkFrontOperation> objects() {
  return {{"Logger", {}}, {"MVK", {}}, {"gl_mvk_group", {}}, {"FunctionResult", {}},
          {"MVKSocket", {}}, {"gl_mvk_socket", {}}, {"gl_mvk_socket_group", {}}};
}

// The communication port's reboot keeps the plain name "reboot" and its config calls carry the
// "comm_" prefix, while the control port lists its own as "ctrl_reboot" and "get_root" and so on,
// so both groups can join one module without one name shadowing another.
std::vector<MvkFrontOperation> comm_commands() {
  return {{"comm_get_root", &protocol_comm::get_root},       {"comm_get_config", &protocol_comm::get_config},
          {"comm_set_config", &protocol_comm::set_config},   {"comm_save_config", &protocol_comm::save_config},
          {"comm_erase_config", &protocol_comm::erase_config}, {"reboot", &protocol_comm::reboot},
          {"reboot_group", &protocol_comm::reboot_group}};
}

std::vector<MvkFrontOperation> triggers_and_discovery() {
  return {{"ota", &protocol_ota::ota},
          {"ota_test", &protocol_ota::ota_test},
          {"ota_devel", &protocol_ota::ota_devel},
          {"ota_cloud", &protocol_ota::ota_cloud},
          {"ota_custom", &protocol_ota::ota_custom},
          {"ota_driver", &protocol_ota::ota_driver},
          {"ota_driver_test", &protocol_ota::ota_driver_test},
          {"ota_driver_devel", &protocol_ota::ota_driver_devel},
          {"ota_driver_cloud", &protocol_ota::ota_driver_cloud},
          {"ota_driver_custom", &protocol_ota::ota_driver_custom},
          {"broadcast_func", &broadcast_func},
          {"broadcast_func_with_filter", &broadcast_func_with_filter}};
}

std::vector<MvkFrontOperation> ctrl_commands_all() {
  namespace c = protocol_ctrl;
  // The list has no set_torque_control or set_pd_control entry, so a module built only from these
  // groups does not offer those names and find returns nullptr for them.
  return {{"get_root", &c::get_root},
          {"get_config", &c::get_config},
          {"set_config", &c::set_config},
          {"save_config", &c::save_config},
          {"erase_config", &c::erase_config},
          {"ctrl_reboot", &c::reboot},
          {"get_pvc", &c::get_pvc},
          {"get_error_code", &c::get_error_code},
          {"set_control_word", &c::set_control_word},
          {"set_enable", &c::set_enable},
          {"set_disable", &c::set_disable},
          {"set_zero", &c::set_zero},
          {"set_calibrate_encoder", &c::set_calibrate_encoder},
          {"set_clear_fault", &c::set_clear_fault},
          {"set_pid_param_imm", &c::set_pid_param_imm},
          {"get_control_param_imm", &c::get_control_param_imm},
          {"set_control_param_imm", &c::set_control_param_imm},
          {"set_mode_of_operation", &c::set_mode_of_operation},
          {"set_position_control", &c::set_position_control},
          {"set_velocity_control", &c::set_velocity_control},
          {"set_current_control", &c::set_current_control},
          {"set_enable_group", &c::set_enable_group},
          {"set_disable_group", &c::set_disable_group},
          {"set_calibrate_encoder_group", &c::set_calibrate_encoder_group},
          {"set_clear_fault_group", &c::set_clear_fault_group},
          {"get_error_code_group", &c::get_error_code_group},
          {"set_current_control_group", &c::set_current_control_group},
          {"get_pvc_group", &c::get_pvc_group},
          {"set_mode_of_operation_group", &c::set_mode_of_operation_group},
          {"set_position_control_group", &c::set_position_control_group},
          {"set_velocity_control_group", &c::set_velocity_control_group}};
}

}  // namespace front_common
}  // namespace tarvic_core::zq_mvk
