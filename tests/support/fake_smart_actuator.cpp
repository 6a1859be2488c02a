/*
 * Plays a smart actuator over UDP for tests. Replies are built from big-endian encoders: a tag
 * byte followed by 4-byte values. `FakeSmartActuator` wraps a `ScriptedUdpDevice` on four ports.
 * It answers JSON requests on the control and communication ports and binary requests on the fast
 * port, all from the measured values, error code, status and stored members set under `mutex_`. A
 * `/subscribe` request sets `stream_to_` and wakes the stream thread, which sends subscription
 * datagrams to that endpoint each period until unsubscribed or destroyed.
 */
#include "support/fake_smart_actuator.hpp"

#include <bit>

namespace tarvic_core::testing_support {

// The value is written as two's complement, most significant byte first, so 1 gives 00 00 00 01
// and -1 gives FF FF FF FF.
std::string be_int32_bytes(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
          static_cast<char>(bits)};
}

// The float's 32 bits are sent unchanged, in the same byte order as an integer.
std::string be_float_bytes(float value) { return be_int32_bytes(std::bit_cast<std::int32_t>(value)); }

std::string fast_pvc_reply(float position, float velocity, float current) {
  // One tag byte plus three floats gives 13 bytes. The four-value reply gives 17, and the error
  // reply gives 5.
  return std::string(1, '\x1a') + be_float_bytes(position) + be_float_bytes(velocity) + be_float_bytes(current);
}

std::string fast_pvct_reply(float position, float velocity, float current, float torque) {
  return std::string(1, '\x1d') + be_float_bytes(position) + be_float_bytes(velocity) + be_float_bytes(current) +
         be_float_bytes(torque);
}

std::string fast_error_reply(std::int32_t error_code) { return std::string(1, '\x1b') + be_int32_bytes(error_code); }

std::string subscription_datagram(float position, float velocity, float current, float torque) {
  // Each value is preceded by its own marker byte, 1 to 4, which makes 20 bytes.
  return std::string(1, '\x01') + be_float_bytes(position) + std::string(1, '\x02') + be_float_bytes(velocity) +
         std::string(1, '\x03') + be_float_bytes(current) + std::string(1, '\x04') + be_float_bytes(torque);
}

FakeSmartActuator::FakeSmartActuator(std::string host)
    : device_(std::move(host), {PORT_CTRL, PORT_COMM, PORT_FAST, PORT_SUBS}) {
  stream_ = std::jthread([this](std::stop_token token) { stream_loop(token); });
  device_.respond(PORT_CTRL, [this](const DeviceRequest& request) { return answer_json(request); });
  device_.respond(PORT_COMM, [this](const DeviceRequest& request) { return answer_json(request); });
  device_.respond(PORT_FAST, [this](const DeviceRequest& request) { return answer_fast(request); });
}

FakeSmartActuator::~FakeSmartActuator() {
  // Requesting a stop wakes the stream thread from its stop-token waits, and the join finishes
  // before members go away.
  stream_.request_stop();
  stream_.join();
}

void FakeSmartActuator::set_measured(float position, float velocity, float current, float torque) {
  std::lock_guard lock(mutex_);
  position_ = position;
  velocity_ = velocity;
  current_ = current;
  torque_ = torque;
}

void FakeSmartActuator::set_error_code(std::int32_t error_code) {
  std::lock_guard lock(mutex_);
  error_code_ = error_code;
}

void FakeSmartActuator::set_status(std::string status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

void FakeSmartActuator::set_json_reply(const std::string& target, Json members) {
  std::lock_guard lock(mutex_);
  replies_[target] = std::move(members);
}

void FakeSmartActuator::set_reply_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  reply_delay_ = delay;
}

