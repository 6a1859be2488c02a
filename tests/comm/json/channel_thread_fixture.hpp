#pragma once
// Runs one channel thread body on a free loopback port for the lifetime of the object, with
// `comm` settings of the test's choice, and ends it through the process's exit request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "comm/json/channel_test_support.hpp"
#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core::channel_test {

class ChannelThread {
 public:
  // `body` is a thread body; `port_key` the `comm` key of its port; `probe` a datagram that
  // the server answers (sent until the first answer, so the server is known to be bound).
  ChannelThread(void (*body)(int), std::string port_key, Json comm, std::string probe)
      : port_(free_udp_port()) {
    comm["bind_address"] = "127.0.0.1";
    comm[port_key] = port_;
    // The configuration sets the logger's level; keep INFO lines for the tests that read them.
    gl_config_replace(TarvicConfig::from_document(Json{{"log_level", "info"}, {"comm", comm}}));
    thread_ = std::thread(body, 1);
    UdpClient client;
    for (int attempt = 0; attempt < 40 && !ready_; ++attempt) {
      ready_ = client.request(probe, endpoint(), std::chrono::milliseconds(50)).has_value();
    }
  }
  ~ChannelThread() {
    stop();
    gl_config_replace(TarvicConfig::from_document(Json::object()));
  }
  ChannelThread(const ChannelThread&) = delete;
  ChannelThread& operator=(const ChannelThread&) = delete;

  bool ready() const { return ready_; }
  net::Endpoint endpoint() const { return {"127.0.0.1", port_}; }

  // Sets the exit request and waits for the thread; the request is cleared afterwards so
  // that later tests of the same process start from a running process.
  void stop() {
    if (!thread_.joinable()) return;
    // The flag alone, without waking waiters: the server must see it by its own polling.
    CallbackSystemExit::instance().flag.store(FlagState::SET);
    thread_.join();
    CallbackSystemExit::instance().flag.store(FlagState::CLEAR);
  }

 private:
  std::uint16_t port_;
  std::thread thread_;
  bool ready_ = false;
};

}  // namespace tarvic_core::channel_test
