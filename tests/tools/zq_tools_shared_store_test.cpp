#include "tarvic_core/tools/zq_tools_shared_store.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/tiny_shm.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {
namespace {

using testing_support::ChildProcess;
using namespace std::chrono_literals;

std::string unique_name() {
  static int counter = 0;
  return "/tarvic_test_store_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::string helper_path() { return std::string(TARVIC_TEST_BINARY_DIR) + "/tests/shared_store_helper"; }

class SharedStoreTest : public ::testing::Test {
 protected:
  SharedStore store = *SharedStore::create(unique_name(), {.slot_count = 3, .key_capacity = 8, .value_capacity = 16});
};

TEST_F(SharedStoreTest, KeepsWholeValuesAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(store.set("app", "first"), SharedStoreStatus::OK);
  EXPECT_EQ(store.set("app", "second value"), SharedStoreStatus::OK);
  EXPECT_EQ(store.get("app"), "second value");
  // One byte over the slot: refused, and the stored value stays whole.
  EXPECT_EQ(store.set("app", std::string(17, 'x')), SharedStoreStatus::VALUE_TOO_LARGE);
  EXPECT_EQ(store.get("app"), "second value");
  EXPECT_EQ(store.set("app", std::string(16, 'x')), SharedStoreStatus::OK);
  EXPECT_EQ(store.get("app"), std::string(16, 'x'));
  EXPECT_EQ(store.set("", "v"), SharedStoreStatus::KEY_INVALID);
  EXPECT_EQ(store.set("ninechars", "v"), SharedStoreStatus::KEY_INVALID);
  EXPECT_EQ(store.set("empty", ""), SharedStoreStatus::OK);
  EXPECT_EQ(store.get("empty"), "");
  EXPECT_EQ(store.get("missing"), std::nullopt);
}

TEST_F(SharedStoreTest, FullStoreStillOverwritesAndErasingFreesASlot) {
  ASSERT_EQ(store.set_many({{"a", "1"}, {"b", "2"}, {"c", "3"}}), SharedStoreStatus::OK);
  EXPECT_EQ(store.set("d", "4"), SharedStoreStatus::STORE_FULL);
  EXPECT_EQ(store.set("b", "22"), SharedStoreStatus::OK);
  EXPECT_EQ(store.erase("a"), SharedStoreStatus::OK);
  EXPECT_EQ(store.erase("a"), SharedStoreStatus::NOT_FOUND);
  EXPECT_EQ(store.set("d", "4"), SharedStoreStatus::OK);
  EXPECT_EQ(store.snapshot(), (std::map<std::string, std::string>{{"b", "22"}, {"c", "3"}, {"d", "4"}}));
}

TEST_F(SharedStoreTest, SetManyStoresAllOrNothing) {
  ASSERT_EQ(store.set("a", "old"), SharedStoreStatus::OK);
  EXPECT_EQ(store.set_many({{"a", "new"}, {"b", std::string(17, 'x')}}), SharedStoreStatus::VALUE_TOO_LARGE);
  EXPECT_EQ(store.set_many({{"a", "new"}, {"b", "1"}, {"c", "2"}, {"d", "3"}}), SharedStoreStatus::STORE_FULL);
  EXPECT_EQ(store.snapshot(), (std::map<std::string, std::string>{{"a", "old"}}));
  // A key named twice takes its last value and needs one slot.
  EXPECT_EQ(store.set_many({{"b", "1"}, {"b", "2"}, {"c", "3"}}), SharedStoreStatus::OK);
  EXPECT_EQ(store.get("b"), "2");
}

TEST_F(SharedStoreTest, JsonValuesRoundTripAndForeignTextIsNoJson) {
  const Json task = {{"flag_task_command_update", 1}, {"robot_task_command", 7}};
  SharedStore big = *SharedStore::create(unique_name());
  ASSERT_EQ(big.set_json("task", task), SharedStoreStatus::OK);
  EXPECT_EQ(big.get_json("task"), task);
  ASSERT_EQ(big.set("text", "{not json"), SharedStoreStatus::OK);
  EXPECT_EQ(big.get_json("text"), std::nullopt);
}

TEST(SharedStoreNames, CreateOpenAndRemoval) {
  const std::string name = unique_name();
  EXPECT_EQ(SharedStore::open(name), std::nullopt);
  for (const char* bad : {"", "/", "no_slash", "/a/b", "/a b"}) {
    EXPECT_EQ(SharedStore::create(bad), std::nullopt) << bad;
  }
  {
    auto owner = SharedStore::create(name, {.slot_count = 2, .key_capacity = 4, .value_capacity = 8});
    ASSERT_TRUE(owner);
    EXPECT_EQ(SharedStore::create(name), std::nullopt);
    auto other = SharedStore::open(name);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->layout().value_capacity, 8u);
    ASSERT_EQ(owner->set("k", "v"), SharedStoreStatus::OK);
    EXPECT_EQ(other->get("k"), "v");
  }
  EXPECT_EQ(SharedStore::open(name), std::nullopt);
}

// process_exit skips every destructor; the stores the ending program made go all the same,
// and only those.
TEST(SharedStoreNames, AnEndThroughProcessExitRemovesTheStoresTheProgramMade) {
  const auto name_of = [](pid_t test, std::string_view which) {
    return "/tarvic_test_store_exit_" + std::to_string(test) + "_" + std::string(which);
  };
  SharedStore foreign = *SharedStore::create(name_of(::getpid(), "foreign"));
  EXPECT_EXIT(
      {
        // Runs in a program started afresh, whose parent is this test.
        auto made = SharedStore::create(name_of(::getppid(), "made"));
        auto closed = SharedStore::create(name_of(::getppid(), "closed"));
        auto opened = SharedStore::open(name_of(::getppid(), "foreign"));
        if (!made || !closed || !opened) std::_Exit(3);
        closed.reset();
        process_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(SharedStore::open(name_of(::getpid(), "made")), std::nullopt);
  EXPECT_EQ(SharedStore::open(name_of(::getpid(), "closed")), std::nullopt);
  EXPECT_NE(SharedStore::open(name_of(::getpid(), "foreign")), std::nullopt) << "only opened there, not made";
  for (const char* which : {"made", "closed"}) shm_unlink(name_of(::getpid(), which).c_str());
}

TEST(SharedStoreProcesses, AnotherProcessWritesWhatThisOneReads) {
  SharedStore store = *SharedStore::create(unique_name());
  ChildProcess writer({helper_path(), "write", store.name(), "request", "{\"task\":{}}"});
  EXPECT_EQ(writer.wait(10s), 0);
  EXPECT_EQ(store.get_json("request"), Json::parse("{\"task\":{}}"));
}

// A writer killed at any moment (often inside the lock, half way through a value) leaves
// neither a blocked store nor a torn value.
TEST(SharedStoreProcesses, KilledWriterLeavesAWholeValueAndAFreeLock) {
  constexpr std::size_t kSize = 1 << 20;
  SharedStore store = *SharedStore::create(unique_name(), {.slot_count = 1, .key_capacity = 8, .value_capacity = kSize});
  for (int round = 0; round < 5; ++round) {
    ChildProcess writer({helper_path(), "churn", store.name(), "big", std::to_string(kSize)});
    ASSERT_EQ(writer.read_line(10s), "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
    writer.stop(SIGKILL);
    auto read = std::async(std::launch::async, [&] { return store.get("big"); });
    if (read.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "the store stayed locked after its writer died";
      std::_Exit(1);
    }
    const auto value = read.get();
    ASSERT_TRUE(value);
    ASSERT_EQ(value->size(), kSize);
    EXPECT_EQ(value->find_first_not_of(value->front()), std::string::npos) << "torn value";
    EXPECT_EQ(store.set("big", "after"), SharedStoreStatus::OK);
  }
}


// ---- lengths in the mapping are not trusted ----------------------------------------

// Another process's view of a store's bytes, to forge fields the way a broken or hostile
// writer could. Offsets follow the store's image (format 1): a header of 80 bytes, then per
// slot {used, current, key_length, reserved: u32; length[2]: u64}, the key and two values.
class ForgedStoreTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kHeader = 80;
  static constexpr std::size_t kSlotHeader = 32;
  static constexpr SharedStoreLayout kLayout{.slot_count = 3, .key_capacity = 8, .value_capacity = 16};
  static constexpr std::size_t kStride = kSlotHeader + 8 + 2 * 16;

  ForgedStoreTest() {
    const int fd = shm_open(store.name().c_str(), O_RDWR, 0);
    struct stat status {};
    fstat(fd, &status);
    size = static_cast<std::size_t>(status.st_size);
    bytes = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    // The image is as described above, or every forged case below would miss its field.
    EXPECT_EQ(field<std::uint32_t>(12), kLayout.slot_count);
    EXPECT_EQ(size, kHeader + kLayout.slot_count * kStride);
  }
  ~ForgedStoreTest() override { munmap(bytes, size); }

  template <class T>
  T& field(std::size_t offset) {
    return *reinterpret_cast<T*>(bytes + offset);
  }
  std::size_t slot(std::uint32_t index) const { return kHeader + index * kStride; }

  SharedStore store = *SharedStore::create(unique_name(), kLayout);
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
};

TEST_F(ForgedStoreTest, LengthsBeyondTheirSlotAreErrorsNotReads) {
  struct Case {
    const char* name;
    std::size_t offset;  // within slot 0
    std::uint64_t value;
    bool wide;  // a 64-bit field
    SharedStoreStatus read_status;
  };
  const Case cases[] = {
      {"value one byte past its buffer", 16, 17, true, SharedStoreStatus::SLOT_CORRUPT},
      {"value of gigabytes", 16, std::uint64_t{1} << 33, true, SharedStoreStatus::SLOT_CORRUPT},
      {"value length with the top bit", 16, ~std::uint64_t{0}, true, SharedStoreStatus::SLOT_CORRUPT},
      {"key one byte past its room", 8, 9, false, SharedStoreStatus::NOT_FOUND},
      {"key of four gigabytes", 8, 0xFFFFFFFFu, false, SharedStoreStatus::NOT_FOUND},
      {"empty key", 8, 0, false, SharedStoreStatus::NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store.set_many({{"app", "value-a"}, {"task", "value-t"}}), SharedStoreStatus::OK);
    ASSERT_EQ(field<std::uint32_t>(slot(0) + 4), 0u);  // "app" in slot 0, buffer 0 current
    if (c.wide) {
      field<std::uint64_t>(slot(0) + c.offset) = c.value;
    } else {
      field<std::uint32_t>(slot(0) + c.offset) = static_cast<std::uint32_t>(c.value);
    }
    auto other = SharedStore::open(store.name());
    ASSERT_TRUE(other);
    for (const SharedStore* reader : {&store, &*other}) {
      std::string value = "untouched";
      EXPECT_EQ(reader->read("app", value), c.read_status);
      EXPECT_EQ(value, "untouched");
      EXPECT_EQ(reader->get("app"), std::nullopt);
      EXPECT_EQ(reader->verify(), SharedStoreStatus::SLOT_CORRUPT);
      // The sound slot is still served; the bad one is left out of the whole view.
      EXPECT_EQ(reader->get("task"), "value-t");
      EXPECT_EQ(reader->snapshot(), (std::map<std::string, std::string>{{"task", "value-t"}}));
    }
    // Repaired by a whole new value under a sound key.
    field<std::uint32_t>(slot(0) + 8) = 3;
    EXPECT_EQ(store.set("app", "again"), SharedStoreStatus::OK);
    EXPECT_EQ(store.get("app"), "again");
    EXPECT_EQ(store.verify(), SharedStoreStatus::OK);
    EXPECT_EQ(store.erase("app"), SharedStoreStatus::OK);
    EXPECT_EQ(store.erase("task"), SharedStoreStatus::OK);
  }
}

TEST_F(ForgedStoreTest, SizesInTheHeaderAreReadOnceAndChecked) {
  ASSERT_EQ(store.set("app", "kept"), SharedStoreStatus::OK);
  auto reader = SharedStore::open(store.name());
  ASSERT_TRUE(reader);
  // Forged after both mapped it: more slots and wider values than the mapping holds.
  field<std::uint32_t>(12) = 1000000;
  field<std::uint32_t>(20) = 1u << 30;
  for (const SharedStore* s : {&store, &*reader}) {
    EXPECT_EQ(s->layout().slot_count, kLayout.slot_count);
    EXPECT_EQ(s->get("app"), "kept");
    EXPECT_EQ(s->get("absent"), std::nullopt);
    EXPECT_EQ(s->snapshot().size(), 1u);
  }
  EXPECT_EQ(store.set("big", std::string(17, 'x')), SharedStoreStatus::VALUE_TOO_LARGE);
  // A store whose header does not describe its mapping exactly is not opened at all.
  EXPECT_EQ(SharedStore::open(store.name()), std::nullopt);
  struct Header {
    const char* name;
    std::uint32_t slot_count, key_capacity, value_capacity;
  };
  const Header headers[] = {
      {"no slots", 0, 8, 16},
      {"no key room", 3, 0, 16},
      {"slot count that wraps the size", 0xFFFFFFFFu, 8, 0xFFFFFFF0u},
      {"fewer slots than mapped", 2, 8, 16},
  };
  for (const auto& h : headers) {
    field<std::uint32_t>(12) = h.slot_count;
    field<std::uint32_t>(16) = h.key_capacity;
    field<std::uint32_t>(20) = h.value_capacity;
    EXPECT_EQ(SharedStore::open(store.name()), std::nullopt) << h.name;
  }
}

// The memory is reserved when the store is made: a store larger than /dev/shm can hold is
// refused at once (ENOSPC), instead of a SIGBUS at the first store that needs a new page.
TEST(SharedStoreProcesses, StoreLargerThanTheMemoryIsRefusedAtCreation) {
  if (!testing_support::tiny_shm_available()) GTEST_SKIP() << "no user and mount namespaces here";
  ChildProcess creator(testing_support::in_tiny_shm({helper_path(), "create", unique_name(), "4", "65536"}));
  EXPECT_EQ(creator.read_line(10s), "refused: " + std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(creator.wait(10s), 5);
  // The same store fits a larger /dev/shm, and every value can be written.
  ChildProcess roomy(testing_support::in_tiny_shm({helper_path(), "create", unique_name(), "4", "65536"}, 2048));
  EXPECT_EQ(roomy.read_line(10s), "filled");
  EXPECT_EQ(roomy.wait(10s), 0);
}

}  // namespace
}  // namespace tarvic_core
