#pragma once
// What every protocol module of the older actuator line shares: the module state (settings
// and three UDP channels), the trace texts, the single exchange (one request, at most one
// reply from the addressed drive) and the group exchange (one request per drive, then one
// collect turn per drive, driven by a policy that holds every point in which the group
// operations differ). Protocol v1 and v2 each keep one ZelkModuleState.
//
// Two rules hold for every exchange that waits: it first drops what is already queued on its
// channel (a late reply to an earlier request is never taken as this one's), and it holds the
// channel's lock from that drop to its last receive, so two callers on one channel take turns
// instead of taking each other's replies.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/yb/yb_zelk_predefine.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::yb {

// A value read from a reply; nullopt where the reply lacks the member or holds null, so an
// empty place differs from every value a drive can report. An engaged value is never null.
using ZelkValue = std::optional<Json>;

enum class ZelkChannel { CTRL, COMM, FAST };

// Seconds as a real, as the settings give them.
using ZelkSeconds = std::chrono::duration<double>;

class ZelkModuleState {
 public:
  struct Channel {
    net::UdpSocket socket;
    std::mutex mutex;  // held by one exchange at a time
  };
  using SleepSeam = std::function<void(ZelkSeconds)>;

  ZelkModuleState() = default;
  ZelkModuleState(const ZelkModuleState&) = delete;
  ZelkModuleState& operator=(const ZelkModuleState&) = delete;

  // Settings. Ports, the network and the debug switch are read at each use; the time-out
  // only when the channels are made (on first use).
  bool zelk_debug() const;
  void set_zelk_debug(bool on);
  double zelk_timeout() const;
  void set_zelk_timeout(double seconds);
  int zelk_port_ctrl() const;
  void set_zelk_port_ctrl(int port);
  int zelk_port_comm() const;
  void set_zelk_port_comm(int port);
  int zelk_port_fast() const;
  void set_zelk_port_fast(int port);
  std::string zelk_network() const;
  void set_zelk_network(std::string address);
  // Discovery ends after this long or this many answers, whatever keeps arriving.
  double zelk_discovery_limit() const;
  void set_zelk_discovery_limit(double seconds);
  std::size_t zelk_discovery_max_answers() const;
  void set_zelk_discovery_max_answers(std::size_t count);

  std::uint16_t port_of(ZelkChannel channel) const;

  // The channel's socket, the three made together on first use (unbound, broadcast allowed);
  // nullptr when the system refused one.
  Channel* channel(ZelkChannel channel);
  // The wait of one receive, fixed when the channels were made.
  std::chrono::nanoseconds receive_timeout();

  // Long pauses (the 1 s before enabling a group, the 2 s after discovery) go through here.
  void sleep(ZelkSeconds duration) const;
  void set_sleep(SleepSeam seam);

 private:
  bool make_channels_locked();

  mutable std::mutex mutex_;
  bool debug_ = false;
  double timeout_ = 0.2;
  int port_ctrl_ = 2333;
  int port_comm_ = 2334;
  int port_fast_ = 10000;
  std::string network_ = "10.10.10.255";
  double discovery_limit_ = 5.0;
  std::size_t discovery_max_answers_ = 256;
  SleepSeam sleep_;
  bool made_ = false;
  bool make_failed_ = false;
  std::chrono::nanoseconds receive_timeout_{};
  Channel ctrl_, comm_, fast_;
};

// ---- texts ------------------------------------------------------------------------------

enum class ZelkLevel { NONE, DEBUG, WARNING, ERROR };
// A line that a drive's traffic or silence causes: through the process's log rate limit, per
// `kind` (the line's fixed text) and `device`.
void zelk_device_line(ZelkLevel level, std::string_view kind, std::string_view device, std::string_view message);

// A dotted-decimal IPv4 address text (what a channel can send to).
bool zelk_valid_ipv4(std::string_view address);
// The text with the value of every "password" member replaced by a fixed mask (the shared
// pass-phrase rule: a text that is no JSON shows no value at all).
std::string zelk_mask_password(std::string_view text);
// Bytes as text for a trace: invalid UTF-8 becomes replacement characters.
std::string zelk_text_for_trace(std::string_view bytes);
// "Position = 1.50, Velocity = 2, Current = 0.2500 \n" from a reply's members; a missing
// member shows as None, a text as itself.
std::string zelk_value_line(const Json& reply);
// The sender as ('10.0.0.1', 2334).
std::string zelk_sender(const net::Endpoint& from);
// A reply member as a value: nullopt when the reply is no object, lacks it or holds null.
ZelkValue zelk_member(const Json& reply, std::string_view key);
// The status rule: an object whose "status" is the text "OK".
bool zelk_status_ok(const Json& reply);
// JSON text of a request, in the drives' form.
inline std::string zelk_request_text(const Json& request) { return json_dumps(request); }

