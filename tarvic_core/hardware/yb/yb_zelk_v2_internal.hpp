#pragma once
// What the protocol-v2 sources share and callers do not need.
#include <initializer_list>
#include <vector>
#include <string>
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::yb_zelk_v2::detail {

// "<ip> ZELKV2 <name>() <reason>, nothing was sent" at warning level.
void warn_not_sent(std::string_view ip, std::string_view name, std::string_view reason);
// Only motors 0 and 1 exist; any other number is refused with that warning.
bool motor_ok(std::string_view ip, std::string_view name, int motor_number);
std::string motor_target(int motor_number, std::string_view path);
Json request(std::string_view method, std::string_view target);
bool copy_keys(const Json& dict, const std::vector<std::string_view>& keys, Json& request, std::string_view ip,
               std::string_view name);

}  // namespace tarvic_core::yb_zelk_v2::detail
