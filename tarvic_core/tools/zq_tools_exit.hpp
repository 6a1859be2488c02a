#pragma once
// The one way the system ends its process: flush the log, then leave with `status`.
// Library code calls it only where a fatal stop is intended; tests reach it with death tests.

namespace tarvic_core {

[[noreturn]] void process_exit(int status);

}  // namespace tarvic_core
