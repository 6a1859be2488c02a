#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "tarvic_core/hardware/zq/zq_mvj_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_mvj {

namespace {

constexpr std::size_t kReplySize = 512;
constexpr std::size_t kDrainSize = 256;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void log_wrong_address(const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
  logger().print_warning("zq_mvj receive wrong ip address " +
                         py_tuple({py_repr(received.from.ip), std::to_string(received.from.port),
                                   zq_mvk::printed_payload_without_password(payload)}));
}

bool status_ok(const Json& reply) {
  const auto status = reply.find("status");
  return status != reply.end() && status->is_string() && status->get_ref<const std::string&>() == "OK";
}

// The text form of a group entry, with its raw reply shown as bytes.
std::string printed_entry(const Json& entry) {
  if (!entry.is_object() || !entry.contains("data") || !entry["data"].is_binary()) {
    return py_repr(zq_mvk::without_password(entry));
  }
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : entry.items()) {
    if (key == "password") continue;
    if (!first) text += ", ";
    first = false;
    text += py_repr(key) + ": ";
    text += key == "data" && value.is_binary() ? zq_mvk::printed_payload_without_password(value.get_binary())
                                               : py_repr(zq_mvk::without_password(value));
  }
  return text + "}";
}

}  // namespace

std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options) {
  const std::string ip(server_ip);
  if (options.clear_recv_buffer) {
    if (auto set = gl_mvj_socket_group().find(ip)) {
      std::lock_guard lock(set->json_mutex);
      zq_mvk::drain_until_quiet(set->json_socket, set->json_socket_timeout, kDrainSize);
    }
  }
  auto record = gl_mvj_group().find(ip);
  if (!record) {
    logger().print_warning(ip + " zq_mvj except encoder not registered");
    return std::nullopt;
  }
  if (!record->comm_enable.load()) return options.comm_disable_response;
  if (!send_data.is_object()) {
    logger().print_warning(ip + " zq_mvj except request is not a JSON object");
    return std::nullopt;
  }
  send_data["reply_enable"] = options.reply_enable;
  const std::string text = json_dumps(send_data);
  const Json shown_request = zq_mvk::without_password(send_data);

  auto set = gl_mvj_socket_group().find(ip);
  if (!set) {
    logger().print_warning(ip + " zq_mvj except " + py_repr(ip));
    return std::nullopt;
  }
  const bool debug = set->flag_debug.load();
  const net::Endpoint to{ip, static_cast<std::uint16_t>(port)};
  std::lock_guard lock(set->json_mutex);
  if (!options.reply_enable) {
    if (const int error_number = set->json_send_to(as_bytes(text), to)) {
      logger().print_warning(ip + " zq_mvj except " + zq_mvk::os_error_text(error_number));
      return std::nullopt;
    }
    if (debug) logger().print_debug(ip + " Send JSON Obj: " + json_dumps(shown_request));
    return std::nullopt;
  }

  std::uint8_t buffer[kReplySize];
  const zq_mvk::ExchangeResult exchange = zq_mvk::exchange_on(
      set->json_socket, as_bytes(text), to, buffer, zq_mvk::deadline_after(set->json_socket_timeout), log_wrong_address,
      [&] {
        if (debug) logger().print_debug(ip + " Send JSON Obj: " + json_dumps(shown_request));
      });
  if (exchange.send_failed) {
    logger().print_warning(ip + " zq_mvj except " + zq_mvk::os_error_text(exchange.error_number));
    return std::nullopt;
  }
  const net::ReceiveResult& received = exchange.received;
  if (received.status == net::IoStatus::TIMEOUT) {
    logger().print_warning(ip + " zq_mvj timeout" + py_repr(shown_request));
    return std::nullopt;
  }
  if (received.status != net::IoStatus::OK) {
    logger().print_warning(ip + " zq_mvj except" + zq_mvk::os_error_text(exchange.error_number) + py_repr(shown_request));
    return std::nullopt;
  }
  zq_mvk::ParsedReply reply =
      zq_mvk::parse_json_object(std::span<const std::uint8_t>(buffer, received.size), received.truncated, kReplySize);
  if (!reply.object) {
    logger().print_warning(ip + " zq_mvj except" + reply.error + py_repr(shown_request));
    return std::nullopt;
  }
  if (debug) logger().print_debug(received.from.ip + " Recv JSON Obj: " + py_repr(zq_mvk::without_password(*reply.object)));
  if (status_ok(*reply.object)) return std::move(reply.object);
  logger().print_warning(ip + " : function return status is not OK!");
  return std::nullopt;
}

