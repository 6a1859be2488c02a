#pragma once
// Firmware-update triggers: one JSON request to the actuator's communication port (2334), sent
// without waiting for a reply. SUCCESS once the request is handed over (also while the
// actuator's communication is off, when nothing is sent); FAIL for an address not registered.
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"

namespace tarvic_core::zq_mvk::protocol_ota {

FunctionResult ota(std::string_view server_ip);
FunctionResult ota_test(std::string_view server_ip);
FunctionResult ota_devel(std::string_view server_ip);
FunctionResult ota_cloud(std::string_view server_ip);
FunctionResult ota_custom(std::string_view server_ip, std::string_view version_str);
FunctionResult ota_driver(std::string_view server_ip);
FunctionResult ota_driver_test(std::string_view server_ip);
FunctionResult ota_driver_devel(std::string_view server_ip);
FunctionResult ota_driver_cloud(std::string_view server_ip);
FunctionResult ota_driver_custom(std::string_view server_ip, std::string_view version_str);

}  // namespace tarvic_core::zq_mvk::protocol_ota
