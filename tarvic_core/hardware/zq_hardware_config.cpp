#include "tarvic_core/hardware/zq_hardware_config.hpp"

namespace tarvic_core {

// The separate hardware package is no part of this system, so the fallback names this
// system's drivers; its cpu is the one the platform selection recognises.
HardwareConfig::HardwareConfig()
    : parameters(Json{{"device_connected", true},
                      {"cpu", "X64"},
                      {"system", "Linux"},
                      {"hardware_layer", "tarvic-core"},
                      {"zq_mvk", {{"version", "v1"}}},
                      {"zq_mvj", {{"version", "v1"}}}}) {}

}  // namespace tarvic_core
