/*
 * Carries out request and reply exchanges with smart devices over UDP, in a JSON form and a raw
 * byte form, each for one device or for a group. A single call checks the device's switch
 * (draining its socket first when asked), finds its channel, then sends and waits under the
 * channel lock within one deadline. A group call looks every address up before sending
 * (select_group), locks each distinct socket in pointer order and drains it when replies are
 * wanted (hold_sockets), sends every request, then spends one receive turn per request
 * (collect_turns), with GroupFiling deciding which sender may end a wait. Single calls give
 * nothing on any failure or when no reply is wanted; group calls give a per-address result in
 * which switched-off devices carry comm_disable_response.
 */
#include "tarvic_core/hardware/zq/zq_mvk_transport.hpp"

#include <algorithm>
#include <cerrno>

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_logger.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core::zq_mvk {

namespace {

// Receive buffer for a JSON reply; parse_json_object is also given this size together with the
// datagram's truncated flag, so a longer reply is seen as cut.
constexpr std::size_t kJsonReplySize = 512;
constexpr std::size_t kByteReplySize = 256;
// Buffer size the single JSON call hands to drain_until_quiet; the single byte call passes
// kByteReplySize instead.
constexpr std::size_t kDrainSize = 256;

// Views the string's characters as bytes without copying, so the span is only usable while `text`
// lives; callers keep the string alive across the send.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A channel without a mutex yields an empty unique_lock that owns nothing, so callers lock the
// same way whether or not the channel is shared.
std::unique_lock<std::mutex> lock_of(const DeviceChannel& channel) {
  return channel.lock != nullptr ? std::unique_lock<std::mutex>(*channel.lock) : std::unique_lock<std::mutex>();
}

// Success needs a "status" key holding a string equal to exactly "OK"; a missing key, a number or
// "ok" all count as failure.
bool status_ok(const Json& reply) {
  const auto status = reply.find("status");
  return status != reply.end() && status->is_string() && status->get_ref<const std::string&>() == "OK";
}

// Prints a dropped datagram as a tuple: the quoted sender address, its port number and the payload
// in the caller's printed form.
std::string dropped_datagram(std::span<const std::uint8_t> payload, const net::ReceiveResult& received,
                             std::string (*printed)(std::span<const std::uint8_t>)) {
  return py_tuple({py_repr(received.from.ip), std::to_string(received.from.port), printed(payload)});
}

// What a single exchange does before anything else: the drain asked for, then the device's
// record. Nothing when the device has no record (logged), else whether it is switched on.
std::optional<bool> single_switch(const DeviceLine& line, const std::string& ip, bool clear, std::size_t drain_size,
                                  std::optional<DeviceChannel> (*channel_of)(std::string_view), std::string_view word) {
  // The drain runs before the registration check and holds the lock only for the drain;
  // send_single takes the lock again for the exchange.
  if (clear) {
    if (auto channel = channel_of(ip)) {
      const auto lock = lock_of(*channel);
      drain_until_quiet(*channel->socket, channel->timeout, drain_size);
    }
  }
  // Unset means the address is not registered (logged here); false means registered but switched
  // off, for which callers return comm_disable_response without sending.
  const std::optional<bool> enabled = line.comm_enable(ip);
  if (!enabled) logger().print_warning(ip + " " + line.not_registered(word));
  return enabled;
}

// The device's channel; nothing (logged with `failure`) when it has no socket set.
std::optional<DeviceChannel> single_channel(const DeviceLine& line, const std::string& ip,
                                            std::optional<DeviceChannel> (*channel_of)(std::string_view),
                                            std::string_view failure) {
  auto channel = channel_of(ip);
  // The warning joins the address, the line's tag, the caller's failure words and the quoted
  // address.
  if (!channel) logger().print_warning(ip + " " + std::string(line.tag) + std::string(failure) + py_repr(ip));
  return channel;
}

// The line of a datagram that the asked device sent but that does not answer the query.
void not_an_answer(const DeviceLine& line, const std::string& ip, std::span<const std::uint8_t> payload,
                   const ReplyShape& shape) {
  const std::string tag(line.tag);
  // Shows the received payload next to the single echo byte the expected shape carries, both in
  // the line's byte printing.
  device_line(LoggerLevel::WARNING, tag + " reply does not answer", ip, [&] {
    return ip + " " + tag + " reply " + line.printed_bytes(payload) + " does not answer " +
           line.printed_bytes(std::span<const std::uint8_t>(&shape.echo, 1));
  });
}

// The line of a datagram from an address the call did not ask.
void wrong_address(const DeviceLine& line, std::string_view words, const net::ReceiveResult& received,
                   std::span<const std::uint8_t> payload, std::string (*printed)(std::span<const std::uint8_t>)) {
  // The tag plus the caller's words serve both as the kind passed to device_line and as the start
  // of the printed text.
  const std::string kind = std::string(line.tag) + std::string(words);
  device_line(LoggerLevel::WARNING, kind, received.from.ip,
              [&] { return kind + " " + dropped_datagram(payload, received, printed); });
}

// How a single form words and prints what it drops.
struct SingleForm {
  // Words put between tag and error text when the send itself fails.
  std::string_view failure;        // " except ", " exception: ": a failed send
  std::string_view wrong_address;  // " receive wrong ip address"
  // Printer for a dropped payload: JSON calls print it as JSON, byte calls as bytes.
  std::string (*printed)(std::span<const std::uint8_t>);
  // Pointer to an optional so a call can share one static empty shape or point at its options'
  // own; it must not be null, as send_single and collect_turns dereference it.
  const std::optional<ReplyShape>* shape;  // what a reply must be; none: any datagram
};

// The send of a single exchange and, when a reply is wanted, its wait (the reply lands in
// `buffer`) within one deadline that the drain before the send shares. Nothing when no reply
// was wanted or the send failed (logged).
template <class SentLine>
std::optional<ExchangeResult> send_single(const DeviceLine& line, const DeviceChannel& channel, const net::Endpoint& to,
                                          std::span<const std::uint8_t> request, bool reply_enable,
                                          const SingleForm& form, std::span<std::uint8_t> buffer, SentLine&& sent_line) {
  const std::string tag(line.tag);
  const auto failed = [&](int error_number) {
    logger().print_warning(to.ip + " " + tag + std::string(form.failure) + os_error_text(error_number));
  };
  // The lock covers the whole send and wait, so another call on the same channel cannot read this
  // call's reply in between.
  const auto lock = lock_of(channel);
  // Without a wanted reply the request goes out once and the call always gives nothing, whether
  // the send worked or not.
  if (!reply_enable) {
    if (const int error_number = send_on(*channel.socket, request, to)) {
      failed(error_number);
    } else {
      sent_line();
    }
    return std::nullopt;
  }
  const std::optional<ReplyShape>& shape = *form.shape;
  // The deadline comes from the channel's time-out (an unset time-out waits for ever); with no
  // shape, the acceptance test passes any payload.
  ExchangeResult exchange = exchange_on(
      *channel.socket, request, to, buffer, deadline_after(channel.timeout),
      [&](std::span<const std::uint8_t> payload) { return !shape || shape->fits(payload); },
      [&](const net::ReceiveResult& received, std::span<const std::uint8_t> payload) {
        // A misfitting datagram that answers_request ties to the asked address is logged as not
        // answering; anything else is logged as from a wrong address.
        if (shape && answers_request(to.ip, received.from.ip)) {
          not_an_answer(line, to.ip, payload, *shape);
        } else {
          wrong_address(line, form.wrong_address, received, payload, form.printed);
        }
      },
      sent_line);
  // A failed send is logged here and gives nothing; time-outs and receive errors come back inside
  // the result for the caller to word.
  if (exchange.send_failed) {
    failed(exchange.error_number);
    return std::nullopt;
  }
  return exchange;
}

// The devices of a group call that get a request, in call order, each with its channel.
template <class Request>
struct Selected {
  // Points into the caller's spans, so an entry is valid only during the call; ip and request
  // share the caller's index.
  const std::string* ip;
  Request* request;
  DeviceChannel channel;
};

// Looks every address up before anything is sent, so an unknown address stops the call
// without commanding some devices and not others. Nothing (logged) on a bad call.
template <class Request, class Checked>
std::optional<std::vector<Selected<Request>>> select_group(const DeviceLine& line, std::span<const std::string> server_ips,
                                                           std::span<Request> requests, std::string_view word,
                                                           std::string_view no_set_word,
                                                           std::optional<DeviceChannel> (*channel_of)(std::string_view),
                                                           std::vector<const std::string*>& disabled, Checked&& checked) {
  // Extra requests are ignored, too few refuse the call: three addresses with two requests log a
  // warning and give nothing.
  if (requests.size() < server_ips.size()) {
    logger().print_warning(line.short_request_list(word, requests.size(), server_ips.size()));
    return std::nullopt;
  }
  std::vector<Selected<Request>> selected;
  selected.reserve(server_ips.size());
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::string& ip = server_ips[i];
    const std::optional<bool> enabled = line.comm_enable(ip);
    // One unregistered address stops the whole call before anything is sent.
    if (!enabled) {
      logger().print_warning(ip + " " + line.not_registered(word));
      return std::nullopt;
    }
    // Switched-off devices are only recorded; they get no request and no turn.
    if (!*enabled) {
      disabled.push_back(&ip);
      continue;
    }
    auto channel = channel_of(ip);
    if (!channel) {
      logger().print_warning(ip + " " + std::string(line.tag) + " " + std::string(no_set_word) + " " + py_repr(ip));
      return std::nullopt;
    }
    // The caller's check can veto a request, which again stops the call before any send.
    if (!checked(ip, requests[i])) return std::nullopt;
    selected.push_back({&ip, &requests[i], std::move(*channel)});
  }
  return selected;
}

// Holds the lock of every socket of a group call for the whole call (in one order, so two
// calls cannot wait for each other) and, when replies are wanted, drops what each socket held,
// once per socket however many devices share it and within one time-out of it: late replies
// of an earlier call must not be filed as answers to this one.
template <class Request>
std::vector<std::unique_lock<std::mutex>> hold_sockets(const std::vector<Selected<Request>>& selected, bool drain) {
  // Channels are reduced to one per socket: three devices sharing one set give one entry, so each
  // socket is locked and drained once.
  std::vector<const DeviceChannel*> channels;
  for (const auto& entry : selected) {
    const bool seen = std::any_of(channels.begin(), channels.end(),
                                  [&](const DeviceChannel* known) { return known->socket == entry.channel.socket; });
    if (!seen) channels.push_back(&entry.channel);
  }
  // std::less<> gives a total order on the mutex addresses, so every group call takes the locks in
  // the same order.
  std::sort(channels.begin(), channels.end(),
            [](const DeviceChannel* a, const DeviceChannel* b) { return std::less<>()(a->lock, b->lock); });
  std::vector<std::unique_lock<std::mutex>> locks;
  for (const DeviceChannel* channel : channels) {
    // A channel without a mutex is still drained, just not locked.
    if (channel->lock != nullptr) locks.emplace_back(*channel->lock);
    if (drain) channel->socket->drain(deadline_after(channel->timeout));
  }
  // The caller keeps the returned locks alive until the call ends; they release when the vector is
  // destroyed.
  return locks;
}

// Whether a datagram from `from` may end a wait of a group call: with any-listed filing, any
// address of the call; otherwise one still waiting for its reply.
struct GroupFiling {
  // Copied from the line's any_listed_sender_answers setting.
  bool any_listed;
  std::vector<std::string> pending;  // addresses of the call still without a reply
  std::vector<std::string> named;    // those a time-out warning named already
  // Lets the collect loop stop before its last turn once every address has its reply; with
  // any-listed filing every turn waits.
  bool waits_for_nothing() const { return !any_listed && pending.empty(); }
  bool is_pending(const std::string& from) const {
    return std::find(pending.begin(), pending.end(), from) != pending.end();
  }
  template <class Listed>
  bool takes(const std::string& from, Listed&& listed) const {
    return any_listed ? listed(from) : is_pending(from);
  }
  // Removes the address from pending; later datagrams from it are then dropped unless any-listed
  // filing takes them.
  void filled(const std::string& from) { std::erase(pending, from); }
  // The device a time-out warning names when a turn ends without its reply: one still without
  // its reply and not named yet in this call (so k silent devices are named once each), else
  // one still without it, else the turn's own. On a shared socket the turn's address is
  // mostly not the silent device.
  std::string silent(const std::string& turn) {
    for (const std::string& ip : pending) {
      if (std::find(named.begin(), named.end(), ip) == named.end()) {
        named.push_back(ip);
        return ip;
      }
    }
    return pending.empty() ? turn : pending.front();
  }
};

template <class Request>
GroupFiling filing_of(const DeviceLine& line, const std::vector<Selected<Request>>& selected) {
  // Duplicates are removed, so an address listed twice needs one reply to be filled although it
  // still has two turns.
  GroupFiling filing{line.any_listed_sender_answers, {}, {}};
  for (const auto& entry : selected) {
    if (std::find(filing.pending.begin(), filing.pending.end(), *entry.ip) == filing.pending.end()) {
      filing.pending.push_back(*entry.ip);
    }
  }
  return filing;
}

// The collect phase of a group call: one turn per request, each ending at a reply that the
// filing takes and whose bytes have the shape asked for (handed to `filed` with the turn), or
// one time-out after it began; anything else is dropped (logged) and costs no turn.
template <class Request, class Listed, class Filed>
void collect_turns(const DeviceLine& line, const std::vector<Selected<Request>>& selected, GroupFiling& filing,
                   std::span<std::uint8_t> buffer, const SingleForm& form, Listed&& listed, Filed&& filed) {
  const std::string tag(line.tag);
  const std::optional<ReplyShape>& shape = *form.shape;
  // One turn per selected entry, so a repeated address gets a turn per listing unless all
  // addresses are filled first.
  for (const auto& turn : selected) {
    if (filing.waits_for_nothing()) break;
    // Datagrams the filter rejects go to the drop handler and the turn keeps waiting until the
    // same deadline.
    const net::ReceiveResult received = net::receive_wanted(
        *turn.channel.socket, buffer, deadline_after(turn.channel.timeout),
        [&](const net::ReceiveResult& datagram, std::span<const std::uint8_t> payload) {
          return filing.takes(datagram.from.ip, listed) && (!shape || shape->fits(payload));
        },
        [&](const net::ReceiveResult& datagram, std::span<const std::uint8_t> payload) {
          if (shape && filing.takes(datagram.from.ip, listed)) {
            not_an_answer(line, datagram.from.ip, payload, *shape);
          } else {
            wrong_address(line, form.wrong_address, datagram, payload, form.printed);
          }
        });
    // The time-out warning names the device GroupFiling.silent picks, which may differ from the
    // turn's own address.
    if (received.status == net::IoStatus::TIMEOUT) {
      const std::string silent = filing.silent(*turn.ip);
      device_line(LoggerLevel::WARNING, tag + " timeout", silent, [&] { return silent + " " + tag + " timeout"; });
      continue;
    }
    if (received.status != net::IoStatus::OK) {
      // errno is read at once, before the logging below can change it.
      const int error_number = errno;
      logger().print_warning(*turn.ip + " " + tag + " except: " + os_error_text(error_number));
      continue;
    }
    // The reply is filed under its sender, not the turn's address: on a shared socket one turn may
    // receive another device's reply.
    filing.filled(received.from.ip);
    filed(turn, received);
  }
}

}  // namespace

