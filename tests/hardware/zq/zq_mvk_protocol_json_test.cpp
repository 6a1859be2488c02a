/*
 * Tests json_protocol_send_recv and json_protocol_group_send_recv against fake actuators on
 * loopback. Each fixture registers the records and one socket set in the process-wide registries
 * and captures log lines in a ThreadLog. The tests check the exact datagram each actuator received
 * and the value returned. They also check how the caller's request object is changed, since
 * reply_enable is added or overwritten in place, and the exact warning each failure logs. A
 * password must be masked in every log line while the datagrams still carry it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;

// The port the tests send JSON requests to. It also appears as 2333 in the foreign-sender warning.
// The password tests use 2334 instead.
constexpr int kCtrl = 2333;

// Only method and reqTarget are set here. The send appends reply_enable, so dumps show the members
// in the order method, reqTarget, reply_enable.
Json get(std::string target) { return Json{{"method", "GET"}, {"reqTarget", std::move(target)}}; }

class MvkJsonTest : public ::testing::Test {
 protected:
  // The JSON socket is bound before registration so that its local_endpoint exists when a test
  // queues datagrams at it before any request is sent.
  MvkJsonTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    set_->json_socket.bind({"127.0.0.1", 0});  // a port before the first send, to queue datagrams at
    // json_protocol_send_recv looks up both the record and the set by this address. An address
    // missing from either registry only logs a warning.
    record_ = zq_mvk_test::register_actuator(actuator_.host(), set_);
    // These values come back in the /measured reply as position, velocity, current and torque, in
    // that order.
    actuator_.set_measured(1.5f, -0.25f, 0.5f, 2.0f);
  }
  const std::string& ip() const { return actuator_.host(); }
  // What the actuator's JSON socket was sent last.
  std::string last_datagram() {
    // Only datagrams that arrived on kCtrl are counted. An empty string means none arrived.
    auto texts = actuator_.device().requests_on(kCtrl);
    return texts.empty() ? std::string() : texts.back();
  }

  FakeSmartActuator actuator_;
  std::shared_ptr<MVKSocket> set_;
  std::shared_ptr<MVK> record_;
  ThreadLog log_;
};

TEST_F(MvkJsonTest, ReplyWithStatusOkIsReturnedWholeAndTheRequestIsMarked) {
  Json request = get("/measured");
  // With default options reply_enable is true, so the call waits for the actuator's answer.
  auto reply = json_protocol_send_recv(ip(), kCtrl, request);
  ASSERT_TRUE(reply);
  // The returned reply is the whole object, status included.
  EXPECT_EQ(json_dumps(*reply), R"({"status": "OK", "position": 1.5, "velocity": -0.25, "current": 0.5, "torque": 2.0})");
  EXPECT_EQ(last_datagram(), R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})");
  // The caller's request was changed in place: reply_enable was appended to it.
  EXPECT_EQ(json_dumps(request), R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})");
  EXPECT_TRUE(log_.warnings().empty());

  // An existing member keeps its place and takes the new value.
  Json marked = {{"method", "SET"}, {"reply_enable", true}, {"reqTarget", "/x"}};
  // With reply_enable false nothing is awaited and the result is empty.
  EXPECT_FALSE(json_protocol_send_recv(ip(), kCtrl, marked, {.reply_enable = false}));
  EXPECT_EQ(json_dumps(marked), R"({"method": "SET", "reply_enable": false, "reqTarget": "/x"})");
}

TEST_F(MvkJsonTest, WithoutReplyEnableNothingIsAwaitedEvenWithAReplyQueued) {
  // A reply is queued on the JSON socket before any request; the sleep lets it arrive first.
  actuator_.device().send(kCtrl, *set_->json_socket.local_endpoint(), R"({"status": "OK"})");
  std::this_thread::sleep_for(5ms);
  Json request = get("/state");
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request, {.reply_enable = false}), std::nullopt);
  // Nothing was read: the queued reply is still there.
  std::uint8_t buffer[64];
  // A status of OK here means the queued datagram was still unread after the call.
  EXPECT_EQ(set_->json_socket.try_receive_from(buffer).status, net::IoStatus::OK);
  // The request is sent asynchronously from the fake's point of view, so its arrival is awaited
  // before its text is checked.
  ASSERT_TRUE(actuator_.device().wait_for_requests(1, 500ms));
  EXPECT_EQ(last_datagram(), R"({"method": "GET", "reqTarget": "/state", "reply_enable": false})");
}

TEST_F(MvkJsonTest, CommunicationOffSendsNothingAndGivesTheCallersValue) {
  // With communication off the call sends nothing and returns comm_disable_response, which is
  // empty by default.
  record_->comm_enable = false;
  Json request = get("/state");
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request), std::nullopt);
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request, {.comm_disable_response = Json("off")}), Json("off"));
  // The request is left untouched: reply_enable is added only when something is sent.
  EXPECT_FALSE(request.contains("reply_enable"));
  // The sleep gives any stray datagram time to reach the fake before asserting none came.
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(actuator_.device().requests().empty());
  // Not even a warning is logged for a disabled actuator.
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(MvkJsonTest, UnregisteredAddressesAreLoggedNotThrown) {
  Json request = get("/state");
  // An address with no record gives the "not registered" warning.
  EXPECT_EQ(json_protocol_send_recv("127.0.0.250", kCtrl, request), std::nullopt);
  // This address has a record but no socket set registered. The warning then names the address
  // after "except".
  gl_mvk_group().add_mvk("127.0.0.251", std::make_shared<MVK>("127.0.0.251"));
  gl_mvk_group().find("127.0.0.251")->comm_enable = true;
  EXPECT_EQ(json_protocol_send_recv("127.0.0.251", kCtrl, request), std::nullopt);
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{"127.0.0.250 zq_mvk actuator not registered",
                                                       "127.0.0.251 zq_mvk except '127.0.0.251'"}));
}

// Each reply the actuator may give and the warning it leads to.
TEST_F(MvkJsonTest, FailedRepliesGiveNoValueAndOneExactWarning) {
  // This is the request as the timeout and except warnings print it: single quotes, True, appended
  // with no separator.
  const std::string request_text = "{'method': 'GET', 'reqTarget': '/state', 'reply_enable': True}";
  struct Case {
    std::vector<DeviceAction> reply;
    std::string warning;
  };
  // An empty reply list means silence, which gives a timeout. A status missing or not exactly "OK"
  // (the check is case-sensitive) gives the status warning without the request. Non-object,
  // truncated, non-UTF-8 or over-512-byte replies give except warnings.
  const std::vector<Case> cases = {
      {{}, ip() + " zq_mvk timeout" + request_text},
      {{{.bytes = R"({"status": "ERROR"})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = R"({"position": 1.0})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = R"({"status": "ok"})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = "[1, 2]"}}, ip() + " zq_mvk exceptreply is not a JSON object" + request_text},
      {{{.bytes = "{\"status\": "}}, ip() + " zq_mvk exceptreply is not JSON text" + request_text},
      {{{.bytes = testing_support::bytes_of({0xFF, '{', '}'})}},
       ip() + " zq_mvk except'utf-8' codec can't decode byte 0xff in position 0: invalid start byte" + request_text},
      {{{.bytes = R"({"status": "OK", "pad": ")" + std::string(600, 'x') + "\"}"}},
       ip() + " zq_mvk exceptreply longer than 512 bytes" + request_text},
  };
  // The log is cleared for each case, so exactly one warning per case is compared.
  for (const auto& c : cases) {
    log_.clear();
    // script sets the fake's actions for its next request on kCtrl.
    actuator_.device().script(kCtrl, {c.reply});
    Json request = get("/state");
    EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request), std::nullopt) << c.warning;
    EXPECT_EQ(log_.warnings(), std::vector<std::string>{c.warning});
  }
}

// Mend: a datagram of another sender is dropped with a warning and the wait goes on, so the
// actuator's own reply that follows still answers.
TEST_F(MvkJsonTest, ForeignSenderIsDroppedAndTheWaitGoesOn) {
  // A second loopback address the fake can send from, so the datagram comes from an unregistered
  // host.
  const std::string stranger = testing_support::free_loopback_host();
  // The stranger's datagram comes first. The actuator's own reply follows 3 ms later.
  actuator_.device().script(kCtrl, {{{.bytes = R"({"status": "OK", "who": "stranger"})", .from_host = stranger},
                                     {.bytes = R"({"status": "OK", "who": "actuator"})", .delay = 3ms}}});
  Json request = get("/state");
  auto reply = json_protocol_send_recv(ip(), kCtrl, request);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["who"], "actuator");
  // The warning prints the sender as host, port and raw bytes.
  EXPECT_EQ(log_.warnings(), std::vector<std::string>{"zq_mvk receive wrong ip address ('" + stranger +
                                                      "', 2333, b'{\"status\": \"OK\", \"who\": \"stranger\"}')"});
}

// Mend: a reply that missed its request's time-out is dropped before the next request, so it
// answers neither that request nor any later one.
TEST_F(MvkJsonTest, LateReplyNeverAnswersALaterRequest) {
  // The reply is delayed by 300 ms, which is past the 0.2 s time-out.
  actuator_.device().script(kCtrl, {{{.bytes = R"({"status": "OK", "n": 1})", .delay = 300ms}}});
  Json first = get("/state");
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, first), std::nullopt);  // time-out 0.2 s
  // The first call ends near 200 ms, so after 150 more the 300 ms reply has already been queued.
  std::this_thread::sleep_for(150ms);  // the late reply is queued now
  actuator_.device().script(kCtrl, {{{.bytes = R"({"status": "OK", "n": 2})", .delay = 2ms}}});
  Json second = get("/state");
  auto reply = json_protocol_send_recv(ip(), kCtrl, second);
  ASSERT_TRUE(reply);
  // n equal to 2 shows the queued late reply was dropped, not returned.
  EXPECT_EQ((*reply)["n"], 2);
}

TEST_F(MvkJsonTest, ClearingTheBufferDropsStaleDatagramsFirst) {
  // Three stale replies are queued before the request is sent.
  for (int n = 0; n < 3; ++n) actuator_.device().send(kCtrl, *set_->json_socket.local_endpoint(), R"({"status": "OK", "stale": 1})");
  std::this_thread::sleep_for(5ms);
  Json request = get("/measured");
  // clear_recv_buffer drains the queued datagrams before sending, so only the fresh /measured
  // reply (position 1.5) is read.
  auto reply = json_protocol_send_recv(ip(), kCtrl, request, {.clear_recv_buffer = true});
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->contains("stale"));
  EXPECT_EQ((*reply)["position"], 1.5);
}

// Mend: a password never reaches the log, in requests or replies, debug or warning lines; the
// datagram still carries it.
TEST_F(MvkJsonTest, PasswordIsMaskedInEveryLogLine) {
  // flag_debug makes each send and each receive log a DEBUG line.
  set_->flag_debug = true;
  // The fake echoes the password back in its /config reply, so the Recv line is tested too.
  actuator_.set_json_reply("/config", Json{{"password", "s3cret"}});
  Json request = {{"method", "SET"}, {"reqTarget", "/config"}, {"ssid", "lab"}, {"password", "s3cret"}};
  // This uses port 2334 rather than kCtrl; the fake answers there as well.
  ASSERT_TRUE(json_protocol_send_recv(ip(), 2334, request));
  EXPECT_EQ(actuator_.device().requests_on(2334).back(),
            R"({"method": "SET", "reqTarget": "/config", "ssid": "lab", "password": "s3cret", "reply_enable": true})");
  // Send lines print JSON with double quotes and Recv lines use single quotes. Both forms replace
  // the password with ***.
  EXPECT_EQ(log_.at("DEBUG"),
            (std::vector<std::string>{
                ip() + R"( Send JSON Obj: {"method": "SET", "reqTarget": "/config", "ssid": "lab", "password": "***", "reply_enable": true})",
                ip() + " Recv JSON Obj: {'status': 'OK', 'password': '***'}"}));

  // A silent reply forces the timeout warning, which prints the request.
  actuator_.device().script(2334, {{}});
  Json again = {{"method", "SET"}, {"reqTarget", "/config"}, {"password", "s3cret"}};
  EXPECT_FALSE(json_protocol_send_recv(ip(), 2334, again));
  // The secret is absent from every log entry, whatever its level.
  for (const auto& entry : log_.entries()) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos) << entry.message;
  EXPECT_EQ(log_.warnings().back(),
            ip() + " zq_mvk timeout{'method': 'SET', 'reqTarget': '/config', 'password': '***', 'reply_enable': True}");
}

// ---- group ------------------------------------------------------------------------------

class MvkJsonGroupTest : public ::testing::Test {
 protected:
  // Actuator k reports position k and velocity 10·k, so each entry can be matched to its sender.
  MvkJsonGroupTest() : set_(zq_mvk_test::make_set(zq_mvk_test::kExchangeTimeout)) {
    for (int k = 0; k < 3; ++k) {
      actuators_[k].set_measured(float(k), float(10 * k), 0.0f, 0.0f);
      ips_.push_back(actuators_[k].host());
      records_.push_back(zq_mvk_test::register_actuator(ips_.back(), set_));
    }
  }
  // One identical request per address, in the same order as ips_.
  std::vector<Json> requests(std::string target = "/measured") {
    return std::vector<Json>(ips_.size(), get(std::move(target)));
  }

  FakeSmartActuator actuators_[3];
  std::shared_ptr<MVKSocket> set_;
  std::vector<std::string> ips_;
  std::vector<std::shared_ptr<MVK>> records_;
  ThreadLog log_;
};

TEST_F(MvkJsonGroupTest, ShuffledRepliesAreFiledByAddress) {
  // With these delays the replies arrive in the order 2, 0, 1.
  actuators_[0].set_reply_delay(6ms);
  actuators_[1].set_reply_delay(8ms);
  actuators_[2].set_reply_delay(1ms);
  auto reqs = requests();
  // The result is one JSON object keyed by address.
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->size(), 3u);
  // Keys iterate in the order of ips_, not the order of arrival.
  auto key = response->begin();
  for (int k = 0; k < 3; ++k, ++key) {
    EXPECT_EQ(key.key(), ips_[k]);
    const Json& entry = (*response)[ips_[k]];
    EXPECT_EQ(entry["return"], 0);
    EXPECT_EQ(entry["position"], double(k));
    EXPECT_EQ(entry["velocity"], double(10 * k));
    EXPECT_FALSE(entry.contains("status"));
    ASSERT_TRUE(entry["data"].is_binary());
    EXPECT_EQ(std::vector<std::string>{"data"}[0], entry.begin().key());
  }
  EXPECT_TRUE(log_.warnings().empty());
  // Group requests are marked in place just as single sends are.
  EXPECT_EQ(json_dumps(reqs[0]), R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})");
}

TEST_F(MvkJsonGroupTest, SilentFailingAndDisabledActuators) {
  // Actuator 0 stays silent, actuator 1 answers ERROR and actuator 2 is disabled.
  actuators_[0].device().script(kCtrl, {{}});
  actuators_[1].set_status("ERROR");
  records_[2]->comm_enable = false;
  auto reqs = requests("/state");
  const auto begin = std::chrono::steady_clock::now();
  // The string given as comm_disable_response becomes the disabled actuator's entry.
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs, {.comm_disable_response = "off"});
  // Only the two enabled actuators take a turn, each waiting at most 0.2 s, so the call ends well
  // under 400 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 400ms);
  ASSERT_TRUE(response);
  // A silent actuator's entry has data null and return -1.
  EXPECT_EQ((*response)[ips_[0]], (Json{{"data", nullptr}, {"return", -1}}));
  EXPECT_EQ((*response)[ips_[1]]["return"], -1);
  EXPECT_EQ((*response)[ips_[2]], "off");
  // A disabled actuator's request is neither marked nor sent.
  EXPECT_FALSE(reqs[2].contains("reply_enable"));
  EXPECT_TRUE(actuators_[2].device().requests().empty());
  // The second turn ends without a reply; its warning names the actuator that stayed silent,
  // not the turn's own address, whose reply the first turn took.
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{
                                 ips_[0] + " zq_mvk timeout",
                                 ips_[1] + " receive status is not OK! \nresponse: {'status': 'ERROR'}"}));
}

// Mend: foreign, repeated and disabled senders use up no turn, never replace an entry and
// cannot stretch the call beyond one time-out per turn.
TEST_F(MvkJsonGroupTest, ForeignFloodDuringATurnNeitherFillsNorStretchesIt) {
  const std::string stranger = testing_support::free_loopback_host();
  records_[2]->comm_enable = false;
  // The first actuator answers twice, then a stranger and the disabled actuator flood the
  // socket; the second actuator stays silent.
  std::vector<DeviceAction> flood = {{.bytes = R"({"status": "OK", "n": 1})"},
                                     {.bytes = R"({"status": "OK", "n": 2})", .delay = 1ms}};
  // The stranger's junk datagrams are spaced 4 ms apart, 300 of them, so they run to about 1.2 s.
  for (int k = 1; k <= 300; ++k) {
    flood.push_back({.bytes = "junk", .delay = std::chrono::milliseconds(4 * k), .from_host = stranger});
  }
  actuators_[0].device().script(kCtrl, {flood});
  actuators_[1].device().script(kCtrl, {{}});
  // This thread sends from the disabled actuator's host once the first request has arrived. Its
  // stop token ends the loop when the jthread is destroyed at the end of the test.
  std::jthread disabled_sender([&](std::stop_token token) {
    ASSERT_TRUE(actuators_[0].device().wait_for_requests(1, 1000ms));
    for (int k = 0; k < 300 && !token.stop_requested(); ++k) {
      actuators_[2].device().send(kCtrl, *set_->json_socket.local_endpoint(), R"({"status": "OK"})");
      std::this_thread::sleep_for(4ms);
    }
  });
  auto reqs = requests();
  const auto begin = std::chrono::steady_clock::now();
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(response);
  // n of 1 shows that actuator 0's second reply did not replace its entry.
  EXPECT_EQ((*response)[ips_[0]]["n"], 1);
  EXPECT_EQ((*response)[ips_[1]]["return"], -1);
  // With no comm_disable_response given, the disabled actuator's entry is null.
  EXPECT_TRUE((*response)[ips_[2]].is_null());
  // Two turns of at most one time-out (0.2 s) each, however long the flood goes on (1.2 s).
  EXPECT_LT(took, 800ms);
  const auto warnings = log_.warnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), ips_[1] + " zq_mvk timeout");
}

// Replies that cannot be read fail their own entry only.
TEST_F(MvkJsonGroupTest, UnreadableRepliesFailTheirEntry) {
  // The three replies are not valid UTF-8, not an object, and longer than 512 bytes, in that
  // order.
  actuators_[0].device().script(kCtrl, {{{.bytes = testing_support::bytes_of({0xFF, '{', '}'})}}});
  actuators_[1].device().script(kCtrl, {{{.bytes = "[1, 2]"}}});
  actuators_[2].device().script(kCtrl, {{{.bytes = R"({"status": "OK", "pad": ")" + std::string(600, 'x') + "\"}"}}});
  auto reqs = requests();
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs);
  ASSERT_TRUE(response);
  for (const auto& ip : ips_) {
    EXPECT_EQ((*response)[ip]["return"], -1) << ip;
    EXPECT_TRUE((*response)[ip]["data"].is_binary()) << ip;
  }
  // Group except warnings carry neither an address nor the request.
  EXPECT_EQ(log_.warnings(), std::vector<std::string>(3, "zq_mvk except"));
}

// Mend: the group's debug and warning lines mask a password too.
TEST_F(MvkJsonGroupTest, PasswordIsMaskedInGroupLogLines) {
  // Debug lines are turned on so that both Send and Recv lines can be checked for masking.
  set_->flag_debug = true;
  actuators_[0].set_json_reply("/config", Json{{"password", "s3cret"}});
  // Actuator 1 answers ERROR with the password, so the status warning must mask it too.
  actuators_[1].set_status("ERROR");
  actuators_[1].set_json_reply("/config", Json{{"password", "s3cret"}});
  std::vector<std::string> two = {ips_[0], ips_[1]};
  std::vector<Json> reqs(2, Json{{"method", "SET"}, {"reqTarget", "/config"}, {"password", "s3cret"}});
  auto response = json_protocol_group_send_recv(two, 2334, reqs);
  ASSERT_TRUE(response);
  EXPECT_EQ((*response)[ips_[0]]["password"], "s3cret");  // the caller gets the reply whole
  EXPECT_NE(actuators_[0].device().requests_on(2334).at(0).find("s3cret"), std::string::npos);
  const auto entries = log_.entries();
  ASSERT_GE(entries.size(), 6u);
  for (const auto& entry : entries) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos) << entry.message;
  EXPECT_EQ(log_.warnings().back(),
            ips_[1] + " receive status is not OK! \nresponse: {'status': 'ERROR', 'password': '***'}");
  const auto debug = log_.at("DEBUG");
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      ips_[0] + R"( Send JSON Obj: {"method": "SET", "reqTarget": "/config", "password": "***", "reply_enable": true})"),
            debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), ips_[0] + " Recv JSON Obj: {'status': 'OK', 'password': '***'}"),
            debug.end());
}

TEST_F(MvkJsonGroupTest, NoReplyWantedUnknownAddressAndEmptyCall) {
  auto reqs = requests("/control_word");
  // With reply_enable false the group call returns empty, but every actuator still gets its
  // request marked false.
  EXPECT_EQ(json_protocol_group_send_recv(ips_, kCtrl, reqs, {.reply_enable = false}), std::nullopt);
  for (auto& actuator : actuators_) {
    ASSERT_TRUE(actuator.device().wait_for_requests(1, 500ms));
    EXPECT_EQ(actuator.device().requests_on(kCtrl)[0],
              R"({"method": "GET", "reqTarget": "/control_word", "reply_enable": false})");
    // The requests are cleared so the later check on actuator 0 sees only datagrams sent after
    // this point.
    actuator.device().clear_requests();
  }

  std::vector<std::string> with_unknown = {ips_[0], "127.0.0.252"};
  auto more = requests();
  // One unknown address fails the whole call, and nothing is sent to any actuator.
  EXPECT_EQ(json_protocol_group_send_recv(with_unknown, kCtrl, more), std::nullopt);
  auto fewer = std::vector<Json>(1, get("/x"));
  // A request count that differs from the address count fails the call and names both counts in
  // the warning.
  EXPECT_EQ(json_protocol_group_send_recv(ips_, kCtrl, fewer), std::nullopt);
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(actuators_[0].device().requests().empty());
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{"127.0.0.252 zq_mvk actuator not registered",
                                                       "zq_mvk group call has 1 requests for 3 actuators"}));

  std::vector<Json> none;
  // An empty call returns an empty object, not an empty optional.
  EXPECT_EQ(json_protocol_group_send_recv({}, kCtrl, none), Json::object());
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
