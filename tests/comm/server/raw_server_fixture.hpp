#pragma once
// A TCP hex server thread on a free loopback port, over a blackboard and an exit request of
// its own, and a small hex client. The thread is always stopped and joined.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "comm/json/channel_test_support.hpp"
#include "support/hex_request.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_app.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_type.hpp"
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"

namespace tarvic_core::raw_test {

using namespace std::chrono_literals;

inline ByteArray request_frame(std::uint32_t function_type, std::uint32_t operation_mode, std::uint8_t read_write) {
  return testing_support::hex_request_bytes(
      {.function_type = function_type, .operation_mode = operation_mode, .read_write = read_write});
}

inline ByteArray heart_beat() {
  return request_frame(CommFunctionType::COMMUNICATION, CommManagerV3Communication::HEART_BEAT,
                       CommOperationType::NONE);
}
inline ByteArray app_read(std::uint32_t operation_mode) {
  return request_frame(CommFunctionType::APP, operation_mode, CommOperationType::READ);
}

// The INT words a reply carries (big-endian 32-bit words of its parameters).
inline std::vector<std::uint32_t> reply_words(const ByteArray& reply) {
  const CommManagerV3Frame frame(reply);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 4 <= frame.parameters.size(); i += 4) {
    words.push_back(std::uint32_t(frame.parameters[i]) << 24 | std::uint32_t(frame.parameters[i + 1]) << 16 |
                    std::uint32_t(frame.parameters[i + 2]) << 8 | std::uint32_t(frame.parameters[i + 3]));
  }
  return words;
}

inline constexpr std::size_t kFrameOverhead = 26;  // a reply without parameters

class HexClient {
 public:
  explicit HexClient(const net::Endpoint& server) {
    auto stream = net::TcpStream::connect(server, net::Clock::now() + 2s);
    if (stream) stream_ = std::move(*stream);
  }
  bool connected() const { return stream_.valid(); }
  bool send(const ByteArray& bytes) { return stream_.send_all(bytes, net::Clock::now() + 2s); }
  // Exactly `size` bytes, or what came before `timeout` / the close.
  ByteArray receive(std::size_t size, std::chrono::milliseconds timeout = 2000ms) {
    ByteArray out;
    std::vector<std::uint8_t> buffer(4096);
    const auto deadline = net::Clock::now() + timeout;
    while (out.size() < size) {
      auto received = stream_.receive_some(std::span(buffer).first(size - out.size()), deadline);
      if (received.status != net::IoStatus::OK) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received.size));
    }
    return out;
  }
  // What the next receive sees: OK (data), CLOSED or TIMEOUT.
  net::IoStatus poll(std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> buffer(4096);
    return stream_.receive_some(buffer, net::Clock::now() + timeout).status;
  }
  ByteArray request(const ByteArray& frame, std::size_t reply_size) {
    if (!send(frame)) return {};
    return receive(reply_size);
  }
  void close() { stream_.close(); }

 private:
  net::TcpStream stream_;
};

// Polls `condition` until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 2000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Runs a server on its own thread; `options.exit_request` must be the test's own request.
class RawServerRunner {
 public:
  explicit RawServerRunner(RawServerOptions options)
      : exit_request_(*options.exit_request), server_(std::move(options)) {
    thread_ = std::thread([this] { result_ = server_.run(); });
    endpoint_ = server_.wait_bound(2000ms);
  }
  ~RawServerRunner() {
    exit_request_.request();
    join();
  }
  RawServerRunner(const RawServerRunner&) = delete;
  RawServerRunner& operator=(const RawServerRunner&) = delete;

  const std::optional<net::Endpoint>& endpoint() const { return endpoint_; }
  net::Endpoint loopback() const { return {"127.0.0.1", endpoint_ ? endpoint_->port : std::uint16_t{0}}; }

  // Waits for the thread to end; run()'s result.
  bool join() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  CallbackSystemExit& exit_request_;
  RawServer server_;
  std::thread thread_;
  std::optional<net::Endpoint> endpoint_;
  bool result_ = false;
};

}  // namespace tarvic_core::raw_test
