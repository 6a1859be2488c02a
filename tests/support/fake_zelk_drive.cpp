/*
 * Plays a JSON drive on three UDP ports of a ScriptedUdpDevice. Every port's responder calls
 * respond(), which builds the answer with reply_to() from the status, target override and members
 * stored under mutex_. It then drops the answer when silent or gives it the set delay.
 */
#include "support/fake_zelk_drive.hpp"

#include <bit>

namespace tarvic_core::testing_support {

std::string zelk_fast_feedback_reply(float position) {
  std::string reply = bytes_of({0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, 0x07, 0, 0, 0});
  const auto bits = std::bit_cast<std::uint32_t>(position);
  // The position's binary32 bits overwrite bytes 1 to 4, low byte first: 1.0f, with bits
  // 0x3F800000, gives 00 00 80 3F.
  for (int k = 0; k < 4; ++k) reply[1 + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  return reply;
}

FakeZelkDrive::FakeZelkDrive(std::string host)
    : device_(std::move(host), {kCtrlPort, kCommPort, kFastPort}) {
  for (std::uint16_t port : {kCtrlPort, kCommPort, kFastPort}) {
    device_.respond(port, [this](const DeviceRequest& request) { return respond(request); });
  }
}

void FakeZelkDrive::set_members(const std::string& target, Json members) {
  std::lock_guard lock(mutex_);
  members_[target] = std::move(members);
}

void FakeZelkDrive::set_status(std::string status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

void FakeZelkDrive::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakeZelkDrive::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeZelkDrive::set_reply_target(std::optional<std::string> target) {
  std::lock_guard lock(mutex_);
  reply_target_ = std::move(target);
}

std::string FakeZelkDrive::reply_to(const std::string& request_text) const {
  std::lock_guard lock(mutex_);
  Json request = Json::parse(request_text, nullptr, false);
  // The text is parsed without throwing. Anything that is not a JSON object, such as a
  // pass-through command or a JSON array, is answered "ok".
  if (!request.is_object()) return "ok";
  Json reply = Json::object();
  reply["status"] = status_;
  std::string target = request.contains("reqTarget") && request["reqTarget"].is_string()
                           ? request["reqTarget"].get<std::string>()
                           : std::string();
  reply["reqTarget"] = reply_target_ ? *reply_target_ : target;
  auto found = members_.find(target);
  if (found != members_.end()) {
    // Stored members go in after status and reqTarget, and overwrite them if they share a name.
    for (const auto& [key, value] : found->second.items()) reply[key] = value;
  }
  return json_dumps(reply);
}

std::vector<DeviceAction> FakeZelkDrive::respond(const DeviceRequest& request) {
  // reply_to takes mutex_ itself, so it must run before the lock here. The reply is built even
  // when the drive is silent.
  std::string reply = reply_to(request.bytes);
  std::lock_guard lock(mutex_);
  if (silent_) return {};
  DeviceAction action;
  action.bytes = std::move(reply);
  action.delay = delay_;
  return {action};
}

}  // namespace tarvic_core::testing_support
