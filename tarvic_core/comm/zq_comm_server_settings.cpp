/*
 * Builds the listen settings of one channel server from a JSON mapping and checks client addresses
 * against them. comm_server_settings starts from the struct's bind address and the caller's
 * default port, then overrides bind_address, the named port key and allowed_clients, each only
 * when the key is present and not null. allowed_list turns allowed_clients into dotted IPv4 texts
 * through canonical_ipv4, logging and dropping bad entries. client_allowed later matches a peer's
 * address text against that list.
 */
#include "tarvic_core/comm/zq_comm_server_settings.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

// The dotted form of an IPv4 address text, as the socket layer names peers; nullopt when the
// text is no IPv4 address.
std::optional<std::string> canonical_ipv4(std::string_view text) {
  in_addr address{};
  // inet_pton returns 1 only for a valid IPv4 text; printing the parsed address back with
  // inet_ntop gives the exact form that client_allowed compares against.
  if (::inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  char buffer[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, buffer, sizeof buffer);
  return std::string(buffer);
}

std::vector<std::string> allowed_list(const Json& value) {
  std::vector<std::string> allowed;
  const Json entries = value.is_string() ? Json::array({value}) : value;
  if (!entries.is_array()) {
    Logger::instance().print_error(fmt::format(
        "comm allowed_clients {} is no list of addresses; no client is served", json_dumps(value)));
    // An empty vector, not nullopt, is returned, so the caller stores an empty list and
    // client_allowed then refuses every address.
    return allowed;
  }
  for (const auto& entry : entries) {
    // An entry that is not a string, such as a number or a mapping, is dropped just like
    // unparsable text.
    const auto address = entry.is_string() ? canonical_ipv4(entry.get<std::string>()) : std::nullopt;
    if (!address) {
      Logger::instance().print_error(
          fmt::format("comm allowed_clients entry {} is no IPv4 address; left out", json_dumps(entry)));
      continue;
    }
    allowed.push_back(*address);
  }
  return allowed;
}

}  // namespace

bool CommServerSettings::client_allowed(std::string_view ip) const {
  // nullopt means no restriction; an empty list means nobody is served.
  if (!allowed_clients) return true;
  // A plain string comparison, so `ip` must already be in the dotted form that inet_ntop writes.
  return std::find(allowed_clients->begin(), allowed_clients->end(), ip) != allowed_clients->end();
}

CommServerSettings comm_server_settings(const Json& comm_section, std::string_view port_key,
                                        std::uint16_t default_port) {
  CommServerSettings settings;
  settings.port = default_port;
  // A section that is not a mapping leaves the default bind address and `default_port` unchanged.
  if (!comm_section.is_object()) return settings;
  // An address that does not parse is kept as written: the bind then fails and says so,
  // rather than the server quietly listening on every interface.
  if (const Json* address = json_find(comm_section, "bind_address"); address != nullptr && !address->is_null()) {
    // A value that is not a string keeps its JSON text; for example, bind_address: 5 becomes "5".
    settings.bind_address = address->is_string() ? address->get<std::string>() : json_dumps(*address);
  }
  if (const Json* port = json_find(comm_section, port_key); port != nullptr && !port->is_null()) {
    // The range is checked before the cast so that 70000 falls back to the default instead of
    // wrapping to 4464; a real such as 4196.0 is not an integer and also falls back.
    if (port->is_number_integer() && port->get<long long>() >= 0 && port->get<long long>() <= 65535) {
      settings.port = static_cast<std::uint16_t>(port->get<long long>());
    } else {
      Logger::instance().print_error(fmt::format("comm {} {} is no port number; {} is used", port_key,
                                                 json_dumps(*port), default_port));
    }
  }
  if (const Json* allowed = json_find(comm_section, "allowed_clients"); allowed != nullptr && !allowed->is_null()) {
    settings.allowed_clients = allowed_list(*allowed);
  }
  return settings;
}

CommServerSettings comm_server_settings(std::string_view port_key, std::uint16_t default_port) {
  // Goes through gl_config, so the first call reads the configuration file and can end the process
  // on a bad one.
  return comm_server_settings(config_section("comm"), port_key, default_port);
}

}  // namespace tarvic_core
