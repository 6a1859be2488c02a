#include "tarvic_core/tools/zq_tools_shared_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "support/child_process.hpp"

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

}  // namespace
}  // namespace tarvic_core
