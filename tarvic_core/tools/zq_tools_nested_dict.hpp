#pragma once
// In-place merge of one dictionary tree into another.
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

// Applies `updates` to `original` key by key, in the order of `updates`: where both hold
// a mapping under a key, the two are merged the same way (the target's mapping is
// changed in place, its other keys stay); otherwise the update's value replaces or adds
// the target's (a list replaces a list whole, null is stored as null). No key of the
// target is removed; replaced keys keep their place, new keys follow. Nothing happens
// when either argument is not a mapping.
void update_nested_dict(Json& original, const Json& updates);

}  // namespace tarvic_core
