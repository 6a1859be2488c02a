#include "tarvic_core/callback/zq_callback.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

namespace tarvic_core {

CallbackSystemExit& CallbackSystemExit::instance() {
  static CallbackSystemExit exit_request;
  return exit_request;
}

CallbackSystemExit::CallbackSystemExit() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CallbackSystemExit::~CallbackSystemExit() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void CallbackSystemExit::request() {
  flag.store(FlagState::SET);
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    // The counter is never read, so the descriptor stays readable for every waiter.
    [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
  }
}

bool CallbackSystemExit::wait_for(std::chrono::nanoseconds timeout) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (requested()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return requested();
    if (wake_fd_ < 0) {
      // Without an eventfd the request is seen at the next slice.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
      continue;
    }
    pollfd wake{wake_fd_, POLLIN, 0};
    // A signal (EINTR) or the wake-up both lead back to the check above.
    ::poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 1'000'000)));
  }
}

}  // namespace tarvic_core
