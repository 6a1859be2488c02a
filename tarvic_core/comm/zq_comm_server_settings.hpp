#pragma once
// Where the servers of the channels listen and whom they serve, read from the `comm` section:
//
//   comm:
//     bind_address: "0.0.0.0"       # the address every server binds (default "0.0.0.0")
//     allowed_clients: [127.0.0.1]   # optional: only these client addresses are served
//     raw_port: 4196                 # TCP hex server
//     json_port: 4197                # UDP JSON channel
//     sim_port: 12345                # UDP simulator channel
//
// Without `allowed_clients` every client is served. With it, a connection or datagram from
// any other address is dropped and logged by the server. An entry that is no IPv4 address
// is logged and left out, so a typo narrows the list, never widens it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core {

inline constexpr std::uint16_t COMM_RAW_PORT = 4196;
inline constexpr std::uint16_t COMM_JSON_PORT = 4197;
inline constexpr std::uint16_t COMM_SIM_PORT = 12345;
inline constexpr std::string_view COMM_DEFAULT_BIND_ADDRESS = "0.0.0.0";

struct CommServerSettings {
  std::string bind_address{COMM_DEFAULT_BIND_ADDRESS};
  std::uint16_t port = 0;  // 0 lets the system pick a free port
  // Dotted IPv4 addresses; nullopt serves every client.
  std::optional<std::vector<std::string>> allowed_clients;

  bool client_allowed(std::string_view ip) const;
};

// The settings of the server whose port is `port_key` under `comm`. A port that is no
// integer from 0 to 65535 is logged at error level and replaced by `default_port`.
CommServerSettings comm_server_settings(const Json& comm_section, std::string_view port_key,
                                        std::uint16_t default_port);
// The same from the process's configuration.
CommServerSettings comm_server_settings(std::string_view port_key, std::uint16_t default_port);

}  // namespace tarvic_core
