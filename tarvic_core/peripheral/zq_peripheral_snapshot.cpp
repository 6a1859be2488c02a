/*
 * Keeps a snapshot as key-value pairs in insertion order, with linear lookups.
 */
#include "tarvic_core/peripheral/zq_peripheral_snapshot.hpp"

#include <algorithm>

namespace tarvic_core {

// An existing key is overwritten in place and keeps its position; a new key is appended.
void PeripheralSnapshot::set(std::string_view key, PeripheralValue value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

const PeripheralValue* PeripheralSnapshot::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

// Returns a copy, or the empty value for a missing key.
PeripheralValue PeripheralSnapshot::get(std::string_view key) const {
  const PeripheralValue* value = find(key);
  return value ? *value : PeripheralValue();
}

void PeripheralSnapshot::erase(std::string_view key) {
  std::erase_if(entries_, [key](const Entry& entry) { return entry.first == key; });
}

// Prints entries in order as {'a': A, 'b': B}, using each value's own text; an empty snapshot
// gives {}.
std::string PeripheralSnapshot::text() const {
  std::string line = "{";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) line += ", ";
    line += "'" + entries_[i].first + "': " + entries_[i].second.text();
  }
  line += "}";
  return line;
}

}  // namespace tarvic_core
