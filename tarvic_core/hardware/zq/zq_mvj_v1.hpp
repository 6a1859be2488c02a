#pragma once
// The front of the smart encoder driver: registration, switching communication on, the
// liveness check, and every command module, under one include.
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_broadcast.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_comm.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_ota.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"

namespace tarvic_core::zq_mvj {

// Registers a fresh record (communication off) and the shared socket set for the address;
// sends nothing. Always SUCCESS.
FunctionResult init(std::string_view server_ip);
// Switches communication on when `enable` is true (never off). SUCCESS, or FAIL for an
// address that init never registered (logged).
FunctionResult comm(std::string_view server_ip, bool enable = true);
// One watchdog request: SUCCESS when the encoder answered, FAIL otherwise.
FunctionResult check(std::string_view server_ip);

}  // namespace tarvic_core::zq_mvj