std::vector<DeviceAction> FakeSmartActuator::answer_json(const DeviceRequest& request) {
  // Parsing runs without exceptions, so malformed JSON comes back discarded and gets no reply.
  const Json parsed = Json::parse(request.bytes, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return {};
  const std::string target = parsed.value("reqTarget", std::string());
  // Only the communication port subscribes. A true `enable` with an integer `port` streams to the
  // sender's IP at that port, and a false `enable` stops the stream. Any other combination changes
  // nothing.
  if (request.port == PORT_COMM && target == "/subscribe") {
    const auto enable = parsed.find("enable");
    const auto port = parsed.find("port");
    if (enable != parsed.end() && enable->is_boolean() && enable->get<bool>() && port != parsed.end() &&
        port->is_number_integer()) {
      start_stream(net::Endpoint{request.from.ip, port->get<std::uint16_t>()});
    } else if (enable != parsed.end() && enable->is_boolean() && !enable->get<bool>()) {
      stop_stream();
    }
  }
  const auto reply_enable = parsed.find("reply_enable");
  // Without a true `reply_enable` nothing is answered, though a subscription change above has
  // still taken effect.
  if (reply_enable == parsed.end() || !reply_enable->is_boolean() || !reply_enable->get<bool>()) return {};

  std::lock_guard lock(mutex_);
  Json reply = Json::object();
  reply["status"] = status_;
  if (target == "/measured") {
    reply["position"] = static_cast<double>(position_);
    reply["velocity"] = static_cast<double>(velocity_);
    reply["current"] = static_cast<double>(current_);
    reply["torque"] = static_cast<double>(torque_);
  }
  if (auto stored = replies_.find(target); stored != replies_.end()) {
    // Stored members are applied last, so they can override `status` or the measured values.
    for (const auto& [key, value] : stored->second.items()) reply[key] = value;
  }
  return {DeviceAction{.bytes = json_dumps(reply), .delay = reply_delay_}};
}

std::vector<DeviceAction> FakeSmartActuator::answer_fast(const DeviceRequest& request) {
  // The first byte selects the reply and the remaining bytes are ignored. 0xFF is echoed as one
  // byte, and unknown codes get no reply.
  if (request.bytes.empty()) return {};
  std::lock_guard lock(mutex_);
  switch (static_cast<std::uint8_t>(request.bytes[0])) {
    case 0x1A: return {DeviceAction{.bytes = fast_pvc_reply(position_, velocity_, current_), .delay = reply_delay_}};
    case 0x1D:
      return {DeviceAction{.bytes = fast_pvct_reply(position_, velocity_, current_, torque_), .delay = reply_delay_}};
    case 0x1B: return {DeviceAction{.bytes = fast_error_reply(error_code_), .delay = reply_delay_}};
    case 0xFF: return {DeviceAction{.bytes = std::string(1, '\xff'), .delay = reply_delay_}};
    default: return {};
  }
}

// The responders run on the device's thread while it holds its lock, so they only set the
// stream's target; this thread does the sending.
void FakeSmartActuator::stream_loop(std::stop_token token) {
  std::unique_lock lock(mutex_);
  while (!token.stop_requested()) {
    if (!stream_to_) {
      stream_changed_.wait(lock, token, [&] { return stream_to_.has_value(); });
      continue;
    }
    const net::Endpoint to = *stream_to_;
    const std::string datagram = subscription_datagram(position_, velocity_, current_, torque_);
    const auto period = stream_period_;
    // Values are copied under the lock and the lock is released for the send, so a responder
    // holding the device's lock while it waits for `mutex_` is never stuck behind a send.
    lock.unlock();
    device_.send(PORT_SUBS, to, datagram);
    streamed_.fetch_add(1);
    lock.lock();
    // The predicate is always false, so this sleeps the whole period unless a stop is requested. A
    // new target or `stop_stream` takes effect at the next send.
    stream_changed_.wait_for(lock, token, period, [] { return false; });
  }
}

void FakeSmartActuator::start_stream(const net::Endpoint& to, std::chrono::milliseconds period) {
  {
    std::lock_guard lock(mutex_);
    stream_to_ = to;
    stream_period_ = period;
  }
  stream_changed_.notify_all();
}

void FakeSmartActuator::stop_stream() {
  {
    std::lock_guard lock(mutex_);
    stream_to_.reset();
  }
  stream_changed_.notify_all();
}

std::vector<Json> FakeSmartActuator::json_requests(std::uint16_t port) const {
  std::vector<Json> out;
  for (const auto& bytes : const_cast<ScriptedUdpDevice&>(device_).requests_on(port)) {
    Json parsed = Json::parse(bytes, nullptr, false);
    // An unparsable request becomes a null `Json`, so indices stay aligned with the recorded
    // requests.
    out.push_back(parsed.is_discarded() ? Json() : std::move(parsed));
  }
  return out;
}

}  // namespace tarvic_core::testing_support
