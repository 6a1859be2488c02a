#pragma once
// What the protocol-v1 sources share and callers do not need.
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::yb_zelk_v1::detail {

// "<ip> ZELKV1 <operation>() <reason>; returns <result>" at warning level.
void warn(std::string_view ip, std::string_view operation, std::string_view reason, std::string_view result);
// {"method": method, "reqTarget": target}
Json request(std::string_view method, std::string_view target);

}  // namespace tarvic_core::yb_zelk_v1::detail
