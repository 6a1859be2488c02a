/*
 * Talks to the IO board type A. Each public read or command builds a JSON request with `request`
 * and passes it to `exchange`. That sends it on the module's one UDP socket to port PORT_io, waits
 * for one reply until the current time-out runs out, and turns the result into an Outcome.
 * `one_value` and `read_value` serve the single-member reads and commands, while getInfo, getRoot
 * and setLEDStrip read the Exchange themselves. The socket is shared by all callers and held under
 * its mutex for each send and receive, so exchanges run one after another.
 */
#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

namespace tarvic_core::zq_ioboard_typea {

namespace {

// Receive buffer size; it is passed to parse_json_object together with the receive's truncation
// flag.
constexpr std::size_t kReplySize = 1024;

// The socket, opened on first use with broadcast enabled when valid, and the mutex that serializes
// exchanges on it. If it fails to open it stays invalid, and every exchange prints "no socket"
// without retrying.
struct Channel {
  Channel() : s(net::UdpSocket::open()) {
    if (s.valid()) s.set_broadcast(true);
  }
  net::UdpSocket s;
  std::mutex mutex;
};

// A function-local static is created once, thread-safely, on the first call, so nothing is opened
// before the first exchange.
Channel& channel() {
  static Channel instance;
  return instance;
}

// Read once per exchange to compute the deadline; set_timeout swaps it atomically, so a change
// affects only later exchanges.
std::atomic<std::chrono::milliseconds> g_timeout{DEFAULT_TIMEOUT};

// Writes the line plus newline in one fwrite and flushes at once, so lines appear as they happen.
void print_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Adapter with the string_view signature the rate limiter's print_to takes.
void print_sink(std::string_view line) { print_line(std::string(line)); }

// A printed line that a board's traffic or silence causes: a few a second per kind and
// board, then how many were left out.
void print_limited(std::string_view kind, std::string_view board, const std::string& line) {
  LogRateLimiter::instance().print_to(print_sink, kind, board, line);
}

// Python-style text for a present member and "None" for an absent one, used in printed lines.
std::string shown(const std::optional<Json>& value) { return value ? py_str(*value) : std::string("None"); }

// TIMEOUT means no reply arrived before the deadline. ERROR covers no socket, send and receive
// failures, invalid UTF-8 and replies that are not a JSON object. BAD_STATUS is a readable object
// whose "status" is not the string "OK".
enum class Outcome { OK, BAD_STATUS, TIMEOUT, ERROR };

// `from` and `text` are filled once a datagram arrives, and `reply` once it parses as an object.
// The outcome starts as ERROR so every early return reports a failure.
struct Exchange {
  Outcome outcome = Outcome::ERROR;
  net::Endpoint from;
  Json reply;
  std::string text;
};

// One request and its reply. `lines` prints the request and the reply as they go.
Exchange exchange(std::string_view server_ip, const Json& request, bool lines) {
  Exchange result;
  const std::string ip(server_ip);
  const std::string text = json_dumps(request);
  if (lines) print_line("Send JSON Obj: " + text);
  Channel& board = channel();
  // Without a socket nothing is sent and the outcome stays ERROR.
  if (!board.s.valid()) {
    print_line(ip + " zq_ioboard_typea except no socket");
    return result;
  }
  std::uint8_t buffer[kReplySize];
  // The request text viewed as bytes; `text` stays alive across the exchange below.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  zq_mvk::ExchangeResult done;
  {
    // The lock spans both send and receive, so another thread's exchange cannot take this reply.
    std::lock_guard lock(board.mutex);
    // The deadline is now plus the time-out as read at this moment. Datagrams from other addresses
    // are not taken as the reply; the callback prints a rate-limited line for each such sender.
    done = zq_mvk::exchange_on(board.s, bytes, net::Endpoint{ip, static_cast<std::uint16_t>(PORT_io)}, buffer,
                               net::Clock::now() + g_timeout.load(),
                               [](const net::ReceiveResult& foreign, std::span<const std::uint8_t>) {
                                 print_limited("zq_ioboard_typea receive wrong ip address", foreign.from.ip,
                                               "zq_ioboard_typea receive wrong ip address " +
                                                   py_address(foreign.from.ip, foreign.from.port));
                               });
  }
  if (done.send_failed) {
    print_line(ip + " zq_ioboard_typea except " + zq_mvk::os_error_text(done.error_number));
    return result;
  }
  // This is the only path reported as TIMEOUT; callers decide whether to print anything for it.
  if (done.received.status == net::IoStatus::TIMEOUT) {
    result.outcome = Outcome::TIMEOUT;
    return result;
  }
  if (done.received.status != net::IoStatus::OK) {
    print_line(ip + " zq_ioboard_typea except " + zq_mvk::os_error_text(done.error_number));
    return result;
  }
  result.from = done.received.from;
  const std::span<const std::uint8_t> payload(buffer, done.received.size);
  // Bytes that are not valid UTF-8 are rejected before the text is stored or printed.
  if (auto error = zq_mvk::utf8_error(payload)) {
    print_line(ip + " zq_ioboard_typea except " + *error);
    return result;
  }
  result.text.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (lines) {
    // The printed copy goes through mask_pass_phrase with "***" as the replacement; result.text
    // itself is not changed.
    print_line("Server received from " + py_address(result.from.ip, result.from.port) + ":" +
               mask_pass_phrase(result.text, "\"***\""));
  }
  zq_mvk::ParsedReply parsed = zq_mvk::parse_json_object(payload, done.received.truncated, kReplySize);
  if (!parsed.object) {
    print_line(ip + " zq_ioboard_typea except " + parsed.error);
    return result;
  }
  result.reply = std::move(*parsed.object);
  const auto status = result.reply.find("status");
  // A missing "status", one of another type, or other text all give BAD_STATUS, and `reply` is
  // still kept.
  const bool ok = status != result.reply.end() && status->is_string() && status->get_ref<const std::string&>() == "OK";
  result.outcome = ok ? Outcome::OK : Outcome::BAD_STATUS;
  return result;
}

// Every request carries "method" and "cmdTarget"; commands add their value members afterwards.
Json request(const char* method, const char* target) { return Json{{"method", method}, {"cmdTarget", target}}; }

// An absent key gives no value, while a JSON null member comes back as null, so the two stay
// apart.
std::optional<Json> member(const Json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  return *it;
}

// The fallback is used only for an absent key; a member that is present is returned as it is, even
// if it is null or of another type.
Json member_or(const Json& reply, const char* key, Json fallback) {
  auto it = reply.find(key);
  return it == reply.end() ? std::move(fallback) : *it;
}

// A read or command whose result is one reply member, or no value.
std::optional<Json> one_value(std::string_view server_ip, const Json& send, const char* key, const char* unit,
                              bool timeout_line) {
  // Request and reply are printed. The value line below is printed only on OK, with `unit`
  // appended right after the value.
  const Exchange done = exchange(server_ip, send, true);
  // Only OTAupdate and reboot ask for the timeout line; the reads stay silent on a timeout.
  if (done.outcome == Outcome::TIMEOUT && timeout_line) {
    print_limited("Didn't receive anymore data! [Timeout]", server_ip, "Didn't receive anymore data! [Timeout]");
  }
  if (done.outcome != Outcome::OK) return std::nullopt;
  // On OK with the key absent, the line shows None and no value is returned.
  std::optional<Json> value = member(done.reply, key);
  print_line("Server received from " + py_address(done.from.ip, done.from.port) + ":" + shown(value) + unit);
  return value;
}

std::optional<Json> read_value(std::string_view server_ip, const char* target, const char* key, const char* unit = "") {
  return one_value(server_ip, request("READ", target), key, unit, false);
}

// Keeps `value` within [low, high]; a value outside becomes the bound given for that side.
std::optional<Json> clamped(const Json& value, double low, double high, Json low_bound, Json high_bound) {
  // Strings, null and booleans are not numbers, so they give no value and the caller sends
  // nothing.
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  // The bounds are inclusive and the returned bound keeps the type given. For example, with 26..56
  // a value of 60 becomes 56.0, 20 becomes 26.0, and 40 is returned unchanged.
  if (number > high) return high_bound;
  if (number < low) return low_bound;
  return value;
}

}  // namespace

bool isWindows() { return false; }

// Returns the previous time-out; an exchange already waiting keeps its deadline.
std::chrono::milliseconds set_timeout(std::chrono::milliseconds timeout) { return g_timeout.exchange(timeout); }

InfoResult getInfo(std::string_view server_ip) {
  // Request and reply are not printed here; only failures inside exchange print lines.
  const Exchange done = exchange(server_ip, request("READ", "READ_INFO"), false);
  switch (done.outcome) {
    case Outcome::TIMEOUT:
      return {FunctionResult::TIMEOUT, std::nullopt};
    case Outcome::OK:
      break;
    default:
      return {FunctionResult::FAIL, std::nullopt};
  }
  const Json& reply = done.reply;
  // Members absent from the reply take these defaults; members that are present keep the board's
  // JSON value and type.
  return {FunctionResult::SUCCESS,
          IoBoardInfo{
              .address = done.from.ip,
              .system_state = member_or(reply, "system_state", true),
              .emergency_state = member_or(reply, "emergency_state", false),
              .voltage_value = member_or(reply, "voltage_value", 37.0),
              .voltage_value_precent = member_or(reply, "voltage_value_precent", 0),
              .robot_charging_level = member_or(reply, "robot_charging_level", 3),
              .robot_charging_state = member_or(reply, "robot_charging_state", 1),
          }};
}

std::optional<RootReply> getRoot(std::string_view server_ip) {
  // Unlike getInfo, it prints the request, the reply and a rate-limited timeout line; the
  // serial-number line shows None when that member is absent.
  const Exchange done = exchange(server_ip, request("READ", "READ_ROOT"), true);
  if (done.outcome == Outcome::TIMEOUT) {
    print_limited("Didn't receive anymore data! [Timeout]", server_ip, "Didn't receive anymore data! [Timeout]");
  }
  if (done.outcome != Outcome::OK) return std::nullopt;
  print_line("software_serial_number =  " + shown(member(done.reply, "software_serial_number")));
  // Returns the sender endpoint and the whole reply text rather than the parsed object.
  return RootReply{done.from, done.text};
}

// Each read sends READ with its own target and returns that member; only the relay 5V duration
// line carries a unit, "ms".
std::optional<Json> getVoltage(std::string_view ip) { return read_value(ip, "READ_VOLTAGE", "voltage_value"); }
std::optional<Json> getBrakingVoltage(std::string_view ip) {
  return read_value(ip, "READ_BRAKING_VOLTAGE", "braking_voltage_value");
}
std::optional<Json> getEmergencyState(std::string_view ip) {
  return read_value(ip, "READ_EMERGENCY_STATE", "emergency_state");
}
std::optional<Json> getSystemState(std::string_view ip) { return read_value(ip, "READ_SYSTEM_STATE", "system_state"); }
std::optional<Json> getRelay5VState(std::string_view ip) {
  return read_value(ip, "READ_RELAY_5V_STATE", "relay_5v_state");
}
std::optional<Json> getRelay5VDuration(std::string_view ip) {
  return read_value(ip, "READ_RELAY_5V_DURATION", "relay_5v_duration", "ms");
}
std::optional<Json> getRelay38VState(std::string_view ip) {
  return read_value(ip, "READ_RELAY_38V_STATE", "relay_38v_state");
}
std::optional<Json> getOTAState(std::string_view ip) { return read_value(ip, "READ_OTA_STATE", "ota_runing_state"); }

std::optional<Json> setBrakingVoltage(std::string_view server_ip, const Json& braking_voltage) {
  // The bounds are doubles, so an out-of-range voltage is sent as 26.0 or 56.0; an in-range 50 is
  // sent as integer 50.
  const std::optional<Json> value = clamped(braking_voltage, 26, 56, 26.0, 56.0);
  if (!value) {
    print_line(std::string(server_ip) + " zq_ioboard_typea except braking voltage is not a number: " +
               py_repr(braking_voltage));
    return std::nullopt;
  }
  Json send = request("WRITE", "WRITE_BREAKING_VOLTAGE");
  send["braking_voltage_value"] = *value;
  return one_value(server_ip, send, "braking_voltage_value", "", false);
}

std::optional<Json> setRelay5VDuration(std::string_view server_ip, const Json& ms_value) {
  // The bounds are integers, so 20000 becomes 15000 and 1000 becomes 5000, while the default
  // argument 5000.0 is sent as a double.
  const std::optional<Json> value = clamped(ms_value, 5000, 15000, 5000, 15000);
  if (!value) {
    print_line(std::string(server_ip) + " zq_ioboard_typea except relay duration is not a number: " + py_repr(ms_value));
    return std::nullopt;
  }
  Json send = request("WRITE", "WRITE_RELAY_5V_DURATION");
  send["relay_5v_duration"] = *value;
  return one_value(server_ip, send, "relay_5v_duration", "ms", false);
}

LedResult setLEDStrip(std::string_view server_ip, const LedStripArgs& args) {
  Json send = request("WRITE", "WRITE_LED_STRIP");
  // The five arguments are nested under "led_strip_state" and sent without any checks.
  send["led_strip_state"] = Json{{"led_on_number", args.on_number},
                                 {"led_color_type", args.color_type},
                                 {"led_color_param_1", args.param_1},
                                 {"led_color_param_2", args.param_2},
                                 {"led_color_param_3", args.param_3}};
  const Exchange done = exchange(server_ip, send, true);
  switch (done.outcome) {
    case Outcome::TIMEOUT:
      return {FunctionResult::TIMEOUT, {}, std::nullopt};
    case Outcome::OK:
      break;
    default:
      return {FunctionResult::FAIL, {}, std::nullopt};
  }
  // The state member may be absent even on SUCCESS; the printed line then shows None.
  std::optional<Json> state = member(done.reply, "led_strip_state");
  print_line("Server received from " + py_address(done.from.ip, done.from.port) + ":" + shown(state));
  return {FunctionResult::SUCCESS, done.from.ip, std::move(state)};
}

std::optional<Json> OTAupdate(std::string_view server_ip) {
  // Both commands print the rate-limited timeout line, unlike the reads.
  return one_value(server_ip, request("WRITE", "START_OTA"), "ota_runing_state", "", true);
}

std::optional<Json> reboot(std::string_view server_ip) {
  return one_value(server_ip, request("WRITE", "REBOOT"), "reboot_state", "", true);
}

}  // namespace tarvic_core::zq_ioboard_typea
