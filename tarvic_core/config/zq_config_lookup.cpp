/*
 * Reads values from ordered_json documents without throwing. json_find is the single lookup that
 * every other helper here builds on, and the typed helpers return the fallback for an absent key
 * or for a value of another type. config_section and config_section_if_present return references
 * into the process configuration, or to one shared empty mapping, so a returned section stays
 * valid only until that configuration is replaced.
 */
#include "tarvic_core/config/zq_config_lookup.hpp"

namespace tarvic_core {

const Json* json_find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer refers into `object` and stays valid only while `object` is not changed or
  // destroyed.
  return it == object.end() ? nullptr : &*it;
}

namespace {
const Json& empty_section() {
  // Every miss shares one static empty mapping, so callers can be handed a reference instead of a
  // copy.
  static const Json empty = Json::object();
  return empty;
}
const Json& section_of(const Json& parameters, std::string_view name) {
  const Json* section = json_find(parameters, name);
  return (section && section->is_object()) ? *section : empty_section();
}
}  // namespace

// Calls gl_config, so the first use reads the configuration file.
const Json& config_section(std::string_view name) { return section_of(gl_config().parameters, name); }

const Json& config_section_if_present(std::string_view name) {
  const TarvicConfig* config = gl_config_if_present();
  return config != nullptr ? section_of(config->parameters, name) : empty_section();
}

bool json_is_true(const Json* value) { return value && value->is_boolean() && value->get<bool>(); }

bool json_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<long long>() != 0;
    case Json::value_t::number_unsigned: return value.get<unsigned long long>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
  }
}

bool json_switch_on_by_default(const Json& object, std::string_view key) {
  const Json* v = json_find(object, key);
  // A key present with null, 1 or "true" turns the switch off; only absence or the boolean true
  // leaves it on.
  return v == nullptr || json_is_true(v);
}

bool json_bool_or(const Json& object, std::string_view key, bool fallback) {
  const Json* v = json_find(object, key);
  return (v && v->is_boolean()) ? v->get<bool>() : fallback;
}

double json_number_or(const Json& object, std::string_view key, double fallback) {
  const Json* v = json_find(object, key);
  // is_number also accepts signed and unsigned integers, which are converted to double; for
  // example, 3 gives 3.0.
  return (v && v->is_number()) ? v->get<double>() : fallback;
}

long long json_int_or(const Json& object, std::string_view key, long long fallback) {
  const Json* v = json_find(object, key);
  // Only integer types count, so 3.0 yields the fallback.
  return (v && v->is_number_integer()) ? v->get<long long>() : fallback;
}

std::string json_string_or(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* v = json_find(object, key);
  // A number is not turned into text; for example, port: 80 read as a string yields the fallback.
  return (v && v->is_string()) ? v->get<std::string>() : std::string(fallback);
}

}  // namespace tarvic_core
