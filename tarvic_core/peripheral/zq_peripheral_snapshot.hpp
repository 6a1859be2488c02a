#pragma once
// A reader's snapshot: control names in a fixed order, each with the value it held when
// the snapshot was taken. The caller owns it; later changes of the reader never reach it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/peripheral/zq_peripheral_value_with_history.hpp"

namespace tarvic_core {

class PeripheralSnapshot {
 public:
  using Entry = std::pair<std::string, PeripheralValue>;

  // Replaces the value of `key`, or appends the key at the end.
  void set(std::string_view key, PeripheralValue value);
  // nullptr when the snapshot lacks `key`.
  const PeripheralValue* find(std::string_view key) const;
  // The value of `key`, or the empty value when the snapshot lacks it.
  PeripheralValue get(std::string_view key) const;
  void erase(std::string_view key);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  // One line: {'key': value, ...} in snapshot order.
  std::string text() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace tarvic_core
