#pragma once
// Firmware-update triggers of the smart encoders: one request on the communication port,
// no reply asked. Each gives no value when the transport gave none (always, as no reply is
// awaited), SUCCESS otherwise.
#include <optional>
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"

namespace tarvic_core::zq_mvj {

std::optional<FunctionResult> ota(std::string_view server_ip);
std::optional<FunctionResult> ota_test(std::string_view server_ip);
std::optional<FunctionResult> ota_devel(std::string_view server_ip);
std::optional<FunctionResult> ota_cloud(std::string_view server_ip);
std::optional<FunctionResult> ota_custom(std::string_view server_ip, std::string_view version_str);

}  // namespace tarvic_core::zq_mvj
