#pragma once
// Shared by the channel tests: a thread-safe capture of the logger's console lines and a
// loopback UDP client.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::channel_test {

// Captures "LEVEL | message" of every console line while it lives, from any thread, and
// shows lines from `level` up.
class LogCapture {
 public:
  explicit LogCapture(LoggerLevel level = LoggerLevel::INFO) {
    Logger::instance().set_level(level);
    Logger::instance().set_console_writer(&LogCapture::write, this);
  }
  ~LogCapture() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    Logger::instance().set_level(LoggerLevel::WARNING);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages of the lines of one level ("INFO", "WARNING", "ERROR").
  std::vector<std::string> messages(std::string_view level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [line_level, message] : lines_) {
      if (line_level == level) out.push_back(message);
    }
    return out;
  }
  bool contains(std::string_view level, std::string_view message) const {
    for (const auto& line : messages(level)) {
      if (line == message) return true;
    }
    return false;
  }
  // Waits (bounded) until a line of `level` with `message` has been written: a server thread
  // writes its line some time after the datagram left the client.
  bool wait_for(std::string_view level, std::string_view message,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, timeout, [&] {
      for (const auto& [line_level, line] : lines_) {
        if (line_level == level && line == message) return true;
      }
      return false;
    });
  }

 private:
  // A console line is "time | LEVEL | message", with colour codes around time and level.
  static void write(std::string_view line, void* context) {
    auto* self = static_cast<LogCapture*>(context);
    const auto first = line.find(" | ");
    if (first == std::string_view::npos) return;
    const auto second = line.find(" | ", first + 3);
    if (second == std::string_view::npos) return;
    std::string level;
    for (char c : line.substr(first + 3, second - first - 3)) {
      if (c >= 'A' && c <= 'Z') level += c;
    }
    std::string message(line.substr(second + 3));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(std::move(level), std::move(message));
    self->written_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

// Lifts the process's limit on refusal lines while it lives, for tests that count one line
// per refused request (the limit itself has its own tests).
class RoomyLogLimit {
 public:
  RoomyLogLimit() { LogRateLimiter::instance().set_options({.lines_per_window = 1000}); }
  ~RoomyLogLimit() { LogRateLimiter::instance().set_options({}); }
  RoomyLogLimit(const RoomyLogLimit&) = delete;
  RoomyLogLimit& operator=(const RoomyLogLimit&) = delete;
};

// A UDP client on its own loopback address.
class UdpClient {
 public:
  explicit UdpClient(std::string ip = "127.0.0.1") : socket_(net::UdpSocket::open()) {
    socket_.bind({std::move(ip), 0});
  }
  net::Endpoint endpoint() const { return socket_.local_endpoint().value_or(net::Endpoint{}); }

  bool send(std::string_view text, const net::Endpoint& to) { return socket_.send_to(text, to); }

  // The next datagram from `from` within `timeout`, as text.
  std::optional<std::string> receive(const net::Endpoint& from,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    std::vector<std::uint8_t> buffer(4096);
    auto result = socket_.receive_reply(buffer, from, net::Clock::now() + timeout);
    if (result.status != net::IoStatus::OK) return std::nullopt;
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.size));
  }

  std::optional<std::string> request(std::string_view text, const net::Endpoint& to,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    if (!send(text, to)) return std::nullopt;
    return receive(to, timeout);
  }

 private:
  net::UdpSocket socket_;
};

// A port that was free a moment ago on 127.0.0.1 (for servers that take their port from the
// configuration).
inline std::uint16_t free_udp_port() {
  auto probe = net::UdpSocket::open();
  probe.bind({"127.0.0.1", 0});
  return probe.local_endpoint().value_or(net::Endpoint{}).port;
}

}  // namespace tarvic_core::channel_test