// ---- JSON -------------------------------------------------------------------------------------

std::optional<Json> json_send_recv(const DeviceLine& line, std::string_view server_ip, int port, Json& send_data,
                                   const JsonSendOptions& options) {
  const std::string ip(server_ip);
  const std::string tag(line.tag);
  // With clear_recv_buffer set, the JSON socket is drained before the switch is checked.
  const auto enabled = single_switch(line, ip, options.clear_recv_buffer, kDrainSize, line.json_channel, "except");
  if (!enabled) return std::nullopt;
  // A switched-off device gets the configured response without any send.
  if (!*enabled) return options.comm_disable_response;
  if (!send_data.is_object()) {
    logger().print_warning(ip + " " + tag + " except request is not a JSON object");
    return std::nullopt;
  }
  // The caller's request is changed in place: its reply_enable key is set to this call's option.
  send_data["reply_enable"] = options.reply_enable;
  const std::string text = json_dumps(send_data);
  // A shown copy of the request is taken once for debug and warning lines.
  const Json shown_request = line.shown(send_data);
  const auto channel = single_channel(line, ip, line.json_channel, " except ");
  if (!channel) return std::nullopt;

  const bool debug = channel->flag_debug();
  std::uint8_t buffer[kJsonReplySize];
  // No shape: any datagram that exchange_on hands on counts as the reply.
  static const std::optional<ReplyShape> kAnyReply;
  const auto exchange = send_single(line, *channel, net::Endpoint{ip, static_cast<std::uint16_t>(port)}, as_bytes(text),
                                    options.reply_enable,
                                    {" except ", " receive wrong ip address", line.printed_json, &kAnyReply}, buffer, [&] {
                                      if (debug) logger().print_debug(ip + " Send JSON Obj: " + json_dumps(shown_request));
                                    });
  if (!exchange) return std::nullopt;
  const net::ReceiveResult& received = exchange->received;
  // A time-out warning repeats the shown request so the lost call can be told apart.
  if (received.status == net::IoStatus::TIMEOUT) {
    device_line(LoggerLevel::WARNING, tag + " timeout", ip,
                [&] { return ip + " " + tag + " timeout" + py_repr(shown_request); });
    return std::nullopt;
  }
  if (received.status != net::IoStatus::OK) {
    logger().print_warning(ip + " " + tag + " except" + os_error_text(exchange->error_number) + py_repr(shown_request));
    return std::nullopt;
  }
  // Parses only the received bytes; the truncated flag lets a cut reply be reported instead of
  // half read.
  ParsedReply reply =
      parse_json_object(std::span<const std::uint8_t>(buffer, received.size), received.truncated, kJsonReplySize);
  if (!reply.object) {
    device_line(LoggerLevel::WARNING, tag + " except", ip,
                [&] { return ip + " " + tag + " except" + reply.error + py_repr(shown_request); });
    return std::nullopt;
  }
  if (debug) logger().print_debug(received.from.ip + " Recv JSON Obj: " + py_repr(line.shown(*reply.object)));
  // Only a reply with status "OK" is returned; any other status is logged and gives nothing.
  if (status_ok(*reply.object)) return std::move(reply.object);
  logger().print_warning(ip + " : function return status is not OK!");
  return std::nullopt;
}

