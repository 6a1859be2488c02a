#pragma once
// The exit request of the process: one thread (the exit watcher, or a signal handler) sets
// it once, and every loop of the process polls it and leaves. It is never cleared.
//
// `request()` is async-signal-safe (an atomic store and one write to an eventfd), so an
// interrupt handler may call it directly; `wait_for` then wakes at once instead of at the end
// of its pause.
#include <atomic>
#include <chrono>

#include "tarvic_core/predefine/zq_flag_state.hpp"

namespace tarvic_core {

class CallbackSystemExit {
 public:
  // The process's one exit request (created on first use, thread-safe).
  static CallbackSystemExit& instance();

  // A separate request, for tests; production code uses instance().
  CallbackSystemExit();
  ~CallbackSystemExit();
  CallbackSystemExit(const CallbackSystemExit&) = delete;
  CallbackSystemExit& operator=(const CallbackSystemExit&) = delete;

  // SET once the process is to end. Writers set it through request(); pollers compare it
  // with FlagState::SET once per pass of their loop.
  std::atomic<FlagState> flag{FlagState::CLEAR};
  // A second request flag that nothing in the system sets or reads.
  std::atomic<FlagState> shutdown{FlagState::CLEAR};

  bool requested() const { return flag.load() == FlagState::SET; }
  // Sets `flag` and wakes every wait_for. Safe inside a signal handler.
  void request();
  // Waits until the request is set or `timeout` has passed; true when it is set.
  bool wait_for(std::chrono::nanoseconds timeout) const;

 private:
  int wake_fd_ = -1;  // an eventfd that turns readable on request(); -1 if the system refused one
};

}  // namespace tarvic_core