// The outcome of reading reply bytes.
struct ZelkParsed {
  std::optional<Json> value;  // set when the bytes are UTF-8 JSON
  std::string failure;        // why not, otherwise
};
ZelkParsed zelk_parse(std::string_view bytes);

// ---- the single exchange ------------------------------------------------------------------

enum class ZelkReplyForm { RAW, JSON, OBJECT };  // how the reply is read
enum class ZelkReceiveTraceForm {
  V1,    // "ZELKV1 received from ('ip', port):b'...'"
  V2,    // "Server received from ('ip', port):text"
  NONE,  // the operation writes its own
};

struct ZelkExchangeOptions {
  ZelkChannel channel = ZelkChannel::CTRL;
  std::string_view send_trace_prefix{};  // written before the request text; empty: none
  bool send_trace_always = false;        // written whatever zelk_debug holds
  bool wait = true;
  ZelkReplyForm reply = ZelkReplyForm::OBJECT;
  ZelkReceiveTraceForm receive_trace = ZelkReceiveTraceForm::V1;
  ZelkLevel timeout_level = ZelkLevel::WARNING;
  std::string_view timeout_text = "ZELKV1 Didn't receive anymore data! [Timeout]";
  bool timeout_text_after_ip = false;  // "<ip><text>" instead of the text alone
};

struct ZelkExchangeOutcome {
  enum class Status {
    SENT,     // sent; no reply awaited
    REPLY,    // a reply of the addressed drive, read in the options' reply form
    TIMEOUT,  // no reply within the time-out (its line is written)
    FAILED,   // before or during the send, or an unreadable reply (not logged: see failure)
  };
  Status status = Status::FAILED;
  bool before_send = false;  // FAILED before anything left
  net::Endpoint from;
  std::string bytes;  // the reply as received (at most 1024 bytes)
  Json reply;         // parsed reply (JSON and OBJECT forms)
  std::string failure;
};

// What the exchange makes of a received datagram: its trace, then the reply read in the
// options' reply form (REPLY, or FAILED with the reason). Also the entry for fuzzing reply bytes.
ZelkExchangeOutcome zelk_read_reply(const ZelkExchangeOptions& spec, const net::Endpoint& from, std::string bytes,
                                    bool debug);
// Sends `payload` (the request text, or raw bytes) to (server_ip, the channel's port) and,
// when the options say it waits, takes the first datagram from server_ip within the time-out.
ZelkExchangeOutcome zelk_exchange(ZelkModuleState& state, const ZelkExchangeOptions& spec, std::string_view payload,
                                  std::string_view server_ip);
// The request form: the send trace shows the request text with any password masked.
ZelkExchangeOutcome zelk_exchange(ZelkModuleState& state, const ZelkExchangeOptions& spec, const Json& request,
                                  std::string_view server_ip);

// ---- the group exchange -------------------------------------------------------------------

// A line of the group exchange: its level, its text, and whether the drive's address comes
// first (directly, or as an item followed by one blank).
struct ZelkLine {
  enum class Address { NONE, DIRECT, ITEM };
  ZelkLevel level = ZelkLevel::NONE;
  std::string_view text{};
  Address address = Address::NONE;
  std::string render(std::string_view ip) const;
  // Written as a line of device traffic, counted under `device` (by default the drive's own).
  void write(std::string_view ip = {}, std::string_view device = {}) const;
};

enum class ZelkAcceptance {
  ANY,                // every JSON object of a listed drive is its answer
  STATUS,             // "status" "OK"; a refusal is the drive's answer, not stored
  STATUS_AND_TARGET,  // and "reqTarget" one of `targets`; another target is no answer
};
enum class ZelkForeignSender {
  SILENT,     // dropped without a line
  CATCH_ALL,  // the catch-all line
  WRONG_IP,   // "<label> receive wrong ip address ('ip', port)"
};
enum class ZelkSenderForm { NONE, ADDRESS, PAIR };
enum class ZelkTableTrace { NONE, BARE, RESPONSE };
enum class ZelkResultTrace {
  NONE,
  BARE,
  FUNC_RESULT,         // "func_result = " and the list as two items
  FUNC_RESULT_DIRECT,  // "func_result = " followed directly by the list
};

