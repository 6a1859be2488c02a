#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk {

namespace {

constexpr std::size_t kReplySize = 512;
constexpr std::size_t kDrainSize = 256;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void log_wrong_address(const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
  logger().print_warning("zq_mvk receive wrong ip address " + printed_datagram(received, payload, true));
}

}  // namespace

std::optional<Json> json_protocol_send_recv(std::string_view server_ip, int port, Json& send_data,
                                            const JsonSendOptions& options) {
  const std::string ip(server_ip);
  if (options.clear_recv_buffer) {
    if (auto set = gl_mvk_socket_group().find(ip)) drain_until_quiet(set->json_socket, set->json_socket_timeout, kDrainSize);
  }
  auto record = gl_mvk_group().find(ip);
  if (!record) {
    logger().print_warning(ip + " zq_mvk actuator not registered");
    return std::nullopt;
  }
  if (!record->comm_enable.load()) return options.comm_disable_response;
  if (!send_data.is_object()) {
    logger().print_warning(ip + " zq_mvk except request is not a JSON object");
    return std::nullopt;
  }
  send_data["reply_enable"] = options.reply_enable;
  const std::string text = json_dumps(send_data);

  auto set = gl_mvk_socket_group().find(ip);
  if (!set) {
    logger().print_warning(ip + " zq_mvk except " + py_repr(ip));
    return std::nullopt;
  }
  // A reply that came too late for an earlier request must not answer this one.
  if (options.reply_enable) set->json_socket.drain();
  if (const int error_number = set->json_send_to(as_bytes(text), net::Endpoint{ip, static_cast<std::uint16_t>(port)})) {
    logger().print_warning(ip + " zq_mvk except " + os_error_text(error_number));
    return std::nullopt;
  }
  const bool debug = set->flag_debug.load();
  if (debug) {
    logger().print_debug(ip + " Send JSON Obj: " +
                         (holds_password(send_data) ? json_dumps(masked_for_log(send_data)) : text));
  }
  if (!options.reply_enable) return std::nullopt;

  std::uint8_t buffer[kReplySize];
  const net::ReceiveResult received = receive_wanted(
      set->json_socket, buffer, deadline_after(set->json_socket_timeout),
      [&](const std::string& from) { return from == ip; }, log_wrong_address);
  if (received.status == net::IoStatus::TIMEOUT) {
    logger().print_warning(ip + " zq_mvk timeout" + py_repr(masked_for_log(send_data)));
    return std::nullopt;
  }
  if (received.status != net::IoStatus::OK) {
    const int error_number = errno;
    logger().print_warning(ip + " zq_mvk except" + os_error_text(error_number) + py_repr(masked_for_log(send_data)));
    return std::nullopt;
  }
  ParsedReply reply = parse_json_object(std::span<const std::uint8_t>(buffer, received.size), received.truncated, kReplySize);
  if (!reply.object) {
    logger().print_warning(ip + " zq_mvk except" + reply.error + py_repr(masked_for_log(send_data)));
    return std::nullopt;
  }
  if (debug) logger().print_debug(received.from.ip + " Recv JSON Obj: " + py_repr(masked_for_log(*reply.object)));
  const auto status = reply.object->find("status");
  if (status != reply.object->end() && status->is_string() && status->get_ref<const std::string&>() == "OK") {
    return std::move(reply.object);
  }
  logger().print_warning(ip + " : function return status is not OK!");
  return std::nullopt;
}