std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options) {
  struct Selected {
    const std::string* ip;
    Json* request;
    std::shared_ptr<MVJSocket> set;
  };
  if (requests.size() < server_ips.size()) {
    logger().print_warning("zq_mvj except: " + std::to_string(requests.size()) + " requests for " +
                           std::to_string(server_ips.size()) + " encoders");
    return std::nullopt;
  }
  // Everything is looked up before anything is sent, so a bad address stops the call before
  // some encoders got their request and others not.
  std::vector<Selected> selected;
  std::vector<const std::string*> disabled;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::string& ip = server_ips[i];
    auto record = gl_mvj_group().find(ip);
    if (!record) {
      logger().print_warning(ip + " zq_mvj except: encoder not registered");
      return std::nullopt;
    }
    if (!record->comm_enable.load()) {
      disabled.push_back(&ip);
      continue;
    }
    auto set = gl_mvj_socket_group().find(ip);
    if (!set) {
      logger().print_warning(ip + " zq_mvj except: " + py_repr(ip));
      return std::nullopt;
    }
    if (!requests[i].is_object()) {
      logger().print_warning(ip + " zq_mvj except: request is not a JSON object");
      return std::nullopt;
    }
    selected.push_back({&ip, &requests[i], std::move(set)});
  }

  // Each set's JSON socket is held for the whole call; sets are locked in one order.
  std::vector<MVJSocket*> sets;
  for (const auto& entry : selected) sets.push_back(entry.set.get());
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  for (MVJSocket* set : sets) {
    locks.emplace_back(set->json_mutex);
    // Late replies of an earlier exchange must not be filed as answers to this one.
    if (options.reply_enable) set->json_socket.drain();
  }

  for (auto& entry : selected) {
    (*entry.request)["reply_enable"] = options.reply_enable;
    const std::string text = json_dumps(*entry.request);
    if (entry.set->flag_debug.load()) {
      logger().print_debug(*entry.ip + " Send JSON Obj: " + json_dumps(zq_mvk::without_password(*entry.request)));
    }
    if (const int error_number =
            entry.set->json_send_to(as_bytes(text), net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " zq_mvj except: " + zq_mvk::os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  Json response = Json::object();
  for (const auto& entry : selected) response[*entry.ip] = nullptr;
  for (const std::string* ip : disabled) {
    if (!response.contains(*ip)) response[*ip] = options.comm_disable_response;
  }

  // Each wait has one deadline from its start: foreign datagrams are dropped without
  // stretching it, and a datagram from any address of the call ends it, filed under its sender.
  std::vector<std::string> truncated;
  std::uint8_t buffer[kReplySize];
  for (const auto& turn : selected) {
    const net::ReceiveResult received = zq_mvk::receive_wanted(
        turn.set->json_socket, buffer, zq_mvk::deadline_after(turn.set->json_socket_timeout),
        [&](const std::string& from) { return response.contains(from); }, log_wrong_address);
    if (received.status == net::IoStatus::TIMEOUT) {
      logger().print_warning(*turn.ip + " zq_mvj timeout");
      continue;
    }
    if (received.status != net::IoStatus::OK) {
      const int error_number = errno;
      logger().print_warning(*turn.ip + " zq_mvj except: " + zq_mvk::os_error_text(error_number));
      continue;
    }
    Json& entry = response[received.from.ip];
    entry = Json::object();
    entry["data"] = Json::binary(std::vector<std::uint8_t>(buffer, buffer + received.size));
    std::erase(truncated, received.from.ip);
    if (received.truncated) truncated.push_back(received.from.ip);
    if (turn.set->flag_debug.load()) {
      logger().print_debug("response[" + *turn.ip + "]: " + printed_entry(response[*turn.ip]));
    }
  }

  for (const auto& turn : selected) {
    Json& entry = response[*turn.ip];
    if (entry.is_object() && entry.contains("return")) continue;  // an address listed twice
    if (!entry.is_object() || !entry.contains("data") || entry["data"].is_null()) {
      entry = Json{{"data", nullptr}, {"return", static_cast<int>(FunctionResult::FAIL)}};
      continue;
    }
    const auto& data = entry["data"].get_binary();
    const bool cut = std::find(truncated.begin(), truncated.end(), *turn.ip) != truncated.end();
    zq_mvk::ParsedReply reply =
        zq_mvk::parse_json_object(std::span<const std::uint8_t>(data.data(), data.size()), cut, kReplySize);
    if (!reply.object) {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      logger().print_warning("zq_mvj except");
      continue;
    }
    if (turn.set->flag_debug.load()) {
      logger().print_debug(*turn.ip + " Recv JSON Obj: " + py_repr(zq_mvk::without_password(*reply.object)));
    }
    if (status_ok(*reply.object)) {
      entry["return"] = static_cast<int>(FunctionResult::SUCCESS);
      for (auto& [key, value] : reply.object->items()) {
        if (key != "status") entry[key] = std::move(value);
      }
    } else {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      logger().print_warning(*turn.ip + " receive status is not OK!");
    }
  }
  return response;
}

}  // namespace tarvic_core::zq_mvj
