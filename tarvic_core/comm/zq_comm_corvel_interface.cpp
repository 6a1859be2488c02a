/*
 * Builds the process-wide blackboard and fans each whole-state operation out over the comm, app,
 * hardware, robot and task sections, keyed by those names. Exports collect each section's
 * dictionary under its key. Imports hand each key that is present to its section and ignore keys
 * that are absent. The error and OTA sections stay outside that map. The two exchange steps fix
 * the order of one round: the parent builds its answer before it takes the child's request, and
 * the child takes the parent's answer before it builds its next push.
 */
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

#include <array>
#include <utility>

namespace tarvic_core {

namespace {

// The sections of the whole-state map, in map order.
template <class Self>
auto map_sections(Self& self) {
  using Section = std::conditional_t<std::is_const_v<Self>, const CorvelBase, CorvelBase>;
  // Taking the members through self keeps constness, so the const export methods get const section
  // pointers.
  return std::array<std::pair<std::string_view, Section*>, 5>{{
      {"comm", &self.corvel_comm},
      {"app", &self.corvel_app},
      {"hardware", &self.corvel_hardware},
      {"robot", &self.corvel_robot},
      {"task", &self.corvel_task},
  }};
}

template <class Self, class Give>
Json give_map(Self& self, Give&& give) {
  Json map = Json::object();
  for (auto [key, section] : map_sections(self)) map[std::string(key)] = give(*section);
  return map;
}

template <class Apply>
FunctionResult apply_map(CorvelInterface& self, const Json& dict_value, Apply&& apply) {
  // Only a non-object map fails. Each section's own result is dropped, so a malformed section
  // entry still gives SUCCESS.
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  for (auto [key, section] : map_sections(self)) {
    const auto entry = dict_value.find(key);
    if (entry != dict_value.end()) apply(*section, *entry);
  }
  return FunctionResult::SUCCESS;
}

// A push replaces whole section entries of the shared dictionary.
void replace_entries(Json& shared, const Json& pushed) {
  // Keys that the push does not name stay in shared, so a section left out of one round keeps its
  // previous entry.
  if (!shared.is_object()) shared = Json::object();
  for (const auto& [key, entry] : pushed.items()) shared[key] = entry;
}

}  // namespace

// A function-local static, built on the first call. The instance() functions below return members
// of it.
CorvelInterface& CorvelInterface::instance() {
  static CorvelInterface blackboard;
  return blackboard;
}

CorvelAPP& CorvelAPP::instance() { return CorvelInterface::instance().corvel_app; }
CorvelComm& CorvelComm::instance() { return CorvelInterface::instance().corvel_comm; }
CorvelHardware& CorvelHardware::instance() { return CorvelInterface::instance().corvel_hardware; }
CorvelRobot& CorvelRobot::instance() { return CorvelInterface::instance().corvel_robot; }
CorvelError& CorvelError::instance() { return CorvelInterface::instance().corvel_error; }
CorvelOTA& CorvelOTA::instance() { return CorvelInterface::instance().corvel_ota; }

CorvelBase* CorvelInterface::section(std::string_view key) {
  for (auto [name, section] : map_sections(*this)) {
    if (name == key) return section;
  }
  // error is checked after the map, so it can be looked up by key even though the map operations
  // skip it. OTA has no key here and gives nullptr.
  if (key == "error") return &corvel_error;
  return nullptr;
}

Json CorvelInterface::to_dict() const {
  return give_map(*this, [](const CorvelBase& s) { return s.to_dict(); });
}
Json CorvelInterface::read_to_dict() const {
  return give_map(*this, [](const CorvelBase& s) { return s.read_to_dict(); });
}
Json CorvelInterface::write_to_dict() const {
  return give_map(*this, [](const CorvelBase& s) { return s.write_to_dict(); });
}
Json CorvelInterface::update_to_parent_process() {
  return give_map(*this, [](CorvelBase& s) { return s.update_to_parent_process(); });
}
Json CorvelInterface::update_to_children_process() {
  return give_map(*this, [](CorvelBase& s) { return s.update_to_children_process(); });
}

FunctionResult CorvelInterface::from_dict(const Json& dict_value) {
  return apply_map(*this, dict_value, [](CorvelBase& s, const Json& e) { s.from_dict(e); });
}
FunctionResult CorvelInterface::read_from_dict(const Json& dict_value) {
  return apply_map(*this, dict_value, [](CorvelBase& s, const Json& e) { s.read_from_dict(e); });
}
FunctionResult CorvelInterface::write_from_dict(const Json& dict_value) {
  return apply_map(*this, dict_value, [](CorvelBase& s, const Json& e) { s.write_from_dict(e); });
}
FunctionResult CorvelInterface::update_from_parent_process(const Json& dict_value) {
  return apply_map(*this, dict_value,
                   [](CorvelBase& s, const Json& e) { s.update_from_parent_process(e); });
}
FunctionResult CorvelInterface::update_from_children_process(const Json& dict_value) {
  return apply_map(*this, dict_value,
                   [](CorvelBase& s, const Json& e) { s.update_from_children_process(e); });
}

void CorvelInterface::forward_channel_writes(std::uint64_t epoch) {
  // The task section numbers its commands itself; it only follows the link.
  for (auto [key, section] : map_sections(*this)) section->forward_writes(epoch, section != &corvel_task);
}

void CorvelInterface::set_forward_link(bool up) {
  for (auto [key, section] : map_sections(*this)) section->set_forward_link(up);
}

void CorvelInterface::parent_exchange_step(const Json& request, Json& response) {
  // The response is built before the request is applied, so its FORWARDED_TAKEN_KEY reports only
  // what earlier rounds took.
  replace_entries(response, update_to_children_process());
  update_from_children_process(request);
}

void CorvelInterface::child_exchange_step(Json& request, const Json& response) {
  // Taking the parent's answer first lets the child drop the writes already acknowledged, so the
  // push built below carries only those still waiting.
  update_from_parent_process(response);
  replace_entries(request, update_to_parent_process());
}

}  // namespace tarvic_core
