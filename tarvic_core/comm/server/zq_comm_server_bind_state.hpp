#pragma once
// Where a server thread ended up listening, handed to whoever waits for it: a test or a
// benchmark that asked for port 0 learns the port, and a failed bind wakes the waiter at once
// instead of letting it run into its time-out.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {

class ServerBindState {
 public:
  // `endpoint` is nullopt only when the system would not tell the bound address.
  void bound(std::optional<net::Endpoint> endpoint) { publish(State::BOUND, std::move(endpoint)); }
  void failed() { publish(State::FAILED, std::nullopt); }

  // The bound address, or nullopt when the bind failed or `timeout` passed first.
  std::optional<net::Endpoint> wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return state_ != State::PENDING; });
    return endpoint_;
  }

 private:
  enum class State { PENDING, BOUND, FAILED };

  void publish(State state, std::optional<net::Endpoint> endpoint) {
    {
      std::lock_guard lock(mutex_);
      state_ = state;
      endpoint_ = std::move(endpoint);
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::PENDING;
  std::optional<net::Endpoint> endpoint_;
};

}  // namespace tarvic_core
