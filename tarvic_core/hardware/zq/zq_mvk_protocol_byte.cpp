#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"

namespace tarvic_core::zq_mvk {

namespace {

constexpr std::size_t kReplySize = 256;

void log_wrong_address(const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
  logger().print_warning("zq_mvk receive wrong IP address " + printed_datagram(received, payload, false));
}

}  // namespace

const std::optional<Bytes>* MVKByteGroupResponse::find(std::string_view server_ip) const {
  for (const auto& [ip, value] : entries) {
    if (ip == server_ip) return &value;
  }
  return nullptr;
}

std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const FastSendOptions& options) {
  if (options.clear_recv_buffer) {
    if (auto set = gl_mvk_socket_group().find(server_ip)) {
      drain_until_quiet(set->byte_socket, set->byte_socket_timeout, kReplySize);
    }
  }
  auto record = gl_mvk_group().find(server_ip);
  if (!record) {
    logger().print_warning(std::string(server_ip) + " zq_mvk actuator not registered");
    return std::nullopt;
  }
  if (!record->comm_enable.load()) return options.comm_disable_response;

  auto set = gl_mvk_socket_group().find(server_ip);
  if (!set) {
    logger().print_warning(std::string(server_ip) + " zq_mvk exception: " + py_repr(server_ip));
    return std::nullopt;
  }
  // A reply that came too late for an earlier request must not answer this one.
  if (options.reply_enable) set->byte_socket.drain();
  const net::Endpoint to{std::string(server_ip), static_cast<std::uint16_t>(port)};
  if (const int error_number = set->byte_send_to(send_messages, to)) {
    logger().print_warning(to.ip + " zq_mvk exception: " + os_error_text(error_number));
    return std::nullopt;
  }
  const bool debug = set->flag_debug.load();
  if (debug) logger().print_debug(to.ip + " : Send Message: " + py_bytes_repr(send_messages));
  if (!options.reply_enable) return std::nullopt;

  std::uint8_t buffer[kReplySize];
  const net::ReceiveResult received = receive_wanted(
      set->byte_socket, buffer, deadline_after(set->byte_socket_timeout),
      [&](const std::string& from) { return from == to.ip; }, log_wrong_address);
  if (received.status == net::IoStatus::TIMEOUT) {
    logger().print_warning(to.ip + " zq_mvk timeout. " + py_bytes_repr(send_messages));
    return std::nullopt;
  }
  if (received.status != net::IoStatus::OK) {
    const int error_number = errno;
    logger().print_warning(to.ip + " zq_mvk except: " + os_error_text(error_number));
    return std::nullopt;
  }
  std::span<const std::uint8_t> payload(buffer, received.size);
  if (debug) logger().print_debug(to.ip + " : Recv Message: " + py_bytes_repr(payload));
  return Bytes(payload.begin(), payload.end());
}

std::optional<MVKByteGroupResponse> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                                  std::span<const Bytes> requests,
                                                                  const FastGroupOptions& options) {
  struct Enabled {
    const std::string* ip;
    const Bytes* request;
    std::shared_ptr<MVKSocket> set;
  };
  if (requests.size() < server_ips.size()) {
    logger().print_warning("zq_mvk group call has " + std::to_string(requests.size()) + " requests for " +
                           std::to_string(server_ips.size()) + " actuators");
    return std::nullopt;
  }
  // Everything is looked up before anything is sent, so an unknown address stops the call
  // without commanding some actuators and not others.
  std::vector<Enabled> enabled;
  enabled.reserve(server_ips.size());
  std::vector<const std::string*> disabled;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::string& ip = server_ips[i];
    auto record = gl_mvk_group().find(ip);
    if (!record) {
      logger().print_warning(ip + " zq_mvk actuator not registered");
      return std::nullopt;
    }
    if (!record->comm_enable.load()) {
      disabled.push_back(&ip);
      continue;
    }
    auto set = gl_mvk_socket_group().find(ip);
    if (!set) {
      logger().print_warning(ip + " zq_mvk except: " + py_repr(ip));
      return std::nullopt;
    }
    enabled.push_back({&ip, &requests[i], std::move(set)});
  }

  // Late replies of an earlier call must not be filed as answers to this one.
  if (options.reply_enable) {
    for (const auto& entry : enabled) entry.set->byte_socket.drain();
  }
  for (const auto& entry : enabled) {
    if (entry.set->flag_debug.load()) {
      logger().print_debug(*entry.ip + " : Send Message: " + py_bytes_repr(*entry.request));
    }
    if (const int error_number =
            entry.set->byte_send_to(*entry.request, net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " zq_mvk sendto exception: " + os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  MVKByteGroupResponse response;
  response.entries.reserve(enabled.size() + disabled.size());
  std::vector<std::size_t> pending;  // indices into response.entries still without a reply
  auto index_of = [&](std::string_view ip) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < response.entries.size(); ++k) {
      if (response.entries[k].first == ip) return k;
    }
    return std::nullopt;
  };
  for (const auto& entry : enabled) {
    if (index_of(*entry.ip)) continue;
    pending.push_back(response.entries.size());
    response.entries.emplace_back(*entry.ip, std::nullopt);
  }
  for (const std::string* ip : disabled) {
    if (auto k = index_of(*ip)) {
      response.entries[*k].second = options.comm_disable_response;
    } else {
      response.entries.emplace_back(*ip, options.comm_disable_response);
    }
  }

  // Each turn ends at a reply that fills an address still waiting, or one time-out after it
  // began; foreign, repeated and disabled senders are dropped and cost no turn.
  std::uint8_t buffer[kReplySize];
  for (const auto& turn : enabled) {
    if (pending.empty()) break;
    std::size_t filled_at = 0;
    const net::ReceiveResult received = receive_wanted(
        turn.set->byte_socket, buffer, deadline_after(turn.set->byte_socket_timeout),
        [&](const std::string& from) {
          for (std::size_t k = 0; k < pending.size(); ++k) {
            if (response.entries[pending[k]].first == from) {
              filled_at = k;
              return true;
            }
          }
          return false;
        },
        log_wrong_address);
    if (received.status == net::IoStatus::TIMEOUT) {
      logger().print_warning(*turn.ip + " zq_mvk timeout");
      continue;
    }
    if (received.status != net::IoStatus::OK) {
      const int error_number = errno;
      logger().print_warning(*turn.ip + " zq_mvk except: " + os_error_text(error_number));
      continue;
    }
    response.entries[pending[filled_at]].second.emplace(buffer, buffer + received.size);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(filled_at));
    if (turn.set->flag_debug.load()) {
      const std::optional<Bytes>* own = response.find(*turn.ip);
      logger().print_debug("response[" + *turn.ip + "]: " + (own && *own ? py_bytes_repr(**own) : std::string("None")));
    }
  }
  return response;
}

}  // namespace tarvic_core::zq_mvk
