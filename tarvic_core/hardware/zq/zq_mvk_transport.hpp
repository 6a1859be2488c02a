#pragma once
// The JSON and byte request transports of the smart device lines (actuators and encoders): one
// request and at most one reply from the asked device (single form), or one request to each of
// several devices with the replies filed by sender (group form). A JSON request gains
// "reply_enable" and a reply counts only with "status" "OK"; byte requests and replies pass
// as they are. Failures are logged and give no value.
//
// The two lines differ only in what a DeviceLine holds: the words of their log texts, how a
// pass phrase is kept out of them, how a group files a datagram from a device it already heard,
// and how their registries are read.
//
// Every wait keeps its deadline whatever arrives: what is queued before a request is dropped
// within the exchange's own deadline (a group drops it once per socket), and a datagram from a
// stranger, or one that does not answer what was asked, is dropped without ending or
// stretching the wait. Lines that device traffic or a device's silence causes (a stranger's
// datagram, a reply of another kind, a time-out, an unreadable reply) go through the process's
// log rate limit per kind and device. A group's time-out warning names a device still without
// its reply when the turn ends.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::zq_mvk {

using Bytes = std::vector<std::uint8_t>;

// One socket of a device's set, as one exchange uses it.
struct DeviceChannel {
  std::shared_ptr<void> owner;  // keeps the set alive while the exchange runs
  net::UdpSocket* socket = nullptr;
  std::optional<double> timeout;  // the socket's receive time-out in seconds (none: no limit)
  std::mutex* lock = nullptr;     // held from the drain to the end of the wait; nullptr: none
  const std::atomic<bool>* debug = nullptr;
  bool flag_debug() const { return debug != nullptr && debug->load(); }
};

// The JSON (or else the byte) socket of a set as a channel, with the set's `lock` member held by
// each exchange (none: no lock); nothing when there is no set.
template <class Set>
std::optional<DeviceChannel> channel_of(std::shared_ptr<Set> set, bool json, std::mutex Set::*lock = nullptr) {
  if (!set) return std::nullopt;
  Set& owned = *set;
  return DeviceChannel{std::move(set), json ? &owned.json_socket : &owned.byte_socket,
                       json ? owned.json_socket_timeout : owned.byte_socket_timeout,
                       lock != nullptr ? &(owned.*lock) : nullptr, &owned.flag_debug};
}

// What one smart device line passes to the transports.
struct DeviceLine {
  std::string_view tag;  // "zq_mvk": the word that starts the transports' own texts
  // The text after the address when the device has no record; `word` is the form's failure
  // word ("except", "except:", "exception:").
  std::string (*not_registered)(std::string_view word) = nullptr;
  // The warning of a group call with fewer requests than addresses.
  std::string (*short_request_list)(std::string_view word, std::size_t requests, std::size_t devices) = nullptr;
  // The failure word of a byte group whose device has no socket set.
  std::string_view byte_group_no_set_word;
  // Whether the warning of a refused group reply shows the reply on a second line.
  bool status_warning_shows_reply = false;
  // How a request or reply, a JSON datagram and a byte datagram are shown in a log line.
  Json (*shown)(const Json& value) = nullptr;
  std::string (*printed_json)(std::span<const std::uint8_t> payload) = nullptr;
  std::string (*printed_bytes)(std::span<const std::uint8_t> payload) = nullptr;
  // Group filing: a datagram from any address of the call ends a wait (a second one replaces
  // the first) instead of only one from an address still waiting.
  bool any_listed_sender_answers = false;
  // The registries: a device's communication switch (nothing when it has no record), and its
  // JSON and byte sockets (nothing when it has no socket set).
  std::optional<bool> (*comm_enable)(std::string_view ip) = nullptr;
  std::optional<DeviceChannel> (*json_channel)(std::string_view ip) = nullptr;
  std::optional<DeviceChannel> (*byte_channel)(std::string_view ip) = nullptr;
};

struct JsonSendOptions {
  bool reply_enable = true;
  // Given back unchanged while communication with the device is off.
  std::optional<Json> comm_disable_response{};
  // Read and drop what the JSON socket holds first, until it stays quiet for a time-out.
  bool clear_recv_buffer = false;
};

struct JsonGroupOptions {
  bool reply_enable = true;
  // The entry of every device whose communication is off.
  Json comm_disable_response = nullptr;
};

// What a byte reply must be to answer a query: its first byte echoes the query's word and it
// holds at least `min_size` bytes. A datagram of the asked device without that shape (a late
// reply to an earlier query of another kind, a cut reply) is dropped and the wait goes on.
struct ReplyShape {
  std::uint8_t echo = 0;
  std::size_t min_size = 1;
  bool fits(std::span<const std::uint8_t> payload) const { return payload.size() >= min_size && payload[0] == echo; }
};

struct ByteSendOptions {
  bool reply_enable = true;
  // Given back unchanged while communication with the device is off.
  std::optional<Bytes> comm_disable_response{};
  // Read and drop what the byte socket holds first, until it stays quiet for a time-out.
  bool clear_recv_buffer = false;
  // The shape of the reply; none: any datagram of the device answers.
  std::optional<ReplyShape> answers{};
};

struct ByteGroupOptions {
  bool reply_enable = true;
  std::optional<Bytes> comm_disable_response{};
  // The shape of every device's reply; none: any datagram of a device answers.
  std::optional<ReplyShape> answers{};
};

// Address and payload: first the enabled addresses (the reply, or nothing when none came), then
// the disabled ones (comm_disable_response), each address once.
using ByteGroupEntries = std::vector<std::pair<std::string, std::optional<Bytes>>>;

// The device's whole reply (an object with "status" "OK"), or comm_disable_response, or no
// value. `send_data` gains the member "reply_enable".
std::optional<Json> json_send_recv(const DeviceLine& line, std::string_view server_ip, int port, Json& send_data,
                                   const JsonSendOptions& options);

// An object keyed by address: first the enabled addresses, each mapped to {"data": the raw
// reply (binary) or null, "return": FunctionResult as an integer, then the reply's members
// but "status"}, then the disabled ones, each mapped to comm_disable_response. No value when
// reply_enable is false, or when an address is not registered or a request is missing
// (logged; nothing is sent then).
std::optional<Json> json_group_send_recv(const DeviceLine& line, std::span<const std::string> server_ips, int port,
                                         std::span<Json> requests, const JsonGroupOptions& options);

// The reply payload (cut to 256 bytes), or comm_disable_response, or no value.
std::optional<Bytes> byte_send_recv(const DeviceLine& line, std::string_view server_ip, int port,
                                    std::span<const std::uint8_t> send_messages, const ByteSendOptions& options);

// No value when reply_enable is false, or when an address is not registered or a request is
// missing (logged; nothing is sent then).
std::optional<ByteGroupEntries> byte_group_send_recv(const DeviceLine& line, std::span<const std::string> server_ips,
                                                     int port, std::span<const Bytes> requests,
                                                     const ByteGroupOptions& options);

}  // namespace tarvic_core::zq_mvk
