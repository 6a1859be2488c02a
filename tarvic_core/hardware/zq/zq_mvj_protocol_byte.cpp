#include "tarvic_core/hardware/zq/zq_mvj_protocol_byte.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_mvj {

namespace {

constexpr std::size_t kReceiveSize = 256;

std::string shown(std::span<const std::uint8_t> bytes) { return zq_mvk::printed_payload_without_password(bytes); }

std::string shown(const Bytes& bytes) { return shown(std::span<const std::uint8_t>(bytes)); }
std::string shown(const std::optional<Bytes>& bytes) { return bytes ? shown(*bytes) : std::string("None"); }

}  // namespace

std::optional<Bytes> fast_protocol_send_recv(std::string_view server_ip, int port, std::span<const std::uint8_t> send_messages,
                                             const ByteSendOptions& options) {
  const std::string ip(server_ip);
  if (options.clear_recv_buffer) {
    if (auto set = gl_mvj_socket_group().find(ip)) {
      std::lock_guard lock(set->byte_mutex);
      zq_mvk::drain_until_quiet(set->byte_socket, set->byte_socket_timeout, kReceiveSize);
    }
  }
  auto record = gl_mvj_group().find(ip);
  if (!record) {
    logger().print_warning(ip + " zq_mvj exception: encoder not registered");
    return std::nullopt;
  }
  if (!record->comm_enable.load()) return options.comm_disable_response;
  auto set = gl_mvj_socket_group().find(ip);
  if (!set) {
    logger().print_warning(ip + " zq_mvj exception: " + py_repr(ip));
    return std::nullopt;
  }
  const bool debug = set->flag_debug.load();
  const net::Endpoint to{ip, static_cast<std::uint16_t>(port)};
  std::lock_guard lock(set->byte_mutex);
  if (!options.reply_enable) {
    if (const int error_number = set->byte_send_to(send_messages, to)) {
      logger().print_warning(ip + " zq_mvj exception: " + zq_mvk::os_error_text(error_number));
      return std::nullopt;
    }
    if (debug) logger().print_debug(ip + " : Send Message: " + shown(send_messages));
    return std::nullopt;
  }
  std::uint8_t buffer[kReceiveSize];
  const zq_mvk::ExchangeResult exchange = zq_mvk::exchange_on(
      set->byte_socket, send_messages, to, buffer, zq_mvk::deadline_after(set->byte_socket_timeout),
      [](const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
        logger().print_warning("zq_mvj receive wrong IP address " +
                               py_tuple({py_repr(received.from.ip), std::to_string(received.from.port), shown(payload)}));
      },
      [&] {
        if (debug) logger().print_debug(ip + " : Send Message: " + shown(send_messages));
      });
  if (exchange.send_failed) {
    logger().print_warning(ip + " zq_mvj exception: " + zq_mvk::os_error_text(exchange.error_number));
    return std::nullopt;
  }
  if (exchange.received.status == net::IoStatus::TIMEOUT) {
    logger().print_warning(ip + " zq_mvj timeout. " + shown(send_messages));
    return std::nullopt;
  }
  if (exchange.received.status != net::IoStatus::OK) {
    logger().print_warning(ip + " zq_mvj except: " + zq_mvk::os_error_text(exchange.error_number));
    return std::nullopt;
  }
  Bytes reply(buffer, buffer + exchange.received.size);
  if (debug) logger().print_debug(ip + " : Recv Message: " + shown(reply));
  return reply;
}

std::optional<ByteGroupResult> fast_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                             std::span<const Bytes> requests,
                                                             const ByteGroupOptions& options) {
  struct Selected {
    const std::string* ip;
    const Bytes* request;
    std::shared_ptr<MVJSocket> set;
  };
  if (requests.size() < server_ips.size()) {
    logger().print_warning("zq_mvj exception: " + std::to_string(requests.size()) + " requests for " +
                           std::to_string(server_ips.size()) + " encoders");
    return std::nullopt;
  }
  std::vector<Selected> selected;
  std::vector<const std::string*> disabled;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::string& ip = server_ips[i];
    auto record = gl_mvj_group().find(ip);
    if (!record) {
      logger().print_warning(ip + " zq_mvj exception: encoder not registered");
      return std::nullopt;
    }
    if (!record->comm_enable.load()) {
      disabled.push_back(&ip);
      continue;
    }
    auto set = gl_mvj_socket_group().find(ip);
    if (!set) {
      logger().print_warning(ip + " zq_mvj exception: " + py_repr(ip));
      return std::nullopt;
    }
    selected.push_back({&ip, &requests[i], std::move(set)});
  }

  std::vector<MVJSocket*> sets;
  for (const auto& entry : selected) sets.push_back(entry.set.get());
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  for (MVJSocket* set : sets) {
    locks.emplace_back(set->byte_mutex);
    if (options.reply_enable) set->byte_socket.drain();
  }

  for (const auto& entry : selected) {
    if (entry.set->flag_debug.load()) logger().print_debug(*entry.ip + " : Send Message: " + shown(*entry.request));
    if (const int error_number =
            entry.set->byte_send_to(*entry.request, net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " zq_mvj sendto exception: " + zq_mvk::os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  ByteGroupResult result;
  auto slot = [&](std::string_view ip) -> std::optional<Bytes>* {
    for (auto& [key, value] : result) {
      if (key == ip) return &value;
    }
    return nullptr;
  };
  for (const auto& entry : selected) {
    if (!slot(*entry.ip)) result.emplace_back(*entry.ip, std::nullopt);
  }
  for (const std::string* ip : disabled) {
    if (!slot(*ip)) result.emplace_back(*ip, options.comm_disable_response);
  }

  std::uint8_t buffer[kReceiveSize];
  for (const auto& turn : selected) {
    const net::ReceiveResult received = zq_mvk::receive_wanted(
        turn.set->byte_socket, buffer, zq_mvk::deadline_after(turn.set->byte_socket_timeout),
        [&](const std::string& from) { return slot(from) != nullptr; },
        [](const net::ReceiveResult& foreign, std::span<const std::uint8_t> payload) {
          logger().print_warning("zq_mvj receive wrong IP address " +
                                 py_tuple({py_repr(foreign.from.ip), std::to_string(foreign.from.port), shown(payload)}));
        });
    if (received.status == net::IoStatus::TIMEOUT) {
      logger().print_warning(*turn.ip + " zq_mvj timeout");
      continue;
    }
    if (received.status != net::IoStatus::OK) {
      const int error_number = errno;
      logger().print_warning(*turn.ip + " zq_mvj except: " + zq_mvk::os_error_text(error_number));
      continue;
    }
    *slot(received.from.ip) = Bytes(buffer, buffer + received.size);
    if (turn.set->flag_debug.load()) logger().print_debug("response[" + *turn.ip + "]: " + shown(*slot(*turn.ip)));
  }
  return result;
}

}  // namespace tarvic_core::zq_mvj
