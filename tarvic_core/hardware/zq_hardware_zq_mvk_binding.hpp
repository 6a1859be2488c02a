#pragma once
// The smart actuator front modules of this system as adapter slot tables: each slot takes the
// module's operation of the same name, when the module offers it with the slot's signature.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq_hardware_zq_mvk_front.hpp"

namespace tarvic_core {

namespace zq_mvk {
class MvkFrontModule;
}

// Fills every slot whose operation `module` offers; `name` names the module in log lines.
std::shared_ptr<ZqMvkFront> zq_mvk_front_of(const zq_mvk::MvkFrontModule& module, std::string name);

// The names of the slots `front` has filled.
std::vector<std::string_view> zq_mvk_front_filled(const ZqMvkFront& front);

}  // namespace tarvic_core
