// Front module of generation v2 with a measurement stream: as v2, except that subscribe asks
// the actuator for its stream and the four fast readings answer from the records the receive
// thread fills. A reading is marked as timed out (values kept) before the first datagram and
// once the newest is older than the setting "subscription_stale_limit" under "zq_mvk"
// (seconds, default 0.2), so a lost stream does not read as fresh.
#include <chrono>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front_common.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_comm.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk::zq_mvk_v2_subscribe {

namespace {

// The number of seconds after the newest datagram before a reading counts as timed out; this is
// the fallback handed to json_number_or.
constexpr double kDefaultStaleLimit = 0.2;

// Read once on the first call and kept, so a later change of the setting is not seen. The seconds
// are converted to whole nanoseconds; 0.2 gives 200000000.
std::int64_t stale_limit_ns() {
  static const std::int64_t limit = static_cast<std::int64_t>(
      json_number_or(config_section("zq_mvk"), "subscription_stale_limit", kDefaultStaleLimit) * 1e9);
  return limit;
}

// 1 when the record has no datagram yet or its newest one is too old.
int stale(const MVK& record, std::int64_t now_ns) {
  // A stamp of zero stands for no datagram yet. With the default limit, a stamp 250 ms before now
  // gives 1 and one 150 ms before now gives 0; a gap of exactly the limit still counts as fresh.
  const std::int64_t stamp = record.subscription_time_ns.load(std::memory_order_relaxed);
  return stamp == 0 || now_ns - stamp > stale_limit_ns() ? 1 : 0;
}

// Nanoseconds of net::Clock since its epoch, the scale in which stale compares the record's
// stamps.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(net::Clock::now().time_since_epoch()).count();
}

// Needs both a socket set and a record for the address. The request goes to the set's
// subscribe_port, and the record's flag changes only when the request succeeds. A missing set or
// record, or a failed request, logs one warning and gives FAIL with the flag untouched.
FunctionResult subscribe(std::string_view server_ip, bool enable) {
  auto set = gl_mvk_socket_group().find(server_ip);
  auto record = gl_mvk_group().find(server_ip);
  if (set && record && protocol_comm::set_subscribe(server_ip, set->subscribe_port, enable) == FunctionResult::SUCCESS) {
    record->flag_subscribe = enable;
    return FunctionResult::SUCCESS;
  }
  logger().print_warning("ZQ MVK " + std::string(server_ip) + " subscribe failed!");
  return FunctionResult::FAIL;
}

// An unknown address gives a default-constructed reading. Otherwise the result is SUCCESS even
// when the data is stale; only the time-out flag tells of a lost stream, and the values are the
// last ones stored in the record.
FastPvcReading fast_get_pvc(std::string_view server_ip) {
  auto record = gl_mvk_group().find(server_ip);
  if (!record) return {};
  return {FunctionResult::SUCCESS, record->measured_position.load(), record->measured_velocity.load(),
          record->measured_current.load(), stale(*record, now_ns())};
}

// As fast_get_pvc, with the torque taken from the record as well.
FastPvctReading fast_get_pvct(std::string_view server_ip) {
  auto record = gl_mvk_group().find(server_ip);
  if (!record) return {};
  return {FunctionResult::SUCCESS, record->measured_position.load(), record->measured_velocity.load(),
          record->measured_current.load(), record->measured_torque.load(), stale(*record, now_ns())};
}

// Every slot starts empty with its time-out flag at 1. An unknown address leaves its slot that way
// and turns the whole result to FAIL, while the other slots are still filled. One time point
// serves every device, so all of them are judged against the same now.
FastGroupPvcReading fast_get_pvc_group(std::span<const std::string> server_ips) {
  const std::size_t n = server_ips.size();
  FastGroupPvcReading out{FunctionResult::SUCCESS, std::vector<std::optional<double>>(n),
                          std::vector<std::optional<double>>(n), std::vector<std::optional<double>>(n),
                          std::vector<int>(n, 1)};
  const std::int64_t now = now_ns();
  for (std::size_t i = 0; i < n; ++i) {
    auto record = gl_mvk_group().find(server_ips[i]);
    if (!record) {
      out.result = FunctionResult::FAIL;
      continue;
    }
    out.positions[i] = record->measured_position.load();
    out.velocities[i] = record->measured_velocity.load();
    out.currents[i] = record->measured_current.load();
    out.timeouts[i] = stale(*record, now);
  }
  return out;
}

// Same as fast_get_pvc_group, with the torque list added.
FastGroupPvctReading fast_get_pvct_group(std::span<const std::string> server_ips) {
  const std::size_t n = server_ips.size();
  FastGroupPvctReading out{FunctionResult::SUCCESS,
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<int>(n, 1)};
  const std::int64_t now = now_ns();
  for (std::size_t i = 0; i < n; ++i) {
    auto record = gl_mvk_group().find(server_ips[i]);
    if (!record) {
      out.result = FunctionResult::FAIL;
      continue;
    }
    out.positions[i] = record->measured_position.load();
    out.velocities[i] = record->measured_velocity.load();
    out.currents[i] = record->measured_current.load();
    out.torques[i] = record->measured_torque.load();
    out.timeouts[i] = stale(*record, now);
  }
  return out;
}

}  // namespace

// Built once on the first call: the same as v2, but with the cached readings and a subscribe that
// asks for the stream.
const MvkFrontModule& module() {
  static const MvkFrontModule instance = [] {
    auto ops = front_common::v2_shared();
    front_common::append(ops, {{"fast_get_pvc", &fast_get_pvc},
                               {"fast_get_pvct", &fast_get_pvct},
                               {"fast_get_pvc_group", &fast_get_pvc_group},
                               {"fast_get_pvct_group", &fast_get_pvct_group},
                               {"subscribe", &subscribe}});
    return MvkFrontModule("v2_subscribe", ops);
  }();
  return instance;
}

}  // namespace tarvic_core::zq_mvk::zq_mvk_v2_subscribe
