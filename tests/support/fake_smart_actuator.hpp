#pragma once
// A smart actuator on loopback for the transport, command and driver tests: the scripted UDP
// device at the actuator's ports 2333 to 2335 (JSON control, JSON communication, fast bytes),
// sending its subscription stream from port 2336.
//
//   FakeSmartActuator actuator;                         // its own 127.x.y.z
//   actuator.set_measured(1.5f, 0.0f, 0.2f, 0.1f);
//   ... code under test talks to actuator.host() ...
//   actuator.device().script(2333, {{}});              // silent once
//
// JSON requests are answered {"status": <status>, members...} when their "reply_enable" is
// true: "/measured" gives position, velocity, current and torque; other targets give what
// set_json_reply stored. "/subscribe" with "enable" true and a "port" starts the stream to the
// requester's address at that port; with "enable" false it stops. Fast GET_PVC, GET_PVCT,
// GET_ERROR and WATCH_DOG are answered with their layouts; the setters are not answered.
// A script or responder set on device() takes over a port.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::testing_support {

// The four bytes of a big-endian float32.
std::string be_float_bytes(float value);
std::string be_int32_bytes(std::int32_t value);
// Fast replies: the command word, then the values.
std::string fast_pvc_reply(float position, float velocity, float current);
std::string fast_pvct_reply(float position, float velocity, float current, float torque);
std::string fast_error_reply(std::int32_t error_code);
// A 20-byte subscription datagram: index byte and float32 for each value.
std::string subscription_datagram(float position, float velocity, float current, float torque);

class FakeSmartActuator {
 public:
  static constexpr std::uint16_t PORT_CTRL = 2333;
  static constexpr std::uint16_t PORT_COMM = 2334;
  static constexpr std::uint16_t PORT_FAST = 2335;
  static constexpr std::uint16_t PORT_SUBS = 2336;

  explicit FakeSmartActuator(std::string host = "");
  ~FakeSmartActuator();
  FakeSmartActuator(const FakeSmartActuator&) = delete;
  FakeSmartActuator& operator=(const FakeSmartActuator&) = delete;

  ScriptedUdpDevice& device() { return device_; }
  const std::string& host() const { return device_.host(); }

  void set_measured(float position, float velocity, float current, float torque);
  void set_error_code(std::int32_t error_code);
  // The "status" of every JSON reply (default "OK").
  void set_status(std::string status);
  // The members after "status" in replies to `target` (replacing any stored before).
  void set_json_reply(const std::string& target, Json members);
  // Delay of every reply it gives by itself.
  void set_reply_delay(std::chrono::milliseconds delay);

  // The stream: one subscription datagram of the current values every `period`.
  void start_stream(const net::Endpoint& to, std::chrono::milliseconds period = std::chrono::milliseconds(2));
  void stop_stream();
  std::size_t streamed() const { return streamed_.load(); }

  // JSON requests received on a port, parsed (a datagram that is not JSON gives a null).
  std::vector<Json> json_requests(std::uint16_t port) const;

 private:
  std::vector<DeviceAction> answer_json(const DeviceRequest& request);
  std::vector<DeviceAction> answer_fast(const DeviceRequest& request);
  void stream_loop(std::stop_token token);

  mutable std::mutex mutex_;
  std::condition_variable_any stream_changed_;
  std::optional<net::Endpoint> stream_to_;
  std::chrono::milliseconds stream_period_{2};
  float position_ = 0.0f, velocity_ = 0.0f, current_ = 0.0f, torque_ = 0.0f;
  std::int32_t error_code_ = 0;
  std::string status_ = "OK";
  std::map<std::string, Json> replies_;
  std::chrono::milliseconds reply_delay_{0};
  std::atomic<std::size_t> streamed_{0};
  std::jthread stream_;
  // Last, so that it stops (and with it every call into the responders above) first.
  ScriptedUdpDevice device_;
};

}  // namespace tarvic_core::testing_support
