// A tiny program that starts itself again as a child, the way the multi-process program does.
//
//   process_child_helper ROLE [--from-thread] [ARGS...]
//
// Parent (no internal argument): starts a child of ROLE with the store name "/helper_store"
// (with --from-thread, from a helper thread that ends 50 ms later and is joined), prints
// "launched PID", then waits for SIGUSR1, stops its children with a grace of 300 ms, prints
// "stopped" and ends with status 0. It ends by itself after 30 s.
// Child, ROLE "polite": prints "child PID role=ROLE store=NAME args=A|B|...", then waits for its
// exit request (SIGTERM) or the end of its parent and prints "child stop".
// Child, ROLE "stubborn": the same line, but it ignores SIGTERM too and only SIGKILL ends it.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace {

std::atomic<bool> stop_requested{false};
void on_usr1(int) { stop_requested = true; }

int run_child(const tarvic_core::ProcessChildInvocation& invocation) {
  using namespace tarvic_core;
  process_child_install_signals();
  if (*invocation.role == "stubborn") signal(SIGTERM, SIG_IGN);
  std::string joined;
  for (const auto& argument : invocation.arguments) joined += (joined.empty() ? "" : "|") + argument;
  std::printf("child %d role=%s store=%s args=%s\n", static_cast<int>(getpid()), invocation.role->c_str(),
              invocation.store_name.c_str(), joined.c_str());
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!process_child_parent_gone() && std::chrono::steady_clock::now() < deadline) {
    if (CallbackSystemExit::instance().wait_for(std::chrono::milliseconds(20))) break;
  }
  std::puts("child stop");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvic_core;
  const ProcessChildInvocation invocation = process_child_invocation(argc, argv);
  if (invocation.role) return run_child(invocation);
  if (argc < 2) return 2;
  set_process_arguments(argc, argv);
  signal(SIGUSR1, on_usr1);
  std::optional<pid_t> pid;
  if (argc > 2 && std::string(argv[2]) == "--from-thread") {
    std::thread([&] {
      pid = process_child_launch({.role = argv[1], .store_name = "/helper_store"});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the rest of the thread's work
    }).join();
  } else {
    pid = process_child_launch({.role = argv[1], .store_name = "/helper_store"});
  }
  if (!pid) return 3;
  std::printf("launched %d\n", static_cast<int>(*pid));
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stop_requested && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  process_children_stop(std::chrono::milliseconds(300));
  std::printf("stopped %zu\n", process_children().size());
  std::fflush(stdout);
  return 0;
}
