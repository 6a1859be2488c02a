/*
 * Runs encoder discovery by filling a zq_mvk::DiscoveryRun from the process-wide MVJ socket set
 * and handing it to discover_servers. The two public entry points differ only in whether they pass
 * a type filter. The set's socket mutex is held for the whole run, so discovery does not
 * interleave with other traffic on that socket. The pause after a run goes through an atomic
 * function pointer that tests can replace.
 */
#include "tarvic_core/hardware/zq/zq_mvj_protocol_broadcast.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_mvj {

namespace {

void sleep_pause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// Never null, because set_broadcast_pause replaces a null argument with sleep_pause.
std::atomic<BroadcastPause> g_pause{&sleep_pause};

std::optional<std::vector<std::string>> discover(const std::optional<Json>* filter_type) {
  const std::shared_ptr<MVJSocket>& set = gl_mvj_socket();
  std::lock_guard lock(set->socket_mutex);
  const zq_mvk::DiscoveryRun run{
      .family = "MVJ",
      .skipped_word = "skipped",
      .answers_at_info = true,
      .socket = set->socket,
      .send = [&](std::span<const std::uint8_t> data, const net::Endpoint& to) { return set->send_to(data, to); },
      .to = {set->broadcast_network, static_cast<std::uint16_t>(MVJPort::PORT_COMM)},
      .query = BROADCAST_QUERY,
      .socket_timeout = set->socket_timeout,
      .listen_limit = json_number_or(config_section_if_present("zq_mvj"), "broadcast_listen_limit",
                                    DEFAULT_BROADCAST_LISTEN_LIMIT),
      .pause = [](std::chrono::milliseconds pause) { g_pause.load()(pause); },
      .found_pause = BROADCAST_FOUND_PAUSE,
  };
  return zq_mvk::discover_servers(run, filter_type);
}

}  // namespace

std::optional<std::vector<std::string>> broadcast_func() { return discover(nullptr); }

std::optional<std::vector<std::string>> broadcast_func_with_filter(const std::optional<Json>& filter_type) {
  return discover(&filter_type);
}

BroadcastPause set_broadcast_pause(BroadcastPause pause) { return g_pause.exchange(pause ? pause : &sleep_pause); }

}  // namespace tarvic_core::zq_mvj
