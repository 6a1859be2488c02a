#pragma once
// Pieces the smart actuator command modules share: building a request, reading a reply's values,
// checking value lists against the address list, and reading a group reply table.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_mvk::detail {

inline Json make_request(std::string_view method, std::string_view target) {
  Json request = Json::object();
  request["method"] = method;
  request["reqTarget"] = target;
  return request;
}

template <class T>
void put_if(Json& request, std::string_view key, const std::optional<T>& value) {
  if (value) request[std::string(key)] = *value;
}

// The reply's value under `key`; null when it lacks the key.
inline Json value_of(const Json& reply, std::string_view key) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(std::string(key));
  return it == reply.end() ? Json() : *it;
}

// A measured number of a reply; empty when the key is missing or holds no number.
inline std::optional<double> number_of(const Json& reply, std::string_view key) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find(std::string(key));
  if (it == reply.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// True when `list` is absent or covers every address; otherwise logs why the call stops.
template <class List>
bool covers(std::string_view command, std::string_view list_name, const std::optional<List>& list, std::size_t count) {
  if (!list || list->size() >= count) return true;
  logger().print_error(std::string(command) + ": " + std::string(list_name) + " holds " + std::to_string(list->size()) +
                       " values for " + std::to_string(count) + " actuators; nothing was sent");
  return false;
}

// The entry of `ip` in a group reply table; nullptr when the table or the entry is missing or
// the entry is not a result object (an actuator whose communication is off).
inline const Json* entry_of(const std::optional<Json>& table, std::string_view ip) {
  if (!table || !table->is_object()) return nullptr;
  auto it = table->find(std::string(ip));
  if (it == table->end() || !it->is_object()) return nullptr;
  return &*it;
}

// Whether every address has its record and socket set, so a transport call can go out.
inline bool registered(std::string_view ip) {
  return gl_mvk_group().find(ip) != nullptr && gl_mvk_socket_group().find(ip) != nullptr;
}
inline bool all_registered(std::span<const std::string> ips) {
  for (const auto& ip : ips) {
    if (!registered(ip)) return false;
  }
  return true;
}

}  // namespace tarvic_core::zq_mvk::detail
