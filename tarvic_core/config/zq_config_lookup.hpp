#pragma once
// Look-ups into configuration and JSON documents that never throw and that keep an
// absent key apart from a key present with null.
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core {

// The value under `key`, or nullptr when `object` is not a mapping or has no such key.
// A key present with null yields a pointer to a null value.
const Json* json_find(const Json& object, std::string_view key);

// A top-level section of the process configuration; an empty mapping when it is absent
// or not a mapping.
const Json& config_section(std::string_view name);
// The same from a configuration already read or installed; an empty mapping when there is
// none yet (no file is read).
const Json& config_section_if_present(std::string_view name);

// True only for the boolean true itself (not for 1 or "yes").
bool json_is_true(const Json* value);

// A switch that is on when the key is absent and otherwise only when it is the boolean true
// itself (1, "true" or null turn it off).
bool json_switch_on_by_default(const Json& object, std::string_view key);

// The truth value of a configuration value as a dynamic language reads it:
// null, false, 0, 0.0, "", [] and {} are false; everything else is true.
bool json_truthy(const Json& value);

// Typed reads with a default for an absent key. A present value of another type also
// yields the default (a reader must never throw on a configuration file).
bool json_bool_or(const Json& object, std::string_view key, bool fallback);
double json_number_or(const Json& object, std::string_view key, double fallback);
long long json_int_or(const Json& object, std::string_view key, long long fallback);
std::string json_string_or(const Json& object, std::string_view key, std::string_view fallback);

}  // namespace tarvic_core
