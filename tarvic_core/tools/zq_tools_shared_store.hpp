#pragma once
// A key-value store in POSIX shared memory that several processes use at once: the
// blackboard exchange between the control process and its children, and the update child.
//
// The memory holds a fixed number of slots, each with room for one key and one value.
// Every operation takes one process-shared robust mutex, so it is atomic with respect to
// the other processes; a process that dies while holding it does not block the others.
// A value is always read and written whole: each slot keeps two buffers and a store writes
// the one not in use and then switches over, so even a writer killed half way leaves the
// previous value intact. A value larger than a slot is refused, never cut short.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core {

struct SharedStoreLayout {
  std::uint32_t slot_count = 16;
  std::uint32_t key_capacity = 64;           // bytes of a key
  std::uint32_t value_capacity = 64 * 1024;  // bytes of a value
};

enum class SharedStoreStatus {
  OK,
  NOT_FOUND,        // get or erase of a key that the store does not hold
  KEY_INVALID,      // empty, or longer than the key capacity
  VALUE_TOO_LARGE,  // longer than the value capacity
  STORE_FULL,       // a new key and no free slot
  LOCK_FAILED,      // the mutex cannot be taken (left unrecoverable)
  NOT_OPEN,         // the store object holds no mapping
  SLOT_CORRUPT,     // a slot's recorded key or value length does not fit the slot
};

std::string_view shared_store_status_name(SharedStoreStatus status);

class SharedStore {
 public:
  // A new store under `name` ("/" followed by letters, digits, '_', '-' or '.'). It fails when
  // a store of that name exists, or when its memory cannot be reserved in full (a full
  // /dev/shm); errno then tells why. The creating object removes the name when it is destroyed,
  // and so does the process's end through process_exit, which skips that destructor;
  // processes that opened the store keep their mapping until they close it.
  static std::optional<SharedStore> create(const std::string& name, SharedStoreLayout layout = {});
  // An existing store made by `create`; nullopt when there is none or it is not a store.
  static std::optional<SharedStore> open(const std::string& name);

  SharedStore(SharedStore&& other) noexcept;
  SharedStore& operator=(SharedStore&& other) noexcept;
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;
  ~SharedStore();

  const std::string& name() const noexcept { return name_; }
  SharedStoreLayout layout() const;

  SharedStoreStatus set(std::string_view key, std::string_view value);
  // All pairs stored under one lock: another process sees all of them or none. Nothing is
  // stored when any pair would fail (invalid key, value too large, not enough free slots).
  SharedStoreStatus set_many(const std::vector<std::pair<std::string, std::string>>& pairs);
  // The value of `key` into `value`: OK, NOT_FOUND, SLOT_CORRUPT (the slot's lengths do not
  // fit it, so nothing is read), LOCK_FAILED or NOT_OPEN.
  SharedStoreStatus read(std::string_view key, std::string& value) const;
  // The value, or nullopt for every status but OK.
  std::optional<std::string> get(std::string_view key) const;
  // OK when every used slot's lengths fit the slot, else SLOT_CORRUPT.
  SharedStoreStatus verify() const;
  SharedStoreStatus erase(std::string_view key);
  // Every pair, read under one lock; slots that fail verify() are left out.
  std::map<std::string, std::string> snapshot() const;

  // The same with JSON values, kept as their compact text.
  SharedStoreStatus set_json(std::string_view key, const Json& value);
  // nullopt for an absent key and for a value that is not JSON text.
  std::optional<Json> get_json(std::string_view key) const;

 private:
  struct Mapping;
  SharedStore(std::string name, void* base, std::size_t size, bool owner, SharedStoreLayout layout);
  void close();
  SharedStoreStatus store_pairs(std::span<const std::pair<std::string_view, std::string_view>> pairs);

  std::string name_;
  void* base_ = nullptr;
  std::size_t size_ = 0;
  bool owner_ = false;
  SharedStoreLayout layout_;  // checked when mapped; the header in the mapping is not trusted after
};

}  // namespace tarvic_core
