#pragma once
// The one way the system ends its process: flush the log, then leave with `status`.
// Library code calls it only where a fatal stop is intended; tests reach it with death tests.

namespace tarvic_core {

[[noreturn]] void process_exit(int status);

// Runs `hook` when the process ends through process_exit, before it leaves; the latest added
// runs first. For what must not outlive the process although its destructor is skipped (a
// name in /dev/shm). A hook runs while other threads may still run, and never calls
// process_exit itself.
void process_exit_hook(void (*hook)());

}  // namespace tarvic_core