struct ZelkGroupPolicy {
  ZelkChannel channel = ZelkChannel::CTRL;
  ZelkSeconds pre_delay{0};
  // Request: one for all drives or a fresh one per drive; its trace once before the sends,
  // or before or after each send.
  enum class SendTrace { NONE, ONCE, BEFORE_EACH, AFTER_EACH };
  bool request_per_drive = false;
  SendTrace send_trace = SendTrace::ONCE;
  // First item of the send trace; `send_trace_names_drive` puts the address between
  // `send_trace_label` and `send_trace_label_tail`.
  std::string_view send_trace_label{};
  bool send_trace_always = false;  // the send trace whatever zelk_debug holds
  bool send_trace_names_drive = false;
  std::string_view send_trace_label_tail{};
  // Collect phase.
  ZelkAcceptance acceptance = ZelkAcceptance::STATUS;
  std::vector<std::string_view> targets{};
  bool parse_before_sender_check = false;
  bool store_parsed = false;         // the parsed object instead of the raw datagram
  bool store_unreadable = false;     // keep a listed drive's unreadable datagram (judged later)
  bool refusal_logged = false;       // refusals write `refused_line` (else silent)
  ZelkForeignSender foreign = ZelkForeignSender::CATCH_ALL;
  bool foreign_refusal_silent = false;  // a refused datagram of a stranger is dropped silently
  std::string_view wrong_ip_label{};
  ZelkSenderForm receive_trace = ZelkSenderForm::NONE;
  bool receive_trace_always = false;
  ZelkTableTrace table_before = ZelkTableTrace::NONE;
  ZelkTableTrace table_after = ZelkTableTrace::NONE;
  bool table_on_timeout = false;  // an error line showing the table before the time-out line
  ZelkLine timeout_line{};
  ZelkLine catch_all_line{};
  bool catch_all_with_reason = false;
  bool catch_all_names_sender = false;  // the sender's address after the catch-all text
  // Byte frames instead of JSON: a datagram of at least this many bytes is a reply (kept raw
  // and judged OK); a shorter one draws the catch-all line. 0: JSON replies.
  std::size_t binary_min_size = 0;
  ZelkLine refused_line{};  // a listed drive's datagram that the test refuses
  // Result pass.
  ZelkLine missing_line{};    // no reply stored
  ZelkLine unreadable_line{};  // stored bytes that are not a JSON object
  ZelkLine not_ok_line{};      // a stored reply whose status is not "OK"
  ZelkResultTrace result_trace = ZelkResultTrace::NONE;
};

// One drive's outcome, in `server_ips` order.
struct ZelkDriveOutcome {
  enum class Verdict { OK, NOT_OK, MISSING, UNREADABLE };
  FunctionResult result = FunctionResult::FAIL;
  Verdict verdict = Verdict::MISSING;
  Json reply;        // the accepted reply object (SUCCESS only)
  std::string data;  // the stored datagram (SUCCESS only)
};

// The request of drive i (a fresh object for each call when the policy asks per drive).
using ZelkGroupRequest = std::function<Json(std::size_t index)>;

// Runs one group exchange. A bad address in `server_ips` is found before anything is sent:
// one warning naming it, and every drive FAIL. A send that fails is a warning for that
// drive, which then gets no turn.
std::vector<ZelkDriveOutcome> zelk_group_exchange(ZelkModuleState& state, const ZelkGroupPolicy& policy,
                                                  std::span<const std::string> server_ips,
                                                  const ZelkGroupRequest& request, std::string_view operation);
// The same with ready-made payloads (byte frames): payload(i) is drive i's datagram.
using ZelkGroupPayload = std::function<std::string(std::size_t index)>;
std::vector<ZelkDriveOutcome> zelk_group_exchange_raw(ZelkModuleState& state, const ZelkGroupPolicy& policy,
                                                      std::span<const std::string> server_ips,
                                                      const ZelkGroupPayload& payload, std::string_view operation);

// The collect and result passes alone, on datagrams already received (one answer expected per
// listing): what the group exchange makes of reply bytes, without a network (fuzzing, tests).
std::vector<ZelkDriveOutcome> zelk_group_judge(const ZelkGroupPolicy& policy, std::span<const std::string> server_ips,
                                               std::span<const std::pair<net::Endpoint, std::string>> datagrams,
                                               bool debug);

// Python's list form of results: [SUCCESS, FAIL].
std::string zelk_results_text(std::span<const FunctionResult> results);
std::string zelk_values_text(std::span<const ZelkValue> values);

// ---- discovery -----------------------------------------------------------------------------

struct ZelkDiscovery {
  bool sent = false;
  std::vector<net::Endpoint> answers;  // in order of arrival
};
// Sends `query` on the configuration channel to (zelk_network, zelk_port_comm) and collects
// every datagram until one time-out passes in silence, or the limit.
// `on_sent` runs once the query has left, `on_answer` for every datagram.
ZelkDiscovery zelk_discover(ZelkModuleState& state, std::string_view query, const std::function<void()>& on_sent,
                            const std::function<void(const net::Endpoint&, std::string_view bytes, double latency_ms)>&
                                on_answer);

}  // namespace tarvic_core::yb