std::optional<Json> json_protocol_group_send_recv(std::span<const std::string> server_ips, int port,
                                                  std::span<Json> requests, const JsonGroupOptions& options) {
  struct Enabled {
    const std::string* ip;
    Json* request;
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
    if (!requests[i].is_object()) {
      logger().print_warning(ip + " zq_mvk except: request is not a JSON object");
      return std::nullopt;
    }
    enabled.push_back({&ip, &requests[i], std::move(set)});
  }

  // Late replies of an earlier call must not be filed as answers to this one.
  if (options.reply_enable) {
    for (const auto& entry : enabled) entry.set->json_socket.drain();
  }
  for (auto& entry : enabled) {
    (*entry.request)["reply_enable"] = options.reply_enable;
    const std::string text = json_dumps(*entry.request);
    if (entry.set->flag_debug.load()) {
      logger().print_debug(*entry.ip + " Send JSON Obj: " +
                           (holds_password(*entry.request) ? json_dumps(masked_for_log(*entry.request)) : text));
    }
    if (const int error_number =
            entry.set->json_send_to(as_bytes(text), net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " zq_mvk except: " + os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  Json response = Json::object();
  for (const auto& entry : enabled) response[*entry.ip] = nullptr;
  for (const std::string* ip : disabled) response[*ip] = options.comm_disable_response;

  // The addresses still waiting for their reply; each turn ends at a reply that fills one of
  // them, or one time-out after it began. Anything else is dropped and costs no turn.
  std::vector<std::string_view> pending;
  for (const auto& entry : enabled) {
    if (std::find(pending.begin(), pending.end(), *entry.ip) == pending.end()) pending.push_back(*entry.ip);
  }
  std::vector<std::string_view> truncated;
  std::uint8_t buffer[kReplySize];
  for (const auto& turn : enabled) {
    if (pending.empty()) break;
    const net::ReceiveResult received = receive_wanted(
        turn.set->json_socket, buffer, deadline_after(turn.set->json_socket_timeout),
        [&](const std::string& from) { return std::find(pending.begin(), pending.end(), from) != pending.end(); },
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
    const auto filled = std::find(pending.begin(), pending.end(), received.from.ip);
    const std::string_view from_ip = *filled;
    pending.erase(filled);
    Json& entry = response[std::string(from_ip)];
    entry = Json::object();
    entry["data"] = Json::binary(std::vector<std::uint8_t>(buffer, buffer + received.size));
    if (received.truncated) truncated.push_back(from_ip);
    if (turn.set->flag_debug.load()) {
      const Json& own = response[*turn.ip];
      std::string printed = own.is_object() && own.contains("data")
                                ? "{'data': " + printed_payload(own["data"].get_binary()) + "}"
                                : py_repr(own);
      logger().print_debug("response[" + *turn.ip + "]: " + printed);
    }
  }

  for (const auto& turn : enabled) {
    Json& entry = response[*turn.ip];
    if (entry.contains("return")) continue;  // an address listed twice
    if (!entry.is_object() || !entry.contains("data") || entry["data"].is_null()) {
      entry = Json{{"data", nullptr}, {"return", static_cast<int>(FunctionResult::FAIL)}};
      continue;
    }
    const auto& data = entry["data"].get_binary();
    const bool cut = std::find(truncated.begin(), truncated.end(), *turn.ip) != truncated.end();
    ParsedReply reply = parse_json_object(std::span<const std::uint8_t>(data.data(), data.size()), cut, kReplySize);
    if (!reply.object) {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      logger().print_warning("zq_mvk except");
      continue;
    }
    if (turn.set->flag_debug.load()) {
      logger().print_debug(*turn.ip + " Recv JSON Obj: " + py_repr(masked_for_log(*reply.object)));
    }
    const auto status = reply.object->find("status");
    if (status != reply.object->end() && status->is_string() && status->get_ref<const std::string&>() == "OK") {
      entry["return"] = static_cast<int>(FunctionResult::SUCCESS);
      for (auto& [key, value] : reply.object->items()) {
        if (key != "status") entry[key] = std::move(value);
      }
    } else {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      logger().print_warning(*turn.ip + " receive status is not OK! \nresponse: " + py_repr(masked_for_log(*reply.object)));
    }
  }
  return response;
}

}  // namespace tarvic_core::zq_mvk
