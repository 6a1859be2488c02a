// The exit request: one per process, set once, seen by waiters at once.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "tarvic_core/callback/zq_callback.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every test below requests only its own local instance, so the process-wide one is still
// untouched here whatever order the tests run in.
TEST(CallbackSystemExitTest, TheProcessRequestIsOneObjectThatStartsClear) {
  CallbackSystemExit& request = CallbackSystemExit::instance();
  EXPECT_EQ(&CallbackSystemExit::instance(), &request);
  EXPECT_EQ(request.flag.load(), FlagState::CLEAR);
  EXPECT_EQ(request.shutdown.load(), FlagState::CLEAR);
  // Nothing sets the flag, so the wait runs out after 20 ms and returns false.
  EXPECT_FALSE(request.wait_for(20ms));
}

TEST(CallbackSystemExitTest, ARequestFromAnotherThreadEndsAWaitAtOnce) {
  CallbackSystemExit request;
  const auto start = Clock::now();
  // The thread is declared after request, so it is joined before request is destroyed.
  std::jthread requester([&] {
    std::this_thread::sleep_for(20ms);
    request.request();
  });
  EXPECT_TRUE(request.wait_for(10s));
  // A bound far under the 10 s timeout shows the wait ended on the request, not on the timeout.
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(request.flag.load(), FlagState::SET);
  // request() sets only flag; shutdown stays clear.
  EXPECT_EQ(request.shutdown.load(), FlagState::CLEAR);
  // Set for good: every later wait returns at once.
  EXPECT_TRUE(request.wait_for(10s));
}

// A signal handler receives only the signal number, so it reaches the request through this global.
CallbackSystemExit* gl_signal_request = nullptr;
extern "C" void request_exit_on_signal(int) { gl_signal_request->request(); }

TEST(CallbackSystemExitTest, ASignalHandlerMaySetTheRequest) {
  CallbackSystemExit request;
  gl_signal_request = &request;
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = request_exit_on_signal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  const auto start = Clock::now();
  std::jthread signaller([] {
    std::this_thread::sleep_for(20ms);
    // raise delivers the signal to this thread, so the handler runs here while the main thread
    // waits.
    std::raise(SIGUSR1);
  });
  EXPECT_TRUE(request.wait_for(10s));
  EXPECT_LT(Clock::now() - start, 5s);
  // Joining before the old handler is restored ensures the signal is handled by
  // request_exit_on_signal, not by the previous disposition.
  signaller.join();
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace tarvic_core