std::optional<Json> json_group_send_recv(const DeviceLine& line, std::span<const std::string> server_ips, int port,
                                         std::span<Json> requests, const JsonGroupOptions& options) {
  const std::string tag(line.tag);
  std::vector<const std::string*> disabled;
  // Every request must be a JSON object; one that is not stops the call before any send.
  auto selected = select_group(line, server_ips, requests, "except:", "except:", line.json_channel, disabled,
                               [&](const std::string& ip, const Json& request) {
                                 if (request.is_object()) return true;
                                 logger().print_warning(ip + " " + tag + " except: request is not a JSON object");
                                 return false;
                               });
  if (!selected) return std::nullopt;
  // Locks are held through all sends and the collect phase; sockets are drained only when replies
  // are wanted.
  const auto locks = hold_sockets(*selected, options.reply_enable);

  for (auto& entry : *selected) {
    (*entry.request)["reply_enable"] = options.reply_enable;
    const std::string text = json_dumps(*entry.request);
    if (entry.channel.flag_debug()) {
      logger().print_debug(*entry.ip + " Send JSON Obj: " + json_dumps(line.shown(*entry.request)));
    }
    // A failed send is logged and the call goes on; that device then ends with a null entry and
    // FAIL.
    if (const int error_number =
            send_on(*entry.channel.socket, as_bytes(text), net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " " + tag + " except: " + os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  // Every selected address starts with a null entry, so one without a reply is still listed.
  Json response = Json::object();
  for (const auto& entry : *selected) response[*entry.ip] = nullptr;
  // Switched-off addresses get comm_disable_response unless an entry for them exists already.
  for (const std::string* ip : disabled) {
    if (!response.contains(*ip)) response[*ip] = options.comm_disable_response;
  }

  GroupFiling filing = filing_of(line, *selected);
  std::vector<std::string> truncated;
  std::uint8_t buffer[kJsonReplySize];
  static const std::optional<ReplyShape> kAnyReply;
  // The listed test accepts any address in the response, switched-off ones included, when the line
  // uses any-listed filing.
  collect_turns(
      line, *selected, filing, buffer, {" except: ", " receive wrong ip address", line.printed_json, &kAnyReply},
      [&](const std::string& from) { return response.contains(from); },
      [&](const Selected<Json>& turn, const net::ReceiveResult& received) {
        const std::string& from = received.from.ip;
        // Keyed by the sender, so a reply from another listed device fills that device's entry and
        // replaces an earlier one.
        Json& entry = response[from];
        entry = Json::object();
        // Raw bytes are stored now and parsed after every turn has ended.
        entry["data"] = Json::binary(std::vector<std::uint8_t>(buffer, buffer + received.size));
        // The truncated list follows only the latest datagram of each sender.
        std::erase(truncated, from);
        if (received.truncated) truncated.push_back(from);
        if (!turn.channel.flag_debug()) return;
        // Debug shows the turn's own entry, which may still be null when the datagram came from
        // another device.
        const Json& own = response[*turn.ip];
        const std::string printed = own.is_object() && own.contains("data") && own["data"].is_binary()
                                        ? "{'data': " + line.printed_json(own["data"].get_binary()) + "}"
                                        : py_repr(line.shown(own));
        logger().print_debug("response[" + *turn.ip + "]: " + printed);
      });

  for (const auto& turn : *selected) {
    Json& entry = response[*turn.ip];
    // The second listing of a repeated address finds "return" already set and is left as is.
    if (entry.is_object() && entry.contains("return")) continue;  // an address listed twice
    if (!entry.is_object() || !entry.contains("data") || entry["data"].is_null()) {
      // An address with no reply ends as data null and FAIL.
      entry = Json{{"data", nullptr}, {"return", static_cast<int>(FunctionResult::FAIL)}};
      continue;
    }
    const auto& data = entry["data"].get_binary();
    const bool cut = std::find(truncated.begin(), truncated.end(), *turn.ip) != truncated.end();
    // Parsed with the truncated flag of that sender's latest datagram.
    ParsedReply reply = parse_json_object(std::span<const std::uint8_t>(data.data(), data.size()), cut, kJsonReplySize);
    if (!reply.object) {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      device_line(LoggerLevel::WARNING, tag + " except", *turn.ip, [&] { return tag + " except"; });
      continue;
    }
    if (turn.channel.flag_debug()) {
      logger().print_debug(*turn.ip + " Recv JSON Obj: " + py_repr(line.shown(*reply.object)));
    }
    if (status_ok(*reply.object)) {
      entry["return"] = static_cast<int>(FunctionResult::SUCCESS);
      // Every reply key except status is copied beside data and return, so a reply key named
      // "data" or "return" replaces the stored one.
      for (auto& [key, value] : reply.object->items()) {
        if (key != "status") entry[key] = std::move(value);
      }
    } else {
      entry["return"] = static_cast<int>(FunctionResult::FAIL);
      // Whether the warning carries the shown reply is a per-line setting.
      logger().print_warning(*turn.ip + " receive status is not OK!" +
                             (line.status_warning_shows_reply ? " \nresponse: " + py_repr(line.shown(*reply.object))
                                                              : std::string()));
    }
  }
  return response;
}

// ---- bytes ------------------------------------------------------------------------------------

std::optional<Bytes> byte_send_recv(const DeviceLine& line, std::string_view server_ip, int port,
                                    std::span<const std::uint8_t> send_messages, const ByteSendOptions& options) {
  const std::string ip(server_ip);
  const std::string tag(line.tag);
  // The byte form drains with the byte reply size and words failures with "exception:".
  const auto enabled =
      single_switch(line, ip, options.clear_recv_buffer, kByteReplySize, line.byte_channel, "exception:");
  if (!enabled) return std::nullopt;
  if (!*enabled) return options.comm_disable_response;
  const auto channel = single_channel(line, ip, line.byte_channel, " exception: ");
  if (!channel) return std::nullopt;

  const bool debug = channel->flag_debug();
  std::uint8_t buffer[kByteReplySize];
  // The reply must fit options.answers when it is set; otherwise any datagram counts.
  const auto exchange = send_single(
      line, *channel, net::Endpoint{ip, static_cast<std::uint16_t>(port)}, send_messages, options.reply_enable,
      {" exception: ", " receive wrong IP address", line.printed_bytes, &options.answers}, buffer, [&] {
        if (debug) logger().print_debug(ip + " : Send Message: " + line.printed_bytes(send_messages));
      });
  if (!exchange) return std::nullopt;
  if (exchange->received.status == net::IoStatus::TIMEOUT) {
    device_line(LoggerLevel::WARNING, tag + " timeout", ip,
                [&] { return ip + " " + tag + " timeout. " + line.printed_bytes(send_messages); });
    return std::nullopt;
  }
  if (exchange->received.status != net::IoStatus::OK) {
    logger().print_warning(ip + " " + tag + " except: " + os_error_text(exchange->error_number));
    return std::nullopt;
  }
  // Only the received length is copied out of the fixed buffer.
  const std::span<const std::uint8_t> payload(buffer, exchange->received.size);
  if (debug) logger().print_debug(ip + " : Recv Message: " + line.printed_bytes(payload));
  return Bytes(payload.begin(), payload.end());
}

std::optional<ByteGroupEntries> byte_group_send_recv(const DeviceLine& line, std::span<const std::string> server_ips,
                                                     int port, std::span<const Bytes> requests,
                                                     const ByteGroupOptions& options) {
  const std::string tag(line.tag);
  std::vector<const std::string*> disabled;
  // No per-request check; the no-set wording comes from the line.
  auto selected = select_group(line, server_ips, requests, "exception:", line.byte_group_no_set_word,
                               line.byte_channel, disabled, [](const std::string&, const Bytes&) { return true; });
  if (!selected) return std::nullopt;
  const auto locks = hold_sockets(*selected, options.reply_enable);

  for (const auto& entry : *selected) {
    if (entry.channel.flag_debug()) {
      logger().print_debug(*entry.ip + " : Send Message: " + line.printed_bytes(*entry.request));
    }
    // A failed send is logged and the others still go out; that device's entry then stays empty.
    if (const int error_number =
            send_on(*entry.channel.socket, *entry.request, net::Endpoint{*entry.ip, static_cast<std::uint16_t>(port)})) {
      logger().print_warning(*entry.ip + " " + tag + " sendto exception: " + os_error_text(error_number));
    }
  }
  if (!options.reply_enable) return std::nullopt;

  // Entries keep call order; slot finds an address by a linear search, so lookups cost one pass
  // over the list.
  ByteGroupEntries response;
  response.reserve(selected->size() + disabled.size());
  auto slot = [&](std::string_view ip) -> std::optional<Bytes>* {
    for (auto& [key, value] : response) {
      if (key == ip) return &value;
    }
    return nullptr;
  };
  for (const auto& entry : *selected) {
    // A repeated address gets a single entry.
    if (!slot(*entry.ip)) response.emplace_back(*entry.ip, std::nullopt);
  }
  // Switched-off addresses get comm_disable_response, overwriting an entry the same address may
  // already have.
  for (const std::string* ip : disabled) {
    if (auto* known = slot(*ip)) {
      *known = options.comm_disable_response;
    } else {
      response.emplace_back(*ip, options.comm_disable_response);
    }
  }

  GroupFiling filing = filing_of(line, *selected);
  std::uint8_t buffer[kByteReplySize];
  // Any address with an entry may be taken, switched-off ones included, when the line uses
  // any-listed filing.
  collect_turns(
      line, *selected, filing, buffer, {" exception: ", " receive wrong IP address", line.printed_bytes, &options.answers},
      [&](const std::string& from) { return slot(from) != nullptr; },
      [&](const Selected<const Bytes>& turn, const net::ReceiveResult& received) {
        *slot(received.from.ip) = Bytes(buffer, buffer + received.size);
        // The payload is stored under its sender before debug is checked, so storing does not
        // depend on the debug flag.
        if (!turn.channel.flag_debug()) return;
        const std::optional<Bytes>* own = slot(*turn.ip);
        // An empty entry prints as None, as a device that has not answered yet.
        logger().print_debug("response[" + *turn.ip + "]: " +
                             (own != nullptr && *own ? line.printed_bytes(**own) : std::string("None")));
      });
  // Addresses without a reply stay unset here; unlike the JSON group call no FAIL marker is added.
  return response;
}

}  // namespace tarvic_core::zq_mvk
