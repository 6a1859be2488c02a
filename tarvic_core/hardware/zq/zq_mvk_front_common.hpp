#pragma once
// What the four front modules share: the lifecycle operations of the shared-socket generations
// and the groups of names that several generations offer alike.
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"

namespace tarvic_core::zq_mvk::front_common {

// Registers a fresh record and the shared socket set for the address.
FunctionResult init_shared(std::string_view server_ip);
// With enable true: switches the actuator's communication on and starts its set's receive
// thread. Anything else changes nothing.
FunctionResult comm(std::string_view server_ip, bool enable);
// The watchdog probe (FF).
FunctionResult check_watchdog(std::string_view server_ip);
// Asks for nothing: measurements are read by query.
FunctionResult subscribe_none(std::string_view server_ip, bool enable);

// The shared objects every generation names.
std::vector<MvkFrontOperation> objects();
// comm_get_root ... reboot_group.
std::vector<MvkFrontOperation> comm_commands();
// The update triggers and discovery.
std::vector<MvkFrontOperation> triggers_and_discovery();
// The control-port commands every generation offers.
std::vector<MvkFrontOperation> ctrl_commands_all();

// What v2 and v2_subscribe share (all but the four fast readings and subscribe).
std::vector<MvkFrontOperation> v2_shared();

inline void append(std::vector<MvkFrontOperation>& to, const std::vector<MvkFrontOperation>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace tarvic_core::zq_mvk::front_common
