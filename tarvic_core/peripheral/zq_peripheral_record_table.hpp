/*
 * Stores records by name in a deque, which leaves existing entries in place when new ones are
 * added at the end, so references and find() pointers stay valid as the table grows.
 */
#pragma once
// A fixed table of named input records in insertion order. Records hold atomics, so
// they are built in place and never move.
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarvic_core {

template <class Record>
class PeripheralRecordTable {
 public:
  struct Entry {
    template <class... Args>
    explicit Entry(std::string entry_name, Args&&... args)
        : name(std::move(entry_name)), record(std::forward<Args>(args)...) {}
    std::string name;
    Record record;
  };

  // Names are not checked for duplicates; a repeated name is shadowed, since find() returns the
  // first match.
  template <class... Args>
  Record& add(std::string name, Args&&... args) {
    return entries_.emplace_back(std::move(name), std::forward<Args>(args)...).record;
  }

  // Linear search in insertion order; nullptr when the name is absent.
  Record* find(std::string_view name) {
    for (auto& entry : entries_) {
      if (entry.name == name) return &entry.record;
    }
    return nullptr;
  }
  // The const overloads reuse the mutable lookups and give only const access.
  const Record* find(std::string_view name) const { return const_cast<PeripheralRecordTable*>(this)->find(name); }

  // Unlike find(), an unknown name throws std::out_of_range.
  Record& at(std::string_view name) {
    if (Record* record = find(name)) return *record;
    throw std::out_of_range("no input record named " + std::string(name));
  }
  const Record& at(std::string_view name) const { return const_cast<PeripheralRecordTable*>(this)->at(name); }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::deque<Entry> entries_;
};

}  // namespace tarvic_core
