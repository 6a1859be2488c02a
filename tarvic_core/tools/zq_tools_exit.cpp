#include "tarvic_core/tools/zq_tools_exit.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

struct ExitHooks {
  std::mutex mutex;
  std::vector<void (*)()> hooks;
};

// Never destroyed: process_exit may run while the static objects are being destroyed.
ExitHooks& exit_hooks() {
  static auto* hooks = new ExitHooks();
  return *hooks;
}

}  // namespace

void process_exit_hook(void (*hook)()) {
  ExitHooks& registry = exit_hooks();
  std::lock_guard lock(registry.mutex);
  registry.hooks.push_back(hook);
}

void process_exit(int status) {
  {
    ExitHooks& registry = exit_hooks();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.hooks.rbegin(); it != registry.hooks.rend(); ++it) (*it)();
  }
  Logger::instance().flush();
  std::fflush(nullptr);
  // _Exit: other threads may still run, and static destructors must not race them.
  std::_Exit(status);
}

}  // namespace tarvic_core
