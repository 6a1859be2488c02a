#pragma once
// The fast byte commands of the smart actuators (port 2335): setters sent without waiting,
// the three queries, the liveness probe, and their group forms. A frame is the command byte
// and big-endian float32 values; a finite value that overflows float32 is FAIL (logged) before
// anything is sent. A query's reply counts only when it comes from the asked actuator, echoes
// the query's command word and holds the decoded bytes; anything else is no reply.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk {

struct FastPvcReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{};
  int timeout = 1;
};

struct FastPvctReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<double> position{}, velocity{}, current{}, torque{};
  int timeout = 1;
};

struct FastErrorReading {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<std::int32_t> error_code;  // none without a reply
};

struct FastGroupPvcReading {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<double>> positions, velocities, currents;
  std::vector<int> timeouts;
};

struct FastGroupPvctReading {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<double>> positions, velocities, currents, torques;
  std::vector<int> timeouts;
};

struct FastGroupErrors {
  FunctionResult result = FunctionResult::FAIL;
  std::vector<std::optional<std::int32_t>> errors;  // none for an actuator that gave no reply
};

namespace protocol_fast {

// The frame of `word` with `values` as big-endian float32; nothing (logged) when a finite value
// does not fit a float32.
std::optional<Bytes> encode_frame(MVKFastCommandWord word, std::initializer_list<double> values);

FunctionResult fast_set_enable(std::string_view server_ip);
FunctionResult fast_set_disable(std::string_view server_ip);
FunctionResult fast_set_clear_fault(std::string_view server_ip);
FunctionResult fast_set_position_mode(std::string_view server_ip);
FunctionResult fast_set_velocity_mode(std::string_view server_ip);
FunctionResult fast_set_torque_mode(std::string_view server_ip);
FunctionResult fast_set_current_mode(std::string_view server_ip);
FunctionResult fast_set_pd_mode(std::string_view server_ip);
FunctionResult fast_set_position_control(std::string_view server_ip, double position, double velocity_ff = 0.0,
                                         double current_ff = 0.0);
FunctionResult fast_set_velocity_control(std::string_view server_ip, double velocity, double current_ff = 0.0);
FunctionResult fast_set_torque_control(std::string_view server_ip, double torque);
FunctionResult fast_set_current_control(std::string_view server_ip, double current);
FunctionResult fast_set_pd_control(std::string_view server_ip, double position);
FunctionResult fast_set_pid_param_imm(std::string_view server_ip, double position_control_kp, double velocity_control_kp,
                                      double velocity_control_ki);
FunctionResult fast_set_pd_param_imm(std::string_view server_ip, double pd_control_kp, double pd_control_kd);

FastPvcReading fast_get_pvc(std::string_view server_ip);
FastPvctReading fast_get_pvct(std::string_view server_ip);
FastErrorReading fast_get_error(std::string_view server_ip);
// SUCCESS when the actuator answered anything (or its communication is off); sends GET_PVC
// instead of WATCH_DOG for version "v1".
FunctionResult fast_watchdog(std::string_view server_ip, std::string_view version = "v2");
// The mode setter's result; nothing (and nothing sent) for a mode without a fast command.
std::optional<FunctionResult> fast_set_mode_of_operation(std::string_view server_ip, int mode_of_operation);

using Ips = std::span<const std::string>;
using Values = std::vector<double>;
FunctionResult fast_set_enable_group(Ips server_ips);
FunctionResult fast_set_disable_group(Ips server_ips);
FunctionResult fast_set_clear_fault_group(Ips server_ips);
FunctionResult fast_set_mode_of_operation_group(Ips server_ips, const std::vector<int>& mode_of_operations);
FunctionResult fast_set_position_control_group(Ips server_ips, const Values& positions,
                                               const std::optional<Values>& velocity_ffs = std::nullopt,
                                               const std::optional<Values>& current_ffs = std::nullopt);
FunctionResult fast_set_velocity_control_group(Ips server_ips, const Values& velocities,
                                               const std::optional<Values>& current_ffs = std::nullopt);
FunctionResult fast_set_torque_control_group(Ips server_ips, const Values& torques);
FunctionResult fast_set_current_control_group(Ips server_ips, const Values& currents);
FunctionResult fast_set_pd_control_group(Ips server_ips, const Values& positions);
FunctionResult fast_set_pid_param_imm_group(Ips server_ips, const Values& position_control_kps,
                                            const Values& velocity_control_kps, const Values& velocity_control_kis);
FunctionResult fast_set_pd_param_imm_group(Ips server_ips, const Values& pd_control_kps, const Values& pd_control_kds);

FastGroupPvcReading fast_get_pvc_group(Ips server_ips);
FastGroupPvctReading fast_get_pvct_group(Ips server_ips);
FastGroupErrors fast_get_error_group(Ips server_ips);

}  // namespace protocol_fast
}  // namespace tarvic_core::zq_mvk
