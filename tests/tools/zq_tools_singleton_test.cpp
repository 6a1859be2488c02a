/*
 * Checks the Singleton base template and the free helpers singleton_instance and singleton_exists.
 * The tests cover: one instance per exact class, built from the first call's arguments; no
 * instance left behind by a throwing constructor; a first construction that itself builds another
 * singleton; and a single construction when first use is concurrent. Each test has its own
 * classes. Their static counters live for the whole process, so every expected count assumes no
 * earlier call for that class.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <stdexcept>
#include <thread>

#include "tarvic_core/tools/zq_tools_singleton.hpp"

namespace tarvic_core {
namespace {

struct Counted : Singleton<Counted> {
  // Counts constructor runs across the process, so a count of 1 after two instance calls proves
  // the second call built nothing.
  static inline std::atomic<int> constructions = 0;
  explicit Counted(int v = 0) : value(v) { ++constructions; }
  int value;
};

TEST(Singleton, FirstConstructionTakesTheArgumentsLaterOnesAreIgnored) {
  Counted& first = Counted::instance(7);
  Counted& second = Counted::instance(99);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.value, 7);
  // The free function must return the same object that the class's own instance() returned.
  EXPECT_EQ(&singleton_instance<Counted>(), &first);
  EXPECT_EQ(Counted::constructions, 1);
}

struct Base : Singleton<Base> {
  virtual ~Base() = default;
};
// Derived inherits instance from both Singleton<Base> and Singleton<Derived>, so the unqualified
// name would be ambiguous; the using-declaration selects the Derived one.
struct Derived : Base, Singleton<Derived> {
  using Singleton<Derived>::instance;
};
struct Other : Singleton<Other> {};

TEST(Singleton, EachExactClassHasItsOwnInstance) {
  Derived& derived = Derived::instance();  // derived first, then base
  Base& base = Base::instance();
  // Derived's Base subobject is a different object from Base's own instance, so building Derived
  // first does not become Base's instance.
  EXPECT_NE(static_cast<Base*>(&derived), &base);
  EXPECT_EQ(dynamic_cast<Derived*>(&base), nullptr);
  // Casting to void* lets two unrelated class types be compared as addresses.
  EXPECT_NE(static_cast<void*>(&Other::instance()), static_cast<void*>(&base));
}

struct FailsOnce : Singleton<FailsOnce> {
  static inline int attempts = 0;
  explicit FailsOnce(int v) : value(v) {
    // Only the first attempt throws, so a retry can succeed.
    if (++attempts == 1) throw std::runtime_error("device not ready");
  }
  int value;
};

TEST(Singleton, AFailedConstructionLeavesNoInstance) {
  EXPECT_THROW(FailsOnce::instance(1), std::runtime_error);
  // After the throw no instance is recorded, so the next call must construct again with its own
  // arguments (2, not 1).
  EXPECT_FALSE(singleton_exists<FailsOnce>());
  EXPECT_EQ(FailsOnce::instance(2).value, 2);
  EXPECT_EQ(FailsOnce::attempts, 2);
}

struct Outer : Singleton<Outer> {
  // Outer's construction calls Other::instance() while Outer's own first construction is still
  // running; the test passes only if that nested call returns.
  Outer() : inner(&Other::instance()) {}
  Other* inner;
};

TEST(Singleton, ConstructionMayFirstConstructAnother) {
  EXPECT_EQ(Outer::instance().inner, &Other::instance());
}

struct Slow : Singleton<Slow> {
  static inline std::atomic<int> constructions = 0;
  Slow() {
    ++constructions;
    // The sleep holds the first constructor open so that the other threads' calls land while it is
    // still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the race window
  }
};

TEST(Singleton, ConcurrentFirstUseConstructsOnce) {
  constexpr int kThreads = 8;
  // The barrier releases all eight threads at once, so their first calls overlap.
  std::barrier start(kThreads);
  std::array<Slow*, kThreads> seen{};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        seen[t] = &Slow::instance();
      });
    }
  }
  EXPECT_EQ(Slow::constructions, 1);
  for (Slow* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace tarvic_core
