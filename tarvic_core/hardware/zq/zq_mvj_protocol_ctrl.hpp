#pragma once
// Control commands of the smart encoders, on their control port: each sends one JSON request
// and gives the encoder's reply (an object with "status" "OK") or no value.
#include <optional>
#include <string_view>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvj {

std::optional<Json> watchdog(std::string_view server_ip);
std::optional<Json> get_root(std::string_view server_ip);
std::optional<Json> set_root(std::string_view server_ip);
std::optional<Json> get_config(std::string_view server_ip);
// Sends "home_offset" of `dict` when one is given; a configuration without it sends nothing
// and gives no value (logged).
std::optional<Json> set_config(std::string_view server_ip, const std::optional<Json>& dict = std::nullopt);
std::optional<Json> save_config(std::string_view server_ip);
std::optional<Json> reboot(std::string_view server_ip);
std::optional<Json> set_home_offset(std::string_view server_ip, const Json& home_offset);
std::optional<Json> set_home_position(std::string_view server_ip);

// The angle as the encoder reports it: degrees and radians (each missing when the reply
// lacks it), and whether no reply came.
struct MeasuredAngle {
  std::optional<Json> angle;
  std::optional<Json> radian;
  bool timeout = false;
};
MeasuredAngle get_measured(std::string_view server_ip);

struct HomeOffset {
  std::optional<Json> home_offset;
  bool timeout = false;
};
HomeOffset get_home_offset(std::string_view server_ip);

}  // namespace tarvic_core::zq_mvj
