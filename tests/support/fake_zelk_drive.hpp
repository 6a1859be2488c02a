#pragma once
// A drive of the older actuator line on its own loopback address, at the real ports 2333
// (real-time), 2334 (configuration) and 10000 (pass-through). Every JSON request is answered
// with {"status": <status>, "reqTarget": <the request's target>} followed by the members set
// for that target; a text on the pass-through port is answered with "ok". Tests script
// anything else (silence, late or doubled replies, junk, strangers) on device() directly.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::testing_support {

// A fast-channel feedback frame carrying (position, 0, 0.25, 7).
std::string zelk_fast_feedback_reply(float position);

class FakeZelkDrive {
 public:
  static constexpr std::uint16_t kCtrlPort = 2333;
  static constexpr std::uint16_t kCommPort = 2334;
  static constexpr std::uint16_t kFastPort = 10000;

  // host "": a free 127.x.y.z.
  explicit FakeZelkDrive(std::string host = "");

  const std::string& ip() const { return device_.host(); }
  ScriptedUdpDevice& device() { return device_; }

  // Members appended to every reply to `target` ("/m1/CVP" -> position, velocity, current).
  void set_members(const std::string& target, Json members);
  void set_status(std::string status);
  void set_silent(bool silent);
  void set_delay(std::chrono::milliseconds delay);
  // Answer with this "reqTarget" instead of the request's.
  void set_reply_target(std::optional<std::string> target);

  std::vector<std::string> requests_on(std::uint16_t port) const { return device_.requests_on(port); }
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    return device_.wait_for_requests(count, timeout);
  }

  // The reply this drive gives to `request_text` now (what the responder sends).
  std::string reply_to(const std::string& request_text) const;

 private:
  std::vector<DeviceAction> respond(const DeviceRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, Json> members_;
  std::string status_ = "OK";
  bool silent_ = false;
  std::chrono::milliseconds delay_{0};
  std::optional<std::string> reply_target_;
  ScriptedUdpDevice device_;  // last: its thread stops before the state above goes
};

}  // namespace tarvic_core::testing_support
