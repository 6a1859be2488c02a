/*
 * Sends JSON or raw requests over UDP to devices at IPv4 addresses and reads their replies, for
 * one device at a time, for a group of devices, or as a discovery query sent to the configured
 * network address. ZelkModuleState holds the settings and the three channels (CTRL, COMM, FAST)
 * behind one mutex; it opens their broadcast-enabled sockets the first time a channel is asked for
 * and fixes the receive time-out at that moment. Each exchange takes the channel's own mutex for
 * its whole drain, send and receive, so two callers on one channel never read each other's
 * replies. Group exchanges keep one record per address, let a ZelkGroupPolicy decide which
 * datagram ends each collect turn, then judge every address in the order given. The text helpers
 * build log lines, mask pass phrases and replace bad UTF-8 before anything is traced.
 */
#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/hardware/yb/yb_zelk_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

namespace tarvic_core::yb {

namespace {

// Every receive buffer below (single, group and discovery) has this size, and only the bytes a
// receive reports are turned into text.
constexpr std::size_t kReplyCapacity = 1024;  // the most of a datagram that is read

}  // namespace

// ---- module state ---------------------------------------------------------------------------

bool ZelkModuleState::zelk_debug() const {
  // Each setting is read and written under mutex_, so one thread can change a setting while
  // another thread runs an exchange that reads it.
  std::lock_guard lock(mutex_);
  return debug_;
}
void ZelkModuleState::set_zelk_debug(bool on) {
  std::lock_guard lock(mutex_);
  debug_ = on;
}
double ZelkModuleState::zelk_timeout() const {
  std::lock_guard lock(mutex_);
  return timeout_;
}
void ZelkModuleState::set_zelk_timeout(double seconds) {
  std::lock_guard lock(mutex_);
  timeout_ = seconds;
}
int ZelkModuleState::zelk_port_ctrl() const {
  std::lock_guard lock(mutex_);
  return port_ctrl_;
}
void ZelkModuleState::set_zelk_port_ctrl(int port) {
  std::lock_guard lock(mutex_);
  port_ctrl_ = port;
}
int ZelkModuleState::zelk_port_comm() const {
  std::lock_guard lock(mutex_);
  return port_comm_;
}
void ZelkModuleState::set_zelk_port_comm(int port) {
  std::lock_guard lock(mutex_);
  port_comm_ = port;
}
int ZelkModuleState::zelk_port_fast() const {
  std::lock_guard lock(mutex_);
  return port_fast_;
}
void ZelkModuleState::set_zelk_port_fast(int port) {
  std::lock_guard lock(mutex_);
  port_fast_ = port;
}
std::string ZelkModuleState::zelk_network() const {
  std::lock_guard lock(mutex_);
  return network_;
}
void ZelkModuleState::set_zelk_network(std::string address) {
  std::lock_guard lock(mutex_);
  network_ = std::move(address);
}
double ZelkModuleState::zelk_discovery_limit() const {
  std::lock_guard lock(mutex_);
  return discovery_limit_;
}
void ZelkModuleState::set_zelk_discovery_limit(double seconds) {
  std::lock_guard lock(mutex_);
  discovery_limit_ = seconds;
}
std::size_t ZelkModuleState::zelk_discovery_max_answers() const {
  std::lock_guard lock(mutex_);
  return discovery_max_answers_;
}
void ZelkModuleState::set_zelk_discovery_max_answers(std::size_t count) {
  std::lock_guard lock(mutex_);
  discovery_max_answers_ = count;
}

// The int setting is cast to 16 bits, so a port above 65535 wraps: 70000 becomes 4464.
std::uint16_t ZelkModuleState::port_of(ZelkChannel channel) const {
  switch (channel) {
    case ZelkChannel::CTRL:
      return static_cast<std::uint16_t>(zelk_port_ctrl());
    case ZelkChannel::COMM:
      return static_cast<std::uint16_t>(zelk_port_comm());
    case ZelkChannel::FAST:
      return static_cast<std::uint16_t>(zelk_port_fast());
  }
  // Reached only for a value outside the three channels; port 0 is returned then.
  return 0;
}

// The caller must hold mutex_. A socket that is already valid is kept, so if the third socket
// cannot be opened the first two stay open and a later call opens only the missing one.
// receive_timeout_ is fixed here, when made_ first becomes true; set_zelk_timeout after that point
// no longer changes it.
bool ZelkModuleState::make_channels_locked() {
  if (made_) return true;
  for (Channel* channel : {&ctrl_, &comm_, &fast_}) {
    if (!channel->socket.valid()) channel->socket = net::UdpSocket::open();
    if (!channel->socket.valid() || !channel->socket.set_broadcast(true)) return false;
  }
  // A negative setting is clamped, so -2.0 seconds gives a time-out of 0 ns.
  receive_timeout_ = std::chrono::duration_cast<std::chrono::nanoseconds>(ZelkSeconds(std::max(0.0, timeout_)));
  made_ = true;
  return true;
}

// The pointer is returned after mutex_ is released. From then on only the channel's own mutex
// serializes its use, and the pointer lives as long as the state object.
ZelkModuleState::Channel* ZelkModuleState::channel(ZelkChannel channel) {
  {
    std::lock_guard lock(mutex_);
    if (!make_channels_locked()) return nullptr;
  }
  switch (channel) {
    case ZelkChannel::CTRL:
      return &ctrl_;
    case ZelkChannel::COMM:
      return &comm_;
    case ZelkChannel::FAST:
      return &fast_;
  }
  return nullptr;
}

std::chrono::nanoseconds ZelkModuleState::receive_timeout() {
  std::lock_guard lock(mutex_);
  // The result of making is not checked. Every caller in this file first calls channel(), which
  // has succeeded by this point, so the value returned is the one fixed there.
  make_channels_locked();
  return receive_timeout_;
}

// The seam is copied under the lock and then called outside it, so a seam that sleeps does not
// hold mutex_, and it may itself call set_sleep.
void ZelkModuleState::sleep(ZelkSeconds duration) const {
  SleepSeam seam;
  {
    std::lock_guard lock(mutex_);
    seam = sleep_;
  }
  if (seam) {
    seam(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

void ZelkModuleState::set_sleep(SleepSeam seam) {
  std::lock_guard lock(mutex_);
  sleep_ = std::move(seam);
}

// ---- texts ----------------------------------------------------------------------------------

void zelk_device_line(ZelkLevel level, std::string_view kind, std::string_view device, std::string_view message) {
  // This table is indexed by the integer value of level, so its entry order follows ZelkLevel's
  // values. NONE returns before the lookup.
  static constexpr LoggerLevel kLevels[] = {LoggerLevel::NONE, LoggerLevel::DEBUG, LoggerLevel::WARNING,
                                            LoggerLevel::ERROR};
  if (level == ZelkLevel::NONE) return;
  LogRateLimiter::instance().print(kLevels[static_cast<int>(level)], kind, device, message);
}

bool zelk_valid_ipv4(std::string_view address) {
  if (address.empty() || address.size() > 15) return false;
  std::string text(address);
  in_addr parsed{};
  return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

namespace {

// The value is written in fixed notation with the given number of decimals, so 1.5 with precision
// 2 gives "1.50". 512 chars hold the longest double in fixed form. If to_chars still fails, the
// Python-style repr is appended instead, and "-nan" is written as "nan".
void append_fixed(std::string& out, double value, int precision) {
  std::array<char, 512> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                    precision);
  if (error != std::errc{}) {
    out += py_repr(value);
    return;
  }
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (text == "-nan") text = "nan";
  out += text;
}

}  // namespace

std::string zelk_mask_password(std::string_view text) { return mask_pass_phrase(text, "\"********\""); }

// Decodes the input one UTF-8 sequence at a time. Each byte that does not start a valid sequence
// becomes U+FFFD (EF BF BD) and the scan moves on by one byte, so text that is already valid comes
// back unchanged.
std::string zelk_text_for_trace(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    unsigned char lead = byte(i);
    // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
    // gives 3 and 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0. For example,
    // 0xC3 >> 5 is 6, so the length is 2.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (byte(i + k) & 0xC0) == 0x80;
    if (valid && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      unsigned int code = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
      static constexpr unsigned int kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      // C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is refused as
      // overlong. ED A0 80 decodes to 0xD800, a surrogate, and is refused too.
      valid = code >= kMinimum[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

// Builds "Position = …, Velocity = …, Current = … \n" with 2, 0 and 4 decimals. For example,
// position 1.23456 gives "1.23", velocity 3.7 gives "4" and current 0.5 gives "0.5000". A boolean
// counts as 1.0 or 0.0. A missing member, or a reply that is not an object, gives None; any other
// type is written with py_str.
std::string zelk_value_line(const Json& reply) {
  static constexpr std::array<std::pair<std::string_view, int>, 3> kMembers{
      {{"position", 2}, {"velocity", 0}, {"current", 4}}};
  static constexpr std::array<std::string_view, 3> kLabels{"Position = ", ", Velocity = ", ", Current = "};
  std::string line;
  for (std::size_t k = 0; k < kMembers.size(); ++k) {
    line += kLabels[k];
    const Json* value = nullptr;
    if (reply.is_object()) {
      auto found = reply.find(kMembers[k].first);
      if (found != reply.end()) value = &*found;
    }
    if (value == nullptr) {
      line += "None";
    } else if (value->is_number() || value->is_boolean()) {
      append_fixed(line, value->is_boolean() ? (value->get<bool>() ? 1.0 : 0.0) : value->get<double>(),
                   kMembers[k].second);
    } else {
      line += py_str(*value);
    }
  }
  line += " \n";
  return line;
}

std::string zelk_sender(const net::Endpoint& from) { return py_address(from.ip, from.port); }

// A member set to null is treated as absent.
ZelkValue zelk_member(const Json& reply, std::string_view key) {
  if (!reply.is_object()) return std::nullopt;
  auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return std::nullopt;
  return *found;
}

// Only the exact string "OK" counts; a number, a boolean or "ok" does not.
bool zelk_status_ok(const Json& reply) {
  if (!reply.is_object()) return false;
  auto found = reply.find("status");
  return found != reply.end() && found->is_string() && found->get_ref<const std::string&>() == "OK";
}

ZelkParsed zelk_parse(std::string_view bytes) {
  ZelkParsed parsed;
  // Any bad byte would be replaced and make the cleaned text differ, so this comparison refuses a
  // reply that is not UTF-8 before JSON parsing.
  if (zelk_text_for_trace(bytes) != bytes) {
    parsed.failure = "reply is not valid UTF-8";
    return parsed;
  }
  // Parses without exceptions; a syntax error yields a discarded value, which is checked next.
  Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (value.is_discarded()) {
    parsed.failure = "reply is not JSON";
    return parsed;
  }
  parsed.value = std::move(value);
  return parsed;
}

// ---- the single exchange ------------------------------------------------------------------

namespace {

// The pass phrase is masked first. The V1 form logs a bytes repr, while the other form logs text
// with bad bytes replaced.
void write_receive_trace(ZelkReceiveTraceForm form, const net::Endpoint& from, std::string_view bytes) {
  std::string masked = zelk_mask_password(bytes);
  if (form == ZelkReceiveTraceForm::V1) {
    zelk_logger().print_debug("ZELKV1 received from " + zelk_sender(from) + ":" + py_bytes_repr(masked));
  } else {
    zelk_logger().print_debug("Server received from " + zelk_sender(from) + ":" + zelk_text_for_trace(masked));
  }
}

// before_send stays true until send_to succeeds, so a caller can tell a failure that sent nothing
// from one that came after the request left. trace_text is logged in place of the payload.
ZelkExchangeOutcome exchange(ZelkModuleState& state, const ZelkExchangeOptions& spec, std::string_view payload,
                             std::string_view trace_text, std::string_view server_ip) {
  using Status = ZelkExchangeOutcome::Status;
  ZelkExchangeOutcome outcome;
  outcome.before_send = true;
  if (!zelk_valid_ipv4(server_ip)) {
    outcome.failure = "is not a dotted-decimal IPv4 address, nothing was sent";
    return outcome;
  }
  ZelkModuleState::Channel* channel = state.channel(spec.channel);
  if (channel == nullptr) {
    outcome.failure = "has no channel (the system refused a socket), nothing was sent";
    return outcome;
  }
  const bool debug = state.zelk_debug();
  const net::Endpoint to{std::string(server_ip), state.port_of(spec.channel)};
  const auto timeout = state.receive_timeout();

  // The channel lock is held across the drain, the send and the receive, so a reply cannot be
  // taken by another exchange on the same channel.
  std::lock_guard lock(channel->mutex);
  // The drain and the wait share the exchange's deadline, so a flood holds neither longer.
  const auto deadline = net::Clock::now() + timeout;
  // Only an exchange that waits drains first, so a stale datagram queued earlier is not taken as
  // this request's reply.
  if (spec.wait) channel->socket.drain(deadline);
  // Nothing is traced when the prefix is empty, even with send_trace_always set.
  if ((debug || spec.send_trace_always) && !spec.send_trace_prefix.empty()) {
    zelk_logger().print_debug(std::string(spec.send_trace_prefix) + zelk_mask_password(trace_text));
  }
  if (!channel->socket.send_to(payload, to)) {
    outcome.failure = "the request could not be sent";
    return outcome;
  }
  outcome.before_send = false;
  if (!spec.wait) {
    outcome.status = Status::SENT;
    return outcome;
  }

  std::array<std::uint8_t, kReplyCapacity> buffer{};
  // The wait ends at the same deadline the drain used, so the drain and the wait together last at
  // most one time-out.
  net::ReceiveResult received = channel->socket.receive_reply_from_ip(buffer, server_ip, deadline);
  if (received.status == net::IoStatus::TIMEOUT) {
    zelk_device_line(spec.timeout_level, spec.timeout_text, server_ip,
                     spec.timeout_text_after_ip ? std::string(server_ip) + std::string(spec.timeout_text)
                                                : std::string(spec.timeout_text));
    outcome.status = Status::TIMEOUT;
    return outcome;
  }
  if (received.status != net::IoStatus::OK) {
    outcome.failure = "the channel failed while receiving";
    return outcome;
  }
  // Only received.size bytes are copied, not the whole buffer.
  return zelk_read_reply(spec, received.from,
                         std::string(reinterpret_cast<const char*>(buffer.data()), received.size), debug);
}

}  // namespace

// Shared by the socket path and by callers that already hold the bytes. RAW keeps the bytes
// unparsed, OBJECT also requires a JSON object, and any other form accepts any JSON value. Status
// becomes REPLY only on success; on a failure, failure is set and status is left as constructed.
ZelkExchangeOutcome zelk_read_reply(const ZelkExchangeOptions& spec, const net::Endpoint& from, std::string bytes,
                                    bool debug) {
  using Status = ZelkExchangeOutcome::Status;
  ZelkExchangeOutcome outcome;
  outcome.from = from;
  outcome.bytes = std::move(bytes);
  if (debug && spec.receive_trace != ZelkReceiveTraceForm::NONE) {
    write_receive_trace(spec.receive_trace, outcome.from, outcome.bytes);
  }
  if (spec.reply != ZelkReplyForm::RAW) {
    ZelkParsed parsed = zelk_parse(outcome.bytes);
    if (!parsed.value) {
      outcome.failure = parsed.failure;
      return outcome;
    }
    if (spec.reply == ZelkReplyForm::OBJECT && !parsed.value->is_object()) {
      outcome.failure = "reply is not a JSON object";
      return outcome;
    }
    outcome.reply = std::move(*parsed.value);
  }
  outcome.status = Status::REPLY;
  return outcome;
}

ZelkExchangeOutcome zelk_exchange(ZelkModuleState& state, const ZelkExchangeOptions& spec, std::string_view payload,
                                  std::string_view server_ip) {
  // The raw payload is traced as it is, apart from masking.
  return exchange(state, spec, payload, payload, server_ip);
}

ZelkExchangeOutcome zelk_exchange(ZelkModuleState& state, const ZelkExchangeOptions& spec, const Json& request,
                                  std::string_view server_ip) {
  // The request is serialized once, and the same text is both sent and traced.
  std::string text = zelk_request_text(request);
  return exchange(state, spec, text, text, server_ip);
}

// ---- the group exchange -------------------------------------------------------------------

std::string ZelkLine::render(std::string_view ip) const {
  switch (address) {
    case Address::NONE:
      return std::string(text);
    case Address::DIRECT:
      return std::string(ip) + std::string(text);
    case Address::ITEM:
      return std::string(ip) + " " + std::string(text);
  }
  return std::string(text);
}

void ZelkLine::write(std::string_view ip, std::string_view device) const {
  // The line's text is passed as the kind, and the device (ip when device is empty) is passed as
  // the device.
  if (level != ZelkLevel::NONE) zelk_device_line(level, text, device.empty() ? ip : device, render(ip));
}

// Builds a bracketed, comma-separated list of enum names, such as "[SUCCESS, FAIL]".
std::string zelk_results_text(std::span<const FunctionResult> results) {
  std::string out = "[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += ", ";
    out += enum_name(results[i]);
  }
  return out + "]";
}

std::string zelk_values_text(std::span<const ZelkValue> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    // An absent value is written as Python's None; a present one as its repr.
    out += values[i] ? py_repr(*values[i]) : py_none();
  }
  return out + "]";
}

namespace {

// One address of a group. data staying empty means nothing was stored for it; reply without a
// value beside data means the bytes were not a JSON object.
struct DriveRecord {
  std::string ip;
  int expected = 0;  // requests that left for this address
  int answered = 0;  // answers that ended a turn
  bool send_failed = false;
  std::optional<std::string> data{};  // the stored datagram
  std::optional<Json> reply{};        // its object, when it is one
};

class GroupRun {
 public:
  // A duplicate address gets one record. Its expected count still grows once per send, so an
  // address listed twice waits for two answers.
  GroupRun(const ZelkGroupPolicy& policy, std::span<const std::string> server_ips, bool debug)
      : policy_(policy), debug_(debug) {
    for (const std::string& ip : server_ips) {
      if (find(ip) == nullptr) records_.push_back(DriveRecord{.ip = ip});
    }
  }

  DriveRecord* find(std::string_view ip) {
    for (DriveRecord& record : records_) {
      if (record.ip == ip) return &record;
    }
    return nullptr;
  }
  // The const overload reuses the non-const search; it never changes a record.
  const DriveRecord* find(std::string_view ip) const { return const_cast<GroupRun*>(this)->find(ip); }

  // Only the stored data is shown, masked, in a Python dict form keyed by address.
  std::string table_text() const {
    std::string out = "{";
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (i > 0) out += ", ";
      out += py_repr(records_[i].ip) + ": {";
      if (records_[i].data) out += "'data': " + py_bytes_repr(zelk_mask_password(*records_[i].data));
      out += "}";
    }
    return out + "}";
  }

  void table_trace(ZelkTableTrace form) const {
    if (!debug_ || form == ZelkTableTrace::NONE) return;
    zelk_logger().print_debug(form == ZelkTableTrace::RESPONSE ? "response = " + table_text() : table_text());
  }

  // The catch-all line of a datagram from `sender` (empty: the channel itself failed).
  void catch_all(std::string_view reason, std::string_view sender) const {
    // Does nothing when the policy's catch-all level is NONE.
    if (policy_.catch_all_line.level == ZelkLevel::NONE) return;
    std::string text(policy_.catch_all_line.text);
    if (policy_.catch_all_names_sender) text += std::string(sender);
    if (policy_.catch_all_with_reason) text += " " + std::string(reason);
    zelk_device_line(policy_.catch_all_line.level, policy_.catch_all_line.text, sender, text);
  }

  // SILENT drops a stranger's datagram, CATCH_ALL reports it through the catch-all line, and
  // WRONG_IP writes a warning naming the sender's ip and port.
  void foreign(const net::Endpoint& from) const {
    switch (policy_.foreign) {
      case ZelkForeignSender::SILENT:
        return;
      case ZelkForeignSender::CATCH_ALL:
        catch_all("reply from an address that is not listed: " + zelk_sender(from), from.ip);
        return;
      case ZelkForeignSender::WRONG_IP:
        zelk_device_line(ZelkLevel::WARNING, policy_.wrong_ip_label, from.ip,
                         std::string(policy_.wrong_ip_label) + " " + zelk_sender(from));
        return;
    }
  }

  // A drive still without its answer (the device a time-out line is counted under); empty when
  // every drive answered.
  std::string_view silent() const {
    // Returns the first unanswered record in list order.
    for (const DriveRecord& record : records_) {
      if (record.answered < record.expected) return record.ip;
    }
    return {};
  }

  // A later datagram overwrites what an earlier one stored. The trace happens only when debugging,
  // or always when the policy asks, and never when its form is NONE.
  void store(DriveRecord& record, const net::Endpoint& from, std::string bytes, std::optional<Json> reply) {
    record.data = std::move(bytes);
    record.reply = std::move(reply);
    if (!(debug_ || policy_.receive_trace_always) || policy_.receive_trace == ZelkSenderForm::NONE) return;
    std::string sender = policy_.receive_trace == ZelkSenderForm::PAIR ? zelk_sender(from) : from.ip;
    zelk_logger().print_debug("Server received from " + sender + ":" +
                              zelk_text_for_trace(zelk_mask_password(*record.data)));
  }

  static bool answer(DriveRecord& record) {
    if (record.answered >= record.expected) return false;  // a duplicate spends no turn
    ++record.answered;
    return true;
  }

  bool target_ok(const Json& reply) const {
    auto found = reply.find("reqTarget");
    if (found == reply.end() || !found->is_string()) return false;
    const auto& target = found->get_ref<const std::string&>();
    return std::find(policy_.targets.begin(), policy_.targets.end(), target) != policy_.targets.end();
  }

  // One datagram of the collect phase; true when it ends the turn.
  bool take(const net::Endpoint& from, std::string bytes) {
    DriveRecord* record = find(from.ip);
    // Binary mode checks the size before the sender, so a short datagram from anyone goes to the
    // catch-all line. A long enough one is stored with an empty object, which the judge treats as
    // a reply.
    if (policy_.binary_min_size > 0) {
      if (bytes.size() < policy_.binary_min_size) {
        catch_all("reply is too short", from.ip);
        return false;
      }
      if (record == nullptr) {
        foreign(from);
        return false;
      }
      store(*record, from, std::move(bytes), Json::object());
      return answer(*record);
    }
    // Without parse_before_sender_check, a stranger is refused unparsed; otherwise its bad bytes
    // reach the catch-all line below.
    if (!policy_.parse_before_sender_check && record == nullptr) {
      foreign(from);
      return false;
    }
    ZelkParsed parsed = zelk_parse(bytes);
    if (!parsed.value || !parsed.value->is_object()) {
      // With store_unreadable, a listed drive's unreadable bytes are kept only while no readable
      // reply is stored. They do not end the turn, so a good reply can still arrive.
      if (record != nullptr && policy_.store_unreadable && !record->reply) {
        store(*record, from, std::move(bytes), std::nullopt);
        return false;
      }
      catch_all(parsed.value ? "reply is not a JSON object" : parsed.failure, from.ip);
      return false;
    }
    Json& reply = *parsed.value;
    const bool ok = zelk_status_ok(reply);
    if (record == nullptr) {
      // With foreign_refusal_silent, a stranger's non-OK reply is dropped without a line.
      if (!(policy_.foreign_refusal_silent && !ok)) foreign(from);
      return false;
    }
    // A wrong or missing reqTarget ends no turn; the reply is ignored and the wait goes on.
    if (policy_.acceptance == ZelkAcceptance::STATUS_AND_TARGET && !target_ok(reply)) {
      policy_.refused_line.write(from.ip);
      return false;
    }
    // A non-OK reply from a listed drive ends its turn but is not stored, so the judge sees only
    // what an earlier datagram stored.
    if (policy_.acceptance != ZelkAcceptance::ANY && !ok) {
      if (policy_.refusal_logged) policy_.refused_line.write(from.ip);
      return answer(*record);
    }
    store(*record, from, std::move(bytes), std::move(reply));
    return answer(*record);
  }

  // The result pass, in `server_ips` order, and its trace.
  void judge(std::span<const std::string> server_ips, std::vector<ZelkDriveOutcome>& outcomes) const {
    const ZelkGroupPolicy& policy = policy_;
    const bool debug = debug_;
    std::vector<FunctionResult> results;
    results.reserve(server_ips.size());
    for (std::size_t i = 0; i < server_ips.size(); ++i) {
      const std::string& ip = server_ips[i];
      const DriveRecord& record = *find(ip);
      ZelkDriveOutcome& outcome = outcomes[i];
      using Verdict = ZelkDriveOutcome::Verdict;
      if (!record.data) {
        // The missing line is skipped for an address whose every send failed, since that failure
        // was already warned about.
        if (!(record.send_failed && record.expected == 0)) policy.missing_line.write(ip);
      } else if (!record.reply) {
        policy.unreadable_line.write(ip);
        outcome.verdict = Verdict::UNREADABLE;
      } else if (policy.binary_min_size == 0 && !zelk_status_ok(*record.reply)) {
        policy.not_ok_line.write(ip);
        outcome.verdict = Verdict::NOT_OK;
      } else {
        outcome.result = FunctionResult::SUCCESS;
        outcome.verdict = Verdict::OK;
        outcome.reply = *record.reply;
        outcome.data = *record.data;
      }
      results.push_back(outcome.result);
    }
    if (debug && policy.result_trace != ZelkResultTrace::NONE) {
      std::string list = zelk_results_text(results);
      switch (policy.result_trace) {
        // The two labels differ only in their spacing.
        case ZelkResultTrace::FUNC_RESULT:
          zelk_logger().print_debug("func_result =  " + list);
          break;
        case ZelkResultTrace::FUNC_RESULT_DIRECT:
          zelk_logger().print_debug("func_result = " + list);
          break;
        default:
          zelk_logger().print_debug(list);
      }
    }
  }

  std::vector<DriveRecord> records_;

 private:
  const ZelkGroupPolicy& policy_;
  bool debug_;
};

}  // namespace

std::vector<ZelkDriveOutcome> zelk_group_exchange(ZelkModuleState& state, const ZelkGroupPolicy& policy,
                                                  std::span<const std::string> server_ips,
                                                  const ZelkGroupRequest& request, std::string_view operation) {
  // Serializes each drive's JSON request with zelk_request_text and hands the text to the raw
  // path.
  return zelk_group_exchange_raw(
      state, policy, server_ips, [&](std::size_t i) { return zelk_request_text(request(i)); }, operation);
}

std::vector<ZelkDriveOutcome> zelk_group_exchange_raw(ZelkModuleState& state, const ZelkGroupPolicy& policy,
                                                      std::span<const std::string> server_ips,
                                                      const ZelkGroupPayload& request, std::string_view operation) {
  std::vector<ZelkDriveOutcome> outcomes(server_ips.size());
  // Every address is checked before anything is sent, so one bad address aborts the whole group
  // and all outcomes stay as constructed.
  for (const std::string& ip : server_ips) {
    if (!zelk_valid_ipv4(ip)) {
      zelk_logger().print_warning(
          fmt::format("{} {} is not a dotted-decimal IPv4 address, nothing was sent", ip, operation));
      return outcomes;
    }
  }
  ZelkModuleState::Channel* channel = state.channel(policy.channel);
  if (channel == nullptr) {
    zelk_logger().print_warning(fmt::format("{} has no channel (the system refused a socket), nothing was sent",
                                            operation));
    return outcomes;
  }
  // The pre-delay runs before the channel lock is taken, so other callers can use the channel
  // during it.
  if (policy.pre_delay.count() > 0) state.sleep(policy.pre_delay);

  const bool debug = state.zelk_debug();
  GroupRun run(policy, server_ips, debug);
  const std::uint16_t port = state.port_of(policy.channel);
  const auto timeout = state.receive_timeout();
  const auto send_trace = [&](std::string_view ip, const std::string& text) {
    if (!debug && !policy.send_trace_always) return;
    std::string label(policy.send_trace_label);
    if (policy.send_trace_names_drive) label += std::string(ip) + std::string(policy.send_trace_label_tail);
    zelk_logger().print_debug(label + " " + zelk_mask_password(text));
  };

  std::lock_guard lock(channel->mutex);
  // What an earlier call left queued, within one time-out: what a flood leaves behind is
  // refused by the collect turns like any stranger.
  channel->socket.drain(net::Clock::now() + timeout);
  using SendTrace = ZelkGroupPolicy::SendTrace;
  std::string shared_text;
  // A shared request is built once with index 0 and sent unchanged to every drive.
  if (!policy.request_per_drive) shared_text = request(0);
  if (policy.send_trace == SendTrace::ONCE) send_trace({}, shared_text);
  int turns = 0;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::string& ip = server_ips[i];
    std::string text = policy.request_per_drive ? request(i) : shared_text;
    if (policy.send_trace == SendTrace::BEFORE_EACH) send_trace(ip, text);
    DriveRecord* record = run.find(ip);
    // The constructor made a record for each address, so record is never null here. A failed send
    // raises neither expected nor the turn count.
    if (!channel->socket.send_to(text, net::Endpoint{ip, port})) {
      zelk_logger().print_warning(fmt::format("{} {} the request could not be sent", ip, operation));
      record->send_failed = true;
      continue;
    }
    if (policy.send_trace == SendTrace::AFTER_EACH) send_trace(ip, text);
    ++record->expected;
    ++turns;
  }
  run.table_trace(policy.table_before);

  std::array<std::uint8_t, kReplyCapacity> buffer{};
  // There is one turn per successful send, and each turn has its own deadline. Three sent requests
  // with a 0.5 s time-out can therefore wait up to 1.5 s in total.
  for (int turn = 0; turn < turns; ++turn) {
    const auto deadline = net::Clock::now() + timeout;
    for (;;) {
      // Each receive takes nothing once the turn's deadline has passed, however fast datagrams
      // keep coming.
      net::ReceiveResult received = channel->socket.receive_from(buffer, deadline);
      if (received.status == net::IoStatus::TIMEOUT) {
        const std::string silent(run.silent());
        if (policy.table_on_timeout) {
          zelk_device_line(ZelkLevel::ERROR, std::string(operation) + " response table", silent, run.table_text());
        }
        policy.timeout_line.write({}, silent);
        // A time-out ends only this turn; any remaining turns still wait their own time-out.
        break;
      }
      if (received.status != net::IoStatus::OK) {
        run.catch_all("the channel failed while receiving", {});
        break;
      }
      std::string bytes(reinterpret_cast<const char*>(buffer.data()), received.size);
      if (run.take(received.from, std::move(bytes))) break;
    }
  }
  run.table_trace(policy.table_after);

  run.judge(server_ips, outcomes);
  return outcomes;
}

// Judges datagrams that were already received, without a socket. Each listed address expects one
// answer, and the datagrams are taken in the given order. The value take returns is ignored, so
// later datagrams are still taken after a turn would have ended.
std::vector<ZelkDriveOutcome> zelk_group_judge(const ZelkGroupPolicy& policy, std::span<const std::string> server_ips,
                                               std::span<const std::pair<net::Endpoint, std::string>> datagrams,
                                               bool debug) {
  std::vector<ZelkDriveOutcome> outcomes(server_ips.size());
  GroupRun run(policy, server_ips, debug);
  for (const std::string& ip : server_ips) ++run.find(ip)->expected;
  for (const auto& [from, bytes] : datagrams) run.take(from, bytes);
  run.judge(server_ips, outcomes);
  return outcomes;
}

// ---- discovery -----------------------------------------------------------------------------

ZelkDiscovery zelk_discover(ZelkModuleState& state, std::string_view query, const std::function<void()>& on_sent,
                            const std::function<void(const net::Endpoint&, std::string_view, double)>& on_answer) {
  ZelkDiscovery discovery;
  ZelkModuleState::Channel* channel = state.channel(ZelkChannel::COMM);
  const std::string network = state.zelk_network();
  // An invalid network address or a missing channel returns with sent still false and sends
  // nothing.
  if (channel == nullptr || !zelk_valid_ipv4(network)) return discovery;
  const auto timeout = state.receive_timeout();
  const auto limit = std::chrono::duration_cast<net::Clock::duration>(
      ZelkSeconds(std::max(0.0, state.zelk_discovery_limit())));
  const std::size_t max_answers = state.zelk_discovery_max_answers();

  std::lock_guard lock(channel->mutex);
  channel->socket.drain(net::Clock::now() + timeout);
  // The start time is taken just before the send, so each latency counts from the moment the query
  // leaves.
  const auto start = net::Clock::now();
  if (!channel->socket.send_to(query, net::Endpoint{network, state.port_of(ZelkChannel::COMM)})) return discovery;
  discovery.sent = true;
  if (on_sent) on_sent();
  const auto end = start + limit;
  std::array<std::uint8_t, kReplyCapacity> buffer{};
  // With max_answers 0 nothing is received. Otherwise each wait lasts up to one time-out but never
  // past start plus limit; for example, with a 2 s limit and a 0.5 s time-out, the loop stops
  // after 0.5 s of silence or at 2 s.
  while (discovery.answers.size() < max_answers) {
    const auto deadline = std::min(net::Clock::now() + timeout, end);
    net::ReceiveResult received = channel->socket.receive_from(buffer, deadline);
    if (received.status != net::IoStatus::OK) break;
    const double latency_ms = std::chrono::duration<double, std::milli>(net::Clock::now() - start).count();
    discovery.answers.push_back(received.from);
    // The text view points into buffer and is valid only during the callback.
    if (on_answer) {
      on_answer(received.from, std::string_view(reinterpret_cast<const char*>(buffer.data()), received.size),
                latency_ms);
    }
    if (net::Clock::now() >= end) break;
  }
  return discovery;
}

}  // namespace tarvic_core::yb
