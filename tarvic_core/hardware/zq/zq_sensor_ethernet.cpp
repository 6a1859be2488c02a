/*
 * Reads one value from an Ethernet sensor board. It sends a JSON request over a single UDP socket
 * shared by the module, waits for one reply until a deadline, and returns the named member of the
 * reply object. The socket is created on first use and kept with a mutex, so only one exchange
 * runs at a time. set_timeout swaps an atomic override, which reply_wait checks before it reads
 * the configuration.
 */
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

namespace tarvic_core::zq_sensor_ethernet {

namespace {

// Size of the reply buffer. The same limit and the receive's truncated flag go to
// parse_json_object, which decides what a cut-off datagram means.
constexpr std::size_t kReplySize = 1024;

struct Channel {
  // Opening can fail, so read tests valid() on every call rather than assuming a socket.
  Channel() : s_sensor_ethernet(net::UdpSocket::open()) {}
  net::UdpSocket s_sensor_ethernet;
  std::mutex mutex;
};

Channel& channel() {
  // A function-local static, so the socket is opened on the first read, with thread-safe
  // initialisation.
  static Channel instance;
  return instance;
}

// Zero: no override, the setting holds.
std::atomic<std::chrono::milliseconds> g_override{std::chrono::milliseconds(0)};

// Examples: a timeout of 0.25 gives 250 ms. A timeout of 0.0004 rounds to 0, and std::max raises
// it to 1 ms. NaN, 0 or 7200 fall back to DEFAULT_TIMEOUT, which gives 1000 ms.
std::chrono::milliseconds reply_wait() {
  if (const auto forced = g_override.load(); forced.count() > 0) return forced;
  // The module also runs in programs without a configuration: the default wait then.
  const double seconds =
      json_number_or(config_section_if_present("zq_sensor_ethernet"), "timeout", DEFAULT_TIMEOUT);
  // A wait that is no positive finite number (or absurdly long) would hang the caller.
  const double bounded = std::isfinite(seconds) && seconds > 0 && seconds <= 3600 ? seconds : DEFAULT_TIMEOUT;
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(bounded * 1000.0)));
}

// The request has the form {"ethernet_asu": {"adc_value": ""}}. Every failure returns a default
// SensorValue, which is FAIL with no value.
SensorValue read(std::string_view ip, const char* board_kind, const char* value_member) {
  Logger& log = Logger::instance();
  const std::string address(ip);
  Json send = Json::object();
  send[board_kind] = Json{{value_member, ""}};
  const std::string text = json_dumps(send);
  log.print_info("ZQ Ethernet send JSON: " + text);

  Channel& board = channel();
  if (!board.s_sensor_ethernet.valid()) {
    log.print_warning("ZQ Ethernet " + address + " except no socket");
    return {};
  }
  std::uint8_t buffer[kReplySize];
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  zq_mvk::ExchangeResult done;
  {
    // The lock covers the send and the whole wait, so a second caller can be held for up to one
    // reply wait.
    std::lock_guard lock(board.mutex);
    done = zq_mvk::exchange_on(board.s_sensor_ethernet, bytes,
                               net::Endpoint{address, static_cast<std::uint16_t>(BOARD_PORT)}, buffer,
                               net::Clock::now() + reply_wait(),
                               [&](const net::ReceiveResult& foreign, std::span<const std::uint8_t>) {
                                 zq_mvk::device_line(LoggerLevel::WARNING, "ZQ Ethernet dropped a datagram",
                                                     foreign.from.ip, [&] {
                                                       return "ZQ Ethernet " + address + " dropped a datagram from " +
                                                              py_address(foreign.from.ip, foreign.from.port);
                                                     });
                               });
  }
  if (done.send_failed) {
    log.print_warning("ZQ Ethernet " + address + " except " + zq_mvk::os_error_text(done.error_number));
    return {};
  }
  if (done.received.status == net::IoStatus::TIMEOUT) {
    zq_mvk::device_line(LoggerLevel::INFO, "ZQ Ethernet didn't receive anymore data! [Timeout]", address,
                        [] { return "ZQ Ethernet didn't receive anymore data! [Timeout]"; });
    return {};
  }
  if (done.received.status != net::IoStatus::OK) {
    log.print_warning("ZQ Ethernet " + address + " except " + zq_mvk::os_error_text(done.error_number));
    return {};
  }
  const std::span<const std::uint8_t> payload(buffer, done.received.size);
  if (auto error = zq_mvk::utf8_error(payload)) {
    log.print_warning("ZQ Ethernet " + address + " except " + *error);
    return {};
  }
  // Pass phrases in the reply are masked as "***" before the text reaches the log.
  log.print_info("ZQ Ethernet received from " + py_address(done.received.from.ip, done.received.from.port) + ":" +
                 mask_pass_phrase(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()),
                                  "\"***\""));
  zq_mvk::ParsedReply parsed = zq_mvk::parse_json_object(payload, done.received.truncated, kReplySize);
  if (!parsed.object) {
    log.print_warning("ZQ Ethernet " + address + " except " + parsed.error);
    return {};
  }
  const auto it = parsed.object->find(value_member);
  // Only an absent or null member fails. Any other JSON value, such as false or 0, is SUCCESS.
  if (it == parsed.object->end() || it->is_null()) {
    log.print_info("ZQ Ethernet receive data error !");
    return {};
  }
  return {FunctionResult::SUCCESS, *it};
}

}  // namespace

SensorValue ethernet_wsu_get_key_state(std::string_view ip) { return read(ip, "ethernet_wsu", "key_state"); }
SensorValue ethernet_asu_get_adc_value(std::string_view ip) { return read(ip, "ethernet_asu", "adc_value"); }

// Passing zero clears the override, so reply_wait goes back to the configured setting.
std::chrono::milliseconds set_timeout(std::chrono::milliseconds timeout) { return g_override.exchange(timeout); }

}  // namespace tarvic_core::zq_sensor_ethernet
