/*
 * Runs one discovery pass for smart actuators over the process-wide socket set. It drains stale
 * datagrams, broadcasts the fixed query to the communication port, then collects sender addresses
 * until the answers stop or the listening limit passes. Both public entry points share discover;
 * the filtered form also parses each answer as JSON and keeps it only when its "type" matches. A
 * run that finds actuators prints the address list to stdout, then waits through a pause function
 * held in an atomic pointer that set_broadcast_pause swaps.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_broadcast.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk {

namespace {

// The default pause blocks the calling thread for the whole duration, two seconds with
// BROADCAST_FOUND_PAUSE.
void sleep_pause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// Read only at the end of a run that found actuators, so a replacement installed while a run is
// still listening applies to that run.
std::atomic<BroadcastPause> g_pause{&sleep_pause};

void write_stdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A null pointer and an empty optional both mean no filter; the pointer lets broadcast_func ask
// for no filter without building an optional.
std::optional<std::vector<std::string>> discover(const std::optional<Json>* filter_type) {
  logger().print_debug("MVK start listening for broadcast...");
  const std::shared_ptr<MVKSocket>& set = gl_mvk_socket();
  bool found_server = false;
  std::vector<std::string> address_list;
  // Read again on every run from the "zq_mvk" section, in seconds, so a changed setting applies to
  // the next discovery.
  const double limit = json_number_or(config_section("zq_mvk"), "broadcast_listen_limit", DEFAULT_BROADCAST_LISTEN_LIMIT);

  // Answers to an earlier run belong to that run.
  set->socket.drain();
  const net::Endpoint to{set->broadcast_network, static_cast<std::uint16_t>(MVKPort::PORT_COMM)};
  const std::span<const std::uint8_t> query(reinterpret_cast<const std::uint8_t*>(BROADCAST_QUERY.data()),
                                            BROADCAST_QUERY.size());
  // A nonzero return is an errno value; the run ends there without listening.
  if (const int error_number = set->send_to(query, to)) {
    logger().print_error("MVK broadcast query to " + py_address(to.ip, to.port) +
                         " failed: " + os_error_text(error_number));
    return std::nullopt;
  }
  write_stdout("\n\n");

  const net::Clock::time_point end = deadline_after(limit);
  std::uint8_t buffer[1024];
  // The limit is checked before every read as well: reading a queued datagram does not wait,
  // so a flood would otherwise never reach the deadline inside the read.
  while (net::Clock::now() < end) {
    // Each read waits at most one socket_timeout and never past the overall end. With a 0.2 s
    // timeout and a 1.0 s limit, an answer at 0.1 s starts a fresh 0.2 s wait, while 0.2 s without
    // answers ends the run early through TIMEOUT.
    const net::ReceiveResult received = set->socket.receive_from(buffer, std::min(deadline_after(set->socket_timeout), end));
    if (received.status == net::IoStatus::TIMEOUT) break;
    if (received.status != net::IoStatus::OK) {
      // errno is copied before the logging calls, which could overwrite it.
      const int error_number = errno;
      logger().print_error("MVK broadcast receive failed: " + os_error_text(error_number));
      break;
    }
    const std::span<const std::uint8_t> payload(buffer, received.size);
    const std::string sender = py_address(received.from.ip, received.from.port);
    // Answers that are not valid UTF-8 are skipped, with or without a filter.
    if (auto error = utf8_error(payload)) {
      logger().print_warning("MVK broadcast answer from " + sender + " dropped: " + *error);
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    logger().print_debug("Received from " + sender + ":" + std::string(text));
    // Without a filter every UTF-8 answer counts, whatever its text.
    if (filter_type == nullptr || !filter_type->has_value()) {
      address_list.push_back(received.from.ip);
      found_server = true;
      continue;
    }
    const Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
      logger().print_warning("MVK broadcast answer from " + sender + " dropped: not a JSON object");
      continue;
    }
    const auto type = answer.find("type");
    // Answers that lack "type", or whose "type" differs, are skipped without a log line.
    if (type != answer.end() && *type == **filter_type) {
      address_list.push_back(received.from.ip);
      found_server = true;
    }
  }

  // An empty result gives no value rather than an empty vector.
  if (!found_server) {
    logger().print_error("Do not have any server! [Timeout] \n");
    return std::nullopt;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < address_list.size(); ++i) {
    if (i > 0) list += ", ";
    list += py_repr(address_list[i]);
  }
  list += "]";
  write_stdout("\n\nfound servers\n" + list + "\nlookup Finished! \n\n");
  g_pause.load()(BROADCAST_FOUND_PAUSE);
  return address_list;
}

}  // namespace

std::optional<std::vector<std::string>> broadcast_func() { return discover(nullptr); }

std::optional<std::vector<std::string>> broadcast_func_with_filter(const std::optional<Json>& filter_type) {
  return discover(&filter_type);
}

// A null argument puts back the sleeping default, so g_pause never holds null.
BroadcastPause set_broadcast_pause(BroadcastPause pause) { return g_pause.exchange(pause ? pause : &sleep_pause); }

}  // namespace tarvic_core::zq_mvk
