#include "tarvic_core/tools/zq_tools_shared_store.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

constexpr std::uint64_t kMagic = 0x54525653544f5245ULL;  // "TRVSTORE"
constexpr std::uint32_t kFormat = 1;

struct StoreHeader {
  std::uint64_t magic;  // written last, with release order: the store is ready
  std::uint32_t format;
  std::uint32_t slot_count;
  std::uint32_t key_capacity;
  std::uint32_t value_capacity;
  std::uint64_t slot_stride;
  std::uint64_t total_size;
  pthread_mutex_t mutex;
};

// Followed in memory by the key bytes and the two value buffers.
struct SlotHeader {
  std::uint32_t used;     // 1 once the slot holds a whole key and value
  std::uint32_t current;  // the buffer holding the value (0 or 1)
  std::uint32_t key_length;
  std::uint32_t reserved;
  std::uint64_t length[2];
};

constexpr std::size_t align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::size_t slot_stride(const SharedStoreLayout& layout) {
  return align8(sizeof(SlotHeader) + align8(layout.key_capacity) + 2 * align8(layout.value_capacity));
}

std::size_t slots_offset() { return align8(sizeof(StoreHeader)); }

bool valid_name(const std::string& name) {
  if (name.size() < 2 || name.size() > 200 || name[0] != '/') return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::uint32_t load(const std::uint32_t& field) {
  return std::atomic_ref<const std::uint32_t>(field).load(std::memory_order_acquire);
}
// Release order: everything written before (a key, a value) is in memory before the store,
// also as seen by a process that takes the mutex over from a writer that died.
void publish(std::uint32_t& field, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(field).store(value, std::memory_order_release);
}

// Takes the mutex; a holder that died leaves the slots consistent (see publish), so the
// mutex is marked consistent and used on.
class StoreLock {
 public:
  explicit StoreLock(pthread_mutex_t* mutex) : mutex_(mutex) {
    int rc = pthread_mutex_lock(mutex_);
    if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(mutex_);
    locked_ = rc == 0;
  }
  ~StoreLock() {
    if (locked_) pthread_mutex_unlock(mutex_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool locked() const { return locked_; }

 private:
  pthread_mutex_t* mutex_;
  bool locked_ = false;
};

// The names this process created and still owns, with the process that created them (a copy
// forked without exec must not remove its parent's stores). process_exit removes them: it
// skips the destructors that would, and a name left in /dev/shm outlives every process.
struct OwnedNames {
  std::mutex mutex;
  std::vector<std::pair<std::string, pid_t>> names;
};

// Never destroyed: process_exit may run while the static objects are being destroyed.
OwnedNames& owned_names() {
  static auto* names = new OwnedNames();
  return *names;
}

void remove_owned_names() {
  OwnedNames& owned = owned_names();
  std::lock_guard lock(owned.mutex);
  for (const auto& [name, creator] : owned.names) {
    if (creator == getpid()) shm_unlink(name.c_str());
  }
  owned.names.clear();
}

void own_name(const std::string& name) {
  static std::once_flag hooked;
  std::call_once(hooked, [] { process_exit_hook(remove_owned_names); });
  OwnedNames& owned = owned_names();
  std::lock_guard lock(owned.mutex);
  owned.names.emplace_back(name, getpid());
}

void disown_name(const std::string& name) {
  OwnedNames& owned = owned_names();
  std::lock_guard lock(owned.mutex);
  std::erase_if(owned.names, [&](const auto& entry) { return entry.first == name && entry.second == getpid(); });
}

}  // namespace

// Views into the mapped memory; every access happens under the store's mutex. Sizes come
// from the layout this process checked when it mapped the store, never from the header
// again: another process can write any bytes into the mapping.
struct SharedStore::Mapping {
  StoreHeader* header;
  SharedStoreLayout layout;
  std::size_t stride;

  Mapping(void* base, SharedStoreLayout checked)
      : header(static_cast<StoreHeader*>(base)), layout(checked), stride(slot_stride(checked)) {}

  std::byte* slot_base(std::uint32_t index) const {
    return reinterpret_cast<std::byte*>(header) + slots_offset() + index * stride;
  }
  SlotHeader& slot(std::uint32_t index) const { return *reinterpret_cast<SlotHeader*>(slot_base(index)); }
  char* key(std::uint32_t index) const {
    return reinterpret_cast<char*>(slot_base(index) + sizeof(SlotHeader));
  }
  char* buffer(std::uint32_t index, std::uint32_t which) const {
    return key(index) + align8(layout.key_capacity) + which * align8(layout.value_capacity);
  }

  bool used(std::uint32_t index) const { return load(slot(index).used) == 1; }
  // A used slot's key length; nullopt when it does not fit the slot (a forged or broken slot).
  std::optional<std::uint32_t> key_length(std::uint32_t index) const {
    const std::uint32_t length = std::atomic_ref<const std::uint32_t>(slot(index).key_length).load();
    if (length == 0 || length > layout.key_capacity) return std::nullopt;
    return length;
  }
  std::optional<std::string_view> key_of(std::uint32_t index) const {
    const auto length = key_length(index);
    if (!length) return std::nullopt;
    return std::string_view(key(index), *length);
  }
  // The slot's current value; nullopt when its recorded length does not fit the slot.
  std::optional<std::string> value_of(std::uint32_t index) const {
    const SlotHeader& s = slot(index);
    const std::uint32_t which = load(s.current) & 1U;
    const std::uint64_t length = std::atomic_ref<const std::uint64_t>(s.length[which]).load();
    if (length > layout.value_capacity) return std::nullopt;
    return std::string(buffer(index, which), static_cast<std::size_t>(length));
  }
  bool sound(std::uint32_t index) const { return key_of(index) && value_of(index); }

  // The slot holding `key`; slots whose key cannot be read are passed over.
  std::optional<std::uint32_t> find(std::string_view key) const {
    for (std::uint32_t i = 0; i < layout.slot_count; ++i) {
      if (used(i) && key_of(i) == key) return i;
    }
    return std::nullopt;
  }
  std::optional<std::uint32_t> free_slot() const {
    for (std::uint32_t i = 0; i < layout.slot_count; ++i) {
      if (load(slot(i).used) == 0) return i;
    }
    return std::nullopt;
  }
  std::size_t free_slots() const {
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < layout.slot_count; ++i) count += load(slot(i).used) == 0;
    return count;
  }

  SharedStoreStatus check(std::string_view key, std::string_view value) const {
    if (key.empty() || key.size() > layout.key_capacity) return SharedStoreStatus::KEY_INVALID;
    if (value.size() > layout.value_capacity) return SharedStoreStatus::VALUE_TOO_LARGE;
    return SharedStoreStatus::OK;
  }

  // The caller has checked the pair and that a slot is free for a new key.
  void store(std::string_view name, std::string_view value) const {
    if (auto index = find(name)) {
      SlotHeader& s = slot(*index);
      const std::uint32_t spare = (load(s.current) & 1U) ^ 1U;
      std::memcpy(buffer(*index, spare), value.data(), value.size());
      s.length[spare] = value.size();
      publish(s.current, spare);
      return;
    }
    const std::uint32_t index = *free_slot();
    SlotHeader& s = slot(index);
    std::memcpy(key(index), name.data(), name.size());
    s.key_length = static_cast<std::uint32_t>(name.size());
    std::memcpy(buffer(index, 0), value.data(), value.size());
    s.length[0] = value.size();
    publish(s.current, 0);
    publish(s.used, 1);
  }
};

std::string_view shared_store_status_name(SharedStoreStatus status) {
  switch (status) {
    case SharedStoreStatus::OK: return "OK";
    case SharedStoreStatus::NOT_FOUND: return "NOT_FOUND";
    case SharedStoreStatus::KEY_INVALID: return "KEY_INVALID";
    case SharedStoreStatus::VALUE_TOO_LARGE: return "VALUE_TOO_LARGE";
    case SharedStoreStatus::STORE_FULL: return "STORE_FULL";
    case SharedStoreStatus::LOCK_FAILED: return "LOCK_FAILED";
    case SharedStoreStatus::NOT_OPEN: return "NOT_OPEN";
    case SharedStoreStatus::SLOT_CORRUPT: return "SLOT_CORRUPT";
  }
  return "UNKNOWN";
}

std::optional<SharedStore> SharedStore::create(const std::string& name, SharedStoreLayout layout) {
  if (!valid_name(name) || layout.slot_count == 0 || layout.key_capacity == 0) {
    errno = EINVAL;
    return std::nullopt;
  }
  const std::size_t total = slots_offset() + layout.slot_count * slot_stride(layout);
  const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  void* base = MAP_FAILED;
  // Every page is reserved now: memory that is only promised (a sparse object) is taken when
  // first written, and a full /dev/shm then kills the writer with SIGBUS at some later store.
  int error = 0;
  if (ftruncate(fd, static_cast<off_t>(total)) != 0) {
    error = errno;
  } else if (const int rc = posix_fallocate(fd, 0, static_cast<off_t>(total)); rc != 0) {
    error = rc;
  } else {
    base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) error = errno;
  }
  ::close(fd);
  if (base == MAP_FAILED) {
    shm_unlink(name.c_str());
    errno = error;
    return std::nullopt;
  }
  // ftruncate gave zeroed memory: every slot starts unused.
  auto* header = static_cast<StoreHeader*>(base);
  header->format = kFormat;
  header->slot_count = layout.slot_count;
  header->key_capacity = layout.key_capacity;
  header->value_capacity = layout.value_capacity;
  header->slot_stride = slot_stride(layout);
  header->total_size = total;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  const int rc = pthread_mutex_init(&header->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (rc != 0) {
    munmap(base, total);
    shm_unlink(name.c_str());
    errno = rc;
    return std::nullopt;
  }
  std::atomic_ref<std::uint64_t>(header->magic).store(kMagic, std::memory_order_release);
  own_name(name);
  return SharedStore(name, base, total, true, layout);
}

std::optional<SharedStore> SharedStore::open(const std::string& name) {
  if (!valid_name(name)) return std::nullopt;
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  void* base = MAP_FAILED;
  std::size_t size = 0;
  if (fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) >= sizeof(StoreHeader)) {
    size = static_cast<std::size_t>(status.st_size);
    base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  if (base == MAP_FAILED) return std::nullopt;
  const auto* header = static_cast<const StoreHeader*>(base);
  const SharedStoreLayout layout{header->slot_count, header->key_capacity, header->value_capacity};
  // The sizes are taken once, here, and must describe exactly the mapping: the slots lie
  // inside it however the numbers were forged (no product may wrap around).
  std::size_t slots_size = 0;
  const bool sound = std::atomic_ref<const std::uint64_t>(header->magic).load(std::memory_order_acquire) ==
                         kMagic &&
                     header->format == kFormat && header->total_size == size && layout.slot_count > 0 &&
                     layout.key_capacity > 0 && header->slot_stride == slot_stride(layout) &&
                     !__builtin_mul_overflow(static_cast<std::size_t>(layout.slot_count),
                                             static_cast<std::size_t>(header->slot_stride), &slots_size) &&
                     slots_size <= size && slots_offset() + slots_size == size;
  if (!sound) {
    munmap(base, size);
    return std::nullopt;
  }
  return SharedStore(name, base, size, false, layout);
}

SharedStore::SharedStore(std::string name, void* base, std::size_t size, bool owner, SharedStoreLayout layout)
    : name_(std::move(name)), base_(base), size_(size), owner_(owner), layout_(layout) {}

SharedStore::SharedStore(SharedStore&& other) noexcept
    : name_(std::move(other.name_)),
      base_(other.base_),
      size_(other.size_),
      owner_(other.owner_),
      layout_(other.layout_) {
  other.base_ = nullptr;
  other.owner_ = false;
}

SharedStore& SharedStore::operator=(SharedStore&& other) noexcept {
  if (this != &other) {
    close();
    name_ = std::move(other.name_);
    base_ = other.base_;
    size_ = other.size_;
    owner_ = other.owner_;
    layout_ = other.layout_;
    other.base_ = nullptr;
    other.owner_ = false;
  }
  return *this;
}

SharedStore::~SharedStore() { close(); }

void SharedStore::close() {
  if (base_) munmap(base_, size_);
  if (owner_) {
    disown_name(name_);
    shm_unlink(name_.c_str());
  }
  base_ = nullptr;
  owner_ = false;
}

SharedStoreLayout SharedStore::layout() const {
  if (!base_) return {0, 0, 0};
  return layout_;
}

SharedStoreStatus SharedStore::set(std::string_view key, std::string_view value) {
  const std::pair<std::string_view, std::string_view> pair{key, value};
  return store_pairs({&pair, 1});
}

SharedStoreStatus SharedStore::set_many(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::pair<std::string_view, std::string_view>> views(pairs.begin(), pairs.end());
  return store_pairs(views);
}

SharedStoreStatus SharedStore::store_pairs(
    std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  if (!base_) return SharedStoreStatus::NOT_OPEN;
  const Mapping map(base_, layout_);
  for (const auto& [key, value] : pairs) {
    if (auto status = map.check(key, value); status != SharedStoreStatus::OK) return status;
  }
  StoreLock lock(&map.header->mutex);
  if (!lock.locked()) return SharedStoreStatus::LOCK_FAILED;
  std::unordered_set<std::string_view> new_keys;
  for (const auto& pair : pairs) {
    if (!map.find(pair.first)) new_keys.insert(pair.first);
  }
  if (new_keys.size() > map.free_slots()) return SharedStoreStatus::STORE_FULL;
  for (const auto& [key, value] : pairs) map.store(key, value);
  return SharedStoreStatus::OK;
}

SharedStoreStatus SharedStore::read(std::string_view key, std::string& value) const {
  if (!base_) return SharedStoreStatus::NOT_OPEN;
  const Mapping map(base_, layout_);
  StoreLock lock(&map.header->mutex);
  if (!lock.locked()) return SharedStoreStatus::LOCK_FAILED;
  const auto index = map.find(key);
  if (!index) return SharedStoreStatus::NOT_FOUND;
  auto text = map.value_of(*index);
  if (!text) return SharedStoreStatus::SLOT_CORRUPT;
  value = std::move(*text);
  return SharedStoreStatus::OK;
}

std::optional<std::string> SharedStore::get(std::string_view key) const {
  std::string value;
  if (read(key, value) != SharedStoreStatus::OK) return std::nullopt;
  return value;
}

SharedStoreStatus SharedStore::verify() const {
  if (!base_) return SharedStoreStatus::NOT_OPEN;
  const Mapping map(base_, layout_);
  StoreLock lock(&map.header->mutex);
  if (!lock.locked()) return SharedStoreStatus::LOCK_FAILED;
  for (std::uint32_t i = 0; i < layout_.slot_count; ++i) {
    if (map.used(i) && !map.sound(i)) return SharedStoreStatus::SLOT_CORRUPT;
  }
  return SharedStoreStatus::OK;
}

SharedStoreStatus SharedStore::erase(std::string_view key) {
  if (!base_) return SharedStoreStatus::NOT_OPEN;
  const Mapping map(base_, layout_);
  StoreLock lock(&map.header->mutex);
  if (!lock.locked()) return SharedStoreStatus::LOCK_FAILED;
  auto index = map.find(key);
  if (!index) return SharedStoreStatus::NOT_FOUND;
  publish(map.slot(*index).used, 0);
  return SharedStoreStatus::OK;
}

std::map<std::string, std::string> SharedStore::snapshot() const {
  std::map<std::string, std::string> pairs;
  if (!base_) return pairs;
  const Mapping map(base_, layout_);
  StoreLock lock(&map.header->mutex);
  if (!lock.locked()) return pairs;
  for (std::uint32_t i = 0; i < layout_.slot_count; ++i) {
    if (!map.used(i)) continue;
    auto key = map.key_of(i);
    auto value = map.value_of(i);
    if (key && value) pairs.emplace(std::string(*key), std::move(*value));
  }
  return pairs;
}

SharedStoreStatus SharedStore::set_json(std::string_view key, const Json& value) {
  return set(key, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> SharedStore::get_json(std::string_view key) const {
  auto text = get(key);
  if (!text) return std::nullopt;
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace tarvic_core
