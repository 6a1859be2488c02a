// Opens a shared store made by a test and works on it from another process.
//   shared_store_helper write NAME KEY VALUE   stores one value; exit status 0 when stored
//   shared_store_helper churn NAME KEY SIZE    stores values of SIZE equal bytes ('a' to 'z'
//                                              in turn) until killed (or for at most 60 s);
//                                              "ready" after the first
//   shared_store_helper create NAME SLOTS VALUE_CAPACITY
//                                              makes a store and fills every slot: "filled"
//                                              and 0, or "refused: <reason>" and 5
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvic_core/tools/zq_tools_shared_store.hpp"

int main(int argc, char** argv) {
  using tarvic_core::SharedStore;
  using tarvic_core::SharedStoreStatus;
  if (argc != 5) return 2;
  const std::string mode = argv[1];
  if (mode == "create") {
    const auto slots = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto capacity = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    auto made = SharedStore::create(argv[2], {.slot_count = slots, .key_capacity = 8, .value_capacity = capacity});
    if (!made) {
      std::printf("refused: %s\n", std::strerror(errno));
      return 5;
    }
    for (std::uint32_t i = 0; i < slots; ++i) {
      if (made->set("k" + std::to_string(i), std::string(capacity, 'v')) != SharedStoreStatus::OK) return 4;
    }
    std::puts("filled");
    return 0;
  }
  auto store = SharedStore::open(argv[2]);
  if (!store) return 3;
  if (mode == "write") return store->set(argv[3], argv[4]) == SharedStoreStatus::OK ? 0 : 4;
  if (mode == "churn") {
    const std::size_t size = std::strtoul(argv[4], nullptr, 10);
    std::vector<std::string> values;
    for (char c = 'a'; c <= 'z'; ++c) values.emplace_back(size, c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (unsigned round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
      if (store->set(argv[3], values[round % values.size()]) !=
          SharedStoreStatus::OK) {
        return 4;
      }
      if (round == 0) {
        std::puts("ready");
        std::fflush(stdout);
      }
    }
    return 0;
  }
  return 2;
}
