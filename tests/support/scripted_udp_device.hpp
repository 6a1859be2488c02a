#pragma once
// A networked device for tests: a UDP peer bound to its own loopback address at the device's
// real ports, answering each request from a script and recording everything it receives.
//
//   ScriptedUdpDevice device("", {2333, 2334});           // "" picks a free 127.x.y.z
//   device.respond(2333, [](const DeviceRequest& request) {
//     return std::vector<DeviceAction>{{.bytes = R"({"status": "OK"})"}};
//   });
//   device.script(2334, {{}, {{.bytes = "late", .delay = 50ms}}});  // silent once, then late
//   ... code under test sends to device.endpoint(2333) ...
//   EXPECT_TRUE(device.wait_for_requests(1, 500ms));
//
// A script entry answers one request (FIFO per port); when a port's script is used up its
// responder answers, and without a responder the device stays silent. An action can be
// delayed, repeated, sent from another port of the device (a stream port) or from a foreign
// address (a stranger that a driver must not take as the device), or sent elsewhere.
// One thread serves every socket; the destructor stops it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::testing_support {

struct DeviceAction {
  std::string bytes;                        // payload (JSON text or raw bytes)
  std::chrono::milliseconds delay{0};       // wait before sending
  std::optional<std::uint16_t> from_port;   // default: the port the request came to
  std::optional<std::string> from_host;     // foreign sender: send from this 127.x.y.z instead
  std::optional<net::Endpoint> to;          // default: the requester
  int repeat = 1;                           // send it this many times
};

struct DeviceRequest {
  std::uint16_t port = 0;  // the device port it came to
  std::string bytes;
  net::Endpoint from;
  bool broadcast = false;  // heard on 127.255.255.255
};

// The actions for one request; an empty vector is silence.
using DeviceResponder = std::function<std::vector<DeviceAction>(const DeviceRequest&)>;

class ScriptedUdpDevice {
 public:
  // Binds `host` at each port without address reuse. An empty host picks a free 127.x.y.z
  // at which every port binds, so parallel test processes never share a device.
  // Throws std::runtime_error when no address can be bound.
  ScriptedUdpDevice(std::string host, std::vector<std::uint16_t> ports);
  ~ScriptedUdpDevice();
  ScriptedUdpDevice(const ScriptedUdpDevice&) = delete;
  ScriptedUdpDevice& operator=(const ScriptedUdpDevice&) = delete;

  const std::string& host() const { return host_; }
  net::Endpoint endpoint(std::uint16_t port) const { return {host_, port}; }

  void respond(std::uint16_t port, DeviceResponder responder);
  void script(std::uint16_t port, std::vector<std::vector<DeviceAction>> replies);
  // Sends one datagram now, unasked (a stream, a late reply), from a port of the device or
  // from a foreign host.
  void send(std::uint16_t from_port, const net::Endpoint& to, std::string bytes,
            std::optional<std::string> from_host = {});

  std::vector<DeviceRequest> requests() const;
  std::vector<std::string> requests_on(std::uint16_t port) const;
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_requests();

  // Also hears 127.255.255.255:port (several fakes may) and answers broadcasts through
  // `responder`, sending from this device's own address.
  void answer_broadcasts(std::uint16_t port, DeviceResponder responder);

 private:
  struct Listener {
    net::UdpSocket socket;
    std::uint16_t port = 0;
    bool broadcast = false;
  };
  struct PendingSend {
    std::string bytes;
    net::Endpoint to;
    std::uint16_t from_port = 0;
    std::optional<std::string> from_host;
  };

  void run();
  void handle(const DeviceRequest& request);
  void send_locked(const PendingSend& send);
  net::UdpSocket* sender_locked(std::uint16_t port, const std::optional<std::string>& from_host);
  void wake();

  std::string host_;
  mutable std::mutex mutex_;
  mutable std::condition_variable requests_changed_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::map<std::uint16_t, DeviceResponder> responders_;
  std::map<std::uint16_t, DeviceResponder> broadcast_responders_;
  std::map<std::uint16_t, std::vector<std::vector<DeviceAction>>> scripts_;
  std::map<std::pair<std::string, std::uint16_t>, std::unique_ptr<net::UdpSocket>> extra_senders_;
  std::multimap<net::Clock::time_point, PendingSend> pending_;
  std::vector<DeviceRequest> requests_;
  int wake_pipe_[2] = {-1, -1};
  bool stopping_ = false;
  std::thread thread_;
};

// A 127.x.y.z picked at random outside 127.0.0.0/16 and the broadcast block (best effort:
// a bind tells whether it is really free).
std::string free_loopback_host();

// A byte string from byte values: bytes_of({0x0C, 0x00, 0x80}).
std::string bytes_of(std::initializer_list<int> values);

}  // namespace tarvic_core::testing_support
