/*
 * Checks the JSON exchange with a smart encoder against a scripted UDP device on its own loopback
 * address, through json_protocol_send_recv for one encoder and json_protocol_group_send_recv for
 * several. Each fixture builds fresh devices and a socket set with the 0.1 s exchange timeout,
 * then registers a record and the set for each address in the process-wide registries, which the
 * send functions look up by address. A test scripts the device's replies per port, makes the call,
 * and then checks the returned JSON, the exact text the device received and the lines ThreadLog
 * caught. Several tests time the call, so their bounds rest on that 0.1 s timeout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"
#include "zq_mvj_test_support.hpp"

namespace tarvic_core::zq_mvj {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using zq_mvj_test::kComm;
using zq_mvj_test::kCtrl;
using zq_mvj_test::ThreadLog;

// Members go in as method, then reqTarget; the tests compare serialized text, so this order and
// the reply_enable member appended last decide every expected string.
Json get(std::string target) { return Json{{"method", "GET"}, {"reqTarget", std::move(target)}}; }

class MvjJsonTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so encoder_ exists before the body registers its host
  // with set_.
  MvjJsonTest() : encoder_(zq_mvj_test::make_encoder()), set_(zq_mvj_test::make_set()) {
    record_ = zq_mvj_test::register_encoder(ip(), set_);
  }
  const std::string& ip() const { return encoder_->host(); }
  // Gives the latest text the device received on that port, or an empty string when it received
  // none, so a comparison fails cleanly instead of reading past an empty list.
  std::string last_on(int port) {
    auto texts = encoder_->requests_on(port);
    return texts.empty() ? std::string() : texts.back();
  }

  std::unique_ptr<testing_support::ScriptedUdpDevice> encoder_;
  std::shared_ptr<MVJSocket> set_;
  std::shared_ptr<MVJ> record_;
  ThreadLog log_;
};

TEST_F(MvjJsonTest, ReplyWithStatusOkIsReturnedWholeAndTheRequestIsMarked) {
  // One scripted exchange on the control port, made of a single reply datagram.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "angle": 12.5, "radian": 0.218})"}}});
  Json request = get("/measured");
  auto reply = json_protocol_send_recv(ip(), kCtrl, request);
  ASSERT_TRUE(reply);
  EXPECT_EQ(json_dumps(*reply), R"({"status": "OK", "angle": 12.5, "radian": 0.218})");
  const std::string sent = last_on(kCtrl);
  // Counting the characters, 1 for the brace, 8+2+5 for the method member, 2+11+2+11 for
  // reqTarget, 2+14+2+4 for reply_enable and 1 for the closing brace, gives the 65 bytes checked
  // next.
  EXPECT_EQ(sent, R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})");
  EXPECT_EQ(sent.size(), 65u);
  // The caller's Json is marked in place: after the call it serializes to exactly what went on the
  // wire.
  EXPECT_EQ(json_dumps(request), sent);
  EXPECT_TRUE(log_.warnings().empty());

  // An existing member keeps its place and takes the new value; nothing is awaited.
  Json marked = {{"method", "SET"}, {"reply_enable", true}, {"reqTarget", "/x"}};
  // An empty optional here only means no reply was taken, because none is awaited; it does not say
  // the send failed.
  EXPECT_FALSE(json_protocol_send_recv(ip(), kCtrl, marked, {.reply_enable = false}));
  EXPECT_EQ(json_dumps(marked), R"({"method": "SET", "reply_enable": false, "reqTarget": "/x"})");
}

TEST_F(MvjJsonTest, CommunicationOffSendsNothingAndGivesTheCallersValue) {
  // The send looks up this record by address and checks comm_enable before anything else.
  record_->comm_enable = false;
  Json request = get("/");
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request), std::nullopt);
  // When the caller supplies comm_disable_response, that value comes back unchanged in place of a
  // reply.
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request, {.comm_disable_response = Json("off")}), Json("off"));
  // The request is not marked, so the comm_enable check comes before reply_enable is written.
  EXPECT_FALSE(request.contains("reply_enable"));
  // Gives any datagram that did go out time to reach the device before requests() is read.
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(encoder_->requests().empty());
  EXPECT_TRUE(log_.entries().empty());
}

// Mend: an address without a record, or without a socket set, is a logged failure, not an
// error that leaves the module.
TEST_F(MvjJsonTest, UnregisteredAddressesAreLoggedNotThrown) {
  Json request = get("/");
  // This address has neither a record nor a socket set.
  EXPECT_EQ(json_protocol_send_recv("127.0.0.250", kCtrl, request), std::nullopt);
  gl_mvj_group().add_mvj("127.0.0.251", std::make_shared<MVJ>("127.0.0.251"));
  gl_mvj_group().find("127.0.0.251")->comm_enable = true;
  // This address has a record with communication on but no socket set; the warning then carries
  // only the quoted address.
  EXPECT_EQ(json_protocol_send_recv("127.0.0.251", kCtrl, request), std::nullopt);
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{"127.0.0.250 zq_mvj except encoder not registered",
                                                       "127.0.0.251 zq_mvj except '127.0.0.251'"}));
}

// Each reply the encoder may give and the one warning it leads to.
TEST_F(MvjJsonTest, FailedRepliesGiveNoValueAndOneExactWarning) {
  // The request as warnings print it, with single quotes and a capitalized True, unlike the JSON
  // text sent on the wire.
  const std::string request_text = "{'method': 'GET', 'reqTarget': '/', 'reply_enable': True}";
  struct Case {
    std::vector<DeviceAction> reply;
    std::string warning;
  };
  // No reply gives the timeout warning; a missing status, a lowercase "ok" or a non-string status
  // all count as not OK; non-object JSON, empty or cut-off text, an undecodable first byte and a
  // reply padded with 600 characters past 512 bytes each give their own exception text followed by
  // the request.
  const std::vector<Case> cases = {
      {{}, ip() + " zq_mvj timeout" + request_text},
      {{{.bytes = R"({"status": "ERROR"})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = R"({"angle": 1.0})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = R"({"status": "ok"})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = R"({"status": true})"}}, ip() + " : function return status is not OK!"},
      {{{.bytes = "[1, 2]"}}, ip() + " zq_mvj exceptreply is not a JSON object" + request_text},
      {{{.bytes = ""}}, ip() + " zq_mvj exceptreply is not JSON text" + request_text},
      {{{.bytes = "{\"status\": "}}, ip() + " zq_mvj exceptreply is not JSON text" + request_text},
      {{{.bytes = testing_support::bytes_of({0xFF, '{', '}'})}},
       ip() + " zq_mvj except'utf-8' codec can't decode byte 0xff in position 0: invalid start byte" + request_text},
      {{{.bytes = R"({"status": "OK", "pad": ")" + std::string(600, 'x') + "\"}"}},
       ip() + " zq_mvj exceptreply longer than 512 bytes" + request_text},
  };
  for (const auto& c : cases) {
    // Cleared per case, so each case must raise exactly its one warning and nothing carried over.
    log_.clear();
    // Replaces the control port's script; an empty action list leaves the device silent for that
    // request.
    encoder_->script(kCtrl, {c.reply});
    Json request = get("/");
    EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, request), std::nullopt) << c.warning;
    EXPECT_EQ(log_.warnings(), std::vector<std::string>{c.warning});
  }
}

// Mend: a foreign datagram and a junk datagram from elsewhere before the reply are dropped
// and the wait goes on; the encoder's own reply, from any of its ports, answers.
TEST_F(MvjJsonTest, ForeignDatagramsBeforeTheReplyAreNotTaken) {
  // A second loopback host, so its datagrams come from an address that differs from the encoder's.
  const std::string stranger = testing_support::free_loopback_host();
  // Both foreign datagrams arrive at once; the encoder's reply follows 3 ms later from port 2335
  // rather than the port the request went to, and is still taken.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "who": "stranger"})", .from_host = stranger},
                            {.bytes = testing_support::bytes_of({0xFF, 0x00}), .from_host = stranger},
                            {.bytes = R"({"status": "OK", "who": "encoder"})", .delay = 3ms, .from_port = 2335}}});
  Json request = get("/");
  auto reply = json_protocol_send_recv(ip(), kCtrl, request);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["who"], "encoder");
  // One warning per dropped datagram; the first shows the sender's host, port 2333 and the raw
  // bytes.
  ASSERT_EQ(log_.warnings().size(), 2u);
  EXPECT_EQ(log_.warnings()[0],
            "zq_mvj receive wrong ip address ('" + stranger + "', 2333, b'{\"status\": \"OK\", \"who\": \"stranger\"}')");
}

// Mend: a reply that missed its request's time-out is dropped before the next request, so it
// answers neither that request nor a later one.
TEST_F(MvjJsonTest, LateReplyNeverAnswersALaterRequest) {
  // A 160 ms delay is past the 0.1 s timeout, so the first call gets no reply.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "n": 1})", .delay = 160ms}}});
  Json first = get("/");
  EXPECT_EQ(json_protocol_send_recv(ip(), kCtrl, first), std::nullopt);
  std::this_thread::sleep_for(200ms);  // the late reply is queued now
  // The second reply comes after 2 ms; getting n equal to 2 shows the queued n equal to 1 was
  // thrown away before the second request went out.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "n": 2})", .delay = 2ms}}});
  Json second = get("/");
  auto reply = json_protocol_send_recv(ip(), kCtrl, second);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["n"], 2);
}

TEST_F(MvjJsonTest, ClearingTheBufferDropsStaleDatagramsFirst) {
  // Three unrequested datagrams sent to the set's JSON socket before any request exists.
  for (int n = 0; n < 3; ++n) encoder_->send(kCtrl, *set_->json_socket.local_endpoint(), R"({"status": "OK", "stale": 1})");
  std::this_thread::sleep_for(5ms);
  // A responder answers every request, unlike a script, which is used up.
  encoder_->respond(kCtrl, [](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = R"({"status": "OK"})"}}; });
  Json request = get("/");
  const auto begin = std::chrono::steady_clock::now();
  // With clear_recv_buffer the queued datagrams are read off and dropped before sending.
  auto reply = json_protocol_send_recv(ip(), kCtrl, request, {.clear_recv_buffer = true});
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->contains("stale"));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 100ms);  // the drain ends with one quiet time-out
}

// Mend: no pass phrase reaches the log, in requests or replies, debug or warning lines; the
// datagram still carries it.
TEST_F(MvjJsonTest, PasswordIsLeftOutOfEveryLogLine) {
  // flag_debug makes the exchange log a Send line and a Recv line.
  set_->flag_debug = true;
  // Two scripted exchanges on the comm port: a reply for the first request, then silence for the
  // second.
  encoder_->script(kComm, {{{.bytes = R"({"status": "OK", "SSID": "lab", "password": "s3cret"})"}}, {}});
  Json request = {{"method", "SET"}, {"reqTarget", "/config"}, {"SSID", "lab"}, {"password", "s3cret"}};
  ASSERT_TRUE(json_protocol_send_recv(ip(), kComm, request));
  EXPECT_EQ(last_on(kComm),
            R"({"method": "SET", "reqTarget": "/config", "SSID": "lab", "password": "s3cret", "reply_enable": true})");
  // The password member is removed from both debug lines, while SSID and the other members stay;
  // the Recv line uses the single-quote style and the Send line JSON text.
  EXPECT_EQ(log_.at("DEBUG"),
            (std::vector<std::string>{
                ip() + R"( Send JSON Obj: {"method": "SET", "reqTarget": "/config", "SSID": "lab", "reply_enable": true})",
                ip() + " Recv JSON Obj: {'status': 'OK', 'SSID': 'lab'}"}));

  Json again = {{"method", "SET"}, {"reqTarget", "/config"}, {"password", "s3cret"}};
  EXPECT_FALSE(json_protocol_send_recv(ip(), kComm, again));
  // The timeout warning also prints the request without its password member.
  EXPECT_EQ(log_.warnings().back(), ip() + " zq_mvj timeout{'method': 'SET', 'reqTarget': '/config', 'reply_enable': True}");
  // Checks every caught entry at every level, not only the lines above.
  for (const auto& entry : log_.entries()) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos) << entry.message;
}

// ---- group ------------------------------------------------------------------------------

class MvjJsonGroupTest : public ::testing::Test {
 protected:
  // Three devices on their own addresses, all registered with one shared socket set.
  MvjJsonGroupTest() : set_(zq_mvj_test::make_set()) {
    for (int k = 0; k < 3; ++k) {
      encoders_.push_back(zq_mvj_test::make_encoder());
      ips_.push_back(encoders_.back()->host());
      records_.push_back(zq_mvj_test::register_encoder(ips_.back(), set_));
    }
  }
  // Every request on the control port gets the same body after the given delay.
  void answer(int k, std::chrono::milliseconds delay, std::string body) {
    encoders_[k]->respond(kCtrl, [delay, body](const DeviceRequest&) {
      return std::vector<DeviceAction>{{.bytes = body, .delay = delay}};
    });
  }
  // One identical request per address; the group call needs exactly as many requests as addresses.
  std::vector<Json> requests() { return std::vector<Json>(ips_.size(), get("/measured")); }

  std::vector<std::unique_ptr<testing_support::ScriptedUdpDevice>> encoders_;
  std::shared_ptr<MVJSocket> set_;
  std::vector<std::string> ips_;
  std::vector<std::shared_ptr<MVJ>> records_;
  ThreadLog log_;
};

TEST_F(MvjJsonGroupTest, RepliesInReverseOrderAreFiledByAddress) {
  // Delays of 12, 6 and 0 ms make the replies arrive in the reverse of the send order, yet the
  // keys still follow ips_.
  answer(0, 12ms, R"({"status": "OK", "angle": 0, "return": 7})");
  answer(1, 6ms, R"({"status": "OK", "angle": 10})");
  answer(2, 0ms, R"({"status": "BUSY"})");
  auto reqs = requests();
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->size(), 3u);
  auto it = response->begin();
  for (const auto& ip : ips_) EXPECT_EQ((it++).key(), ip);
  EXPECT_EQ((*response)[ips_[0]]["return"], 7);  // a reply member replaces the entry's own
  // An OK reply without its own return member gets SUCCESS.
  EXPECT_EQ((*response)[ips_[1]]["return"], static_cast<int>(FunctionResult::SUCCESS));
  EXPECT_EQ((*response)[ips_[1]]["angle"], 10);
  // A status other than OK gives FAIL, drops the reply's status member and leaves a binary data
  // member.
  EXPECT_EQ((*response)[ips_[2]]["return"], static_cast<int>(FunctionResult::FAIL));
  EXPECT_FALSE((*response)[ips_[2]].contains("status"));
  EXPECT_TRUE((*response)[ips_[2]]["data"].is_binary());
  // The caller's requests are marked in place, as in the single call.
  EXPECT_EQ(reqs[0]["reply_enable"], true);
  EXPECT_EQ(log_.warnings(), std::vector<std::string>{ips_[2] + " receive status is not OK!"});
}

TEST_F(MvjJsonGroupTest, DisabledAddressesComeLastWithTheCallersEntry) {
  records_[1]->comm_enable = false;
  for (int k = 0; k < 3; ++k) answer(k, 0ms, R"({"status": "OK"})");
  auto reqs = requests();
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs, {.comm_disable_response = "off"});
  ASSERT_TRUE(response);
  std::vector<std::string> keys;
  for (auto it = response->begin(); it != response->end(); ++it) keys.push_back(it.key());
  // Enabled addresses keep their input order and the disabled ones follow them.
  EXPECT_EQ(keys, (std::vector<std::string>{ips_[0], ips_[2], ips_[1]}));
  EXPECT_EQ((*response)[ips_[1]], "off");
  EXPECT_TRUE(encoders_[1]->requests().empty());

  // Without reply_enable every request goes out marked false and nothing comes back.
  auto quiet = requests();
  // With no reply awaited the group call gives an empty optional.
  EXPECT_EQ(json_protocol_group_send_recv(ips_, kCtrl, quiet, {.reply_enable = false}), std::nullopt);
  EXPECT_EQ(quiet[0]["reply_enable"], false);
}

// Mend: a flood of foreign datagrams neither answers nor stretches a wait: each awaited
// address keeps one deadline from the start of its wait.
TEST_F(MvjJsonGroupTest, ForeignFloodDoesNotStretchTheWait) {
  const std::string stranger = testing_support::free_loopback_host();
  answer(0, 0ms, R"({"status": "OK"})");
  encoders_[1]->respond(kCtrl, [stranger](const DeviceRequest&) {
    std::vector<DeviceAction> flood;
    // Thirty foreign datagrams, 10 ms apart from 0 to 290 ms, all from the stranger host.
    for (int n = 0; n < 30; ++n) flood.push_back({.bytes = R"({"status": "OK"})", .delay = std::chrono::milliseconds(n * 10), .from_host = stranger});
    return flood;
  });
  answer(2, 0ms, R"({"status": "OK"})");
  auto reqs = requests();
  const auto begin = std::chrono::steady_clock::now();
  auto response = json_protocol_group_send_recv(ips_, kCtrl, reqs);
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(response);
  EXPECT_LT(took, 280ms);  // a fresh time-out per foreign datagram would take 300 ms and more
  EXPECT_EQ((*response)[ips_[0]]["return"], 0);
  EXPECT_EQ((*response)[ips_[2]]["return"], 0);
  // The silent encoder's entry gets -1 and a null data member, unlike the FAIL entry for a non-OK
  // status.
  EXPECT_EQ((*response)[ips_[1]]["return"], -1);
  EXPECT_TRUE((*response)[ips_[1]]["data"].is_null());
  // The third reply ended the second wait, so the one time-out falls on the third wait; its
  // warning names the encoder that stayed silent.
  const auto warnings = log_.warnings();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), ips_[1] + " zq_mvj timeout"), 1);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), ips_[2] + " zq_mvj timeout"), 0);
}

TEST_F(MvjJsonGroupTest, BadCallsFailBeforeAnythingIsSent) {
  auto reqs = requests();
  // One address in the list has no record, so the call fails before sending.
  std::vector<std::string> with_unknown = {ips_[0], "127.0.0.252"};
  EXPECT_EQ(json_protocol_group_send_recv(with_unknown, kCtrl, reqs), std::nullopt);
  std::vector<Json> short_list(1, get("/"));
  // Three addresses but one request, a length mismatch.
  EXPECT_EQ(json_protocol_group_send_recv(ips_, kCtrl, short_list), std::nullopt);
  std::this_thread::sleep_for(10ms);
  for (const auto& encoder : encoders_) EXPECT_TRUE(encoder->requests().empty());
  // One warning for each of the two bad calls.
  EXPECT_EQ(log_.warnings().size(), 2u);
}

}  // namespace
}  // namespace tarvic_core::zq_mvj
