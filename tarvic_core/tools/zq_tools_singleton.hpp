#pragma once
// One shared instance per class, created on first use under one process-wide lock.
//
//   class Registry : public Singleton<Registry> { public: explicit Registry(int size); };
//   Registry::instance(16);   // the first call constructs with its arguments
//   Registry::instance();     // every later call returns that object, arguments ignored
//
// Each exact class has its own instance: a class derived from a participating class
// takes part by deriving from Singleton<Derived> as well (and naming
// `using Singleton<Derived>::instance;`), or is reached through singleton_instance<T>().
// After the first construction no lock is taken. A constructor that throws stores
// nothing, and the next call constructs again. A constructor may itself first-construct
// another singleton (the lock is recursive). Instances live until the process ends.
#include <atomic>
#include <mutex>
#include <utility>

namespace tarvic_core {

namespace singleton_detail {
std::recursive_mutex& singleton_lock();

template <class T>
std::atomic<T*>& slot() {
  static std::atomic<T*> instance{nullptr};
  return instance;
}
}  // namespace singleton_detail

template <class T, class... Args>
T& singleton_instance(Args&&... args) {
  auto& slot = singleton_detail::slot<T>();
  if (T* existing = slot.load(std::memory_order_acquire)) return *existing;
  std::lock_guard lock(singleton_detail::singleton_lock());
  T* existing = slot.load(std::memory_order_relaxed);
  if (!existing) {
    existing = new T(std::forward<Args>(args)...);
    slot.store(existing, std::memory_order_release);
  }
  return *existing;
}

template <class T>
bool singleton_exists() {
  return singleton_detail::slot<T>().load(std::memory_order_acquire) != nullptr;
}

template <class T>
class Singleton {
 public:
  template <class... Args>
  static T& instance(Args&&... args) {
    return singleton_instance<T>(std::forward<Args>(args)...);
  }

 protected:
  Singleton() = default;
};

}  // namespace tarvic_core
