#pragma once
// How many times longer than in a plain build a test may wait for something to happen. A
// sanitizer build checks every memory access and starts each child process much more slowly,
// so a wait that has room to spare in a plain build can run out there although nothing is
// wrong. The shared waits of tests/support (eventually, the fakes' and the child process's
// waits, the captured log's wait) scale their time-outs by it; a test scales a bound of its own
// with `scaled`.
#include <chrono>

namespace tarvic_core::testing_support {

// 1 in a plain build; more in an instrumented one (set by the build, tests/CMakeLists.txt).
int time_scale();

template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> bound) {
  return bound * time_scale();
}

}  // namespace tarvic_core::testing_support
