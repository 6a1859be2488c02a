/*
 * Recurses into update_nested_dict only for a key whose value is a mapping on both sides; every
 * other key is assigned through operator[], which overwrites or appends.
 */
#include "tarvic_core/tools/zq_tools_nested_dict.hpp"

namespace tarvic_core {

void update_nested_dict(Json& original, const Json& updates) {
  if (!original.is_object() || !updates.is_object()) return;
  for (const auto& [key, value] : updates.items()) {
    if (value.is_object()) {
      auto it = original.find(key);
      if (it != original.end() && it->is_object()) {
        update_nested_dict(*it, value);
        continue;
      }
    }
    original[key] = value;
  }
}

}  // namespace tarvic_core
