// A shared store's memory as another process could have left it: the first bytes choose a
// layout, the rest is written over the header's sizes and the slots (the lock is left
// sound, as a process cannot be protected from one that corrupts a lock it shares). Then the
// store is opened and read and written as the exchange does.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace {

// The store's image (format 1): the sizes from byte 8 to 40, the lock from 40 to 80, then the
// slots.
constexpr std::size_t kSizesBegin = 8;
constexpr std::size_t kSizesEnd = 40;
constexpr std::size_t kSlotsBegin = 80;

void exercise(const tarvic_core::SharedStore& store) {
  store.verify();
  for (const auto& [key, value] : store.snapshot()) {
    std::string read;
    store.read(key, read);
  }
  store.get("request.task");
  store.get_json("k");
}

}  // namespace

TARVIC_FUZZ_TARGET("shared_store_image") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  if (size < 4) return 0;
  const SharedStoreLayout layout{.slot_count = 1U + data[0] % 8U,
                                 .key_capacity = 1U + data[1] % 32U,
                                 .value_capacity = data[2] % 128U};
  const bool forge_sizes = (data[3] & 1) != 0;
  const std::string name = "/tarvic_fuzz_store_" + std::to_string(getpid());
  shm_unlink(name.c_str());
  auto store = SharedStore::create(name, layout);
  if (!store) return 0;
  const int fd = shm_open(name.c_str(), O_RDWR, 0);
  struct stat status {};
  fstat(fd, &status);
  const auto length = static_cast<std::size_t>(status.st_size);
  auto* bytes = static_cast<std::uint8_t*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  close(fd);
  if (bytes == MAP_FAILED) return 0;
  const std::uint8_t* input = data + 4;
  std::size_t left = size - 4;
  if (forge_sizes) {
    const std::size_t n = std::min(left, kSizesEnd - kSizesBegin);
    std::memcpy(bytes + kSizesBegin, input, n);
    input += n;
    left -= n;
  }
  std::memcpy(bytes + kSlotsBegin, input, std::min(left, length - kSlotsBegin));

  exercise(*store);
  if (auto other = SharedStore::open(name)) {
    exercise(*other);
    other->set("k", "{\"v\": 1}");
    other->erase("k");
  }
  store->set_many({{"a", "1"}, {"b", "2"}});
  store->erase("a");
  exercise(*store);
  munmap(bytes, length);
  return 0;
}
