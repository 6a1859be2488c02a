/*
 * Checks the actuator record model and the text helpers of the exchange layer. The first test
 * shows that MVKGroup keeps one record per key, so a second add_mvk under the same key replaces
 * the first, and that a new MVK starts with every flag false and every measurement zero. The
 * receive-parse fixture registers one record in the global group and feeds datagrams to
 * ReceiveThread::parse. Each test then checks which fields were written, which failure text came
 * back and what ThreadLog captured. The last two tests pin the exact strings produced by
 * utf8_error and by password masking in printed logs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using zq_mvk_test::ThreadLog;

// Packs a float as its four IEEE-754 bytes, most significant first; the datagrams below carry
// every value in this order.
Bytes be(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return {std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8), std::uint8_t(bits)};
}

// Joins the parts in order into one buffer; an empty list gives an empty buffer.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(MvkRecordTest, FreshRecordReadsZerosAndRegisteringAgainReplaces) {
  MVKGroup group;
  auto first = std::make_shared<MVK>("10.1.0.1");
  first->comm_enable = true;
  first->measured_position = 3.0;
  group.add_mvk("10.1.0.1", first);
  // Replaces the record holding comm_enable and position 3.0 with a fresh one under the same key,
  // so size stays 1 and find returns the new pointer.
  group.add_mvk("10.1.0.1", std::make_shared<MVK>("10.1.0.1"));
  ASSERT_EQ(group.size(), 1u);
  auto now = group.find("10.1.0.1");
  EXPECT_NE(now, first);
  EXPECT_FALSE(now->comm_enable);
  EXPECT_FALSE(now->flag_subscribe);
  EXPECT_FALSE(now->flag_loss_connection);
  EXPECT_EQ(now->measured_position, 0.0);
  EXPECT_EQ(now->measured_velocity, 0.0);
  EXPECT_EQ(now->measured_current, 0.0);
  EXPECT_EQ(now->measured_torque, 0.0);
  EXPECT_EQ(now->error_code, 0);
  EXPECT_EQ(now->status_word, 0);
  // A default-constructed MVK carries this server address.
  EXPECT_EQ(MVK().server_ip, "192.168.137.100");

  // A record filed under another address is found by the key; an unknown address is not.
  group.add_mvk("10.1.0.2", std::make_shared<MVK>("10.9.9.9"));
  // find looks records up by the key given to add_mvk, not by the record's own server_ip.
  EXPECT_EQ(group.find("10.1.0.2")->server_ip, "10.9.9.9");
  EXPECT_EQ(group.find("10.1.0.3"), nullptr);
  EXPECT_EQ(group.size(), 2u);
}

// Datagrams handed to the receive thread's parser, as they come from an actuator's ports.
class MvkReceiveParseTest : public ::testing::Test {
 protected:
  // Each test registers a new zeroed record under kIp in the process-wide group, replacing
  // whatever an earlier test left under that key.
  void SetUp() override {
    record_ = std::make_shared<MVK>(kIp);
    gl_mvk_group().add_mvk(kIp, record_);
  }
  static constexpr const char* kIp = "10.2.0.1";
  std::shared_ptr<MVK> record_;
  // Captures the log lines written while the test runs; the tests compare its entries.
  ThreadLog log_;
};

TEST_F(MvkReceiveParseTest, SubscriptionDatagramSetsTheFourValuesWhateverItsIndexBytes) {
  // The same datagram is parsed without and then with one trailing byte; both are accepted, so a
  // port-2336 datagram needs 20 bytes and anything after them is ignored.
  for (std::size_t extra : {0u, 1u}) {
    // Twenty bytes: each float follows a one-byte index whose value does not matter, in the order
    // position, velocity, current, torque.
    Bytes datagram = concat({{0x77}, be(1.5f), {0x00}, be(-2.25f), {0xFF}, be(3.0f), {0x12}, be(0.125f)});
    datagram.resize(datagram.size() + extra, 0xAB);
    // nullopt means the datagram was taken; a failure comes back as its text.
    EXPECT_EQ(ReceiveThread::parse(datagram, {kIp, 2336}), std::nullopt);
    EXPECT_EQ(record_->measured_position, 1.5);
    EXPECT_EQ(record_->measured_velocity, -2.25);
    EXPECT_EQ(record_->measured_current, 3.0);
    EXPECT_EQ(record_->measured_torque, 0.125);
  }
  // A stored datagram writes no log line.
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(MvkReceiveParseTest, FastRepliesStoreTheirLayout) {
  record_->measured_torque = 9.0;
  // On port 2335 the first byte picks the layout; 0x1A is followed by three floats for position,
  // velocity and current.
  ASSERT_EQ(ReceiveThread::parse(concat({{0x1A}, be(1.0f), be(2.0f), be(3.0f)}), {kIp, 2335}), std::nullopt);
  EXPECT_EQ(record_->measured_position, 1.0);
  EXPECT_EQ(record_->measured_velocity, 2.0);
  EXPECT_EQ(record_->measured_current, 3.0);
  EXPECT_EQ(record_->measured_torque, 9.0);  // GET_PVC leaves the torque

  // 0x1D carries four floats with torque last; the three bytes after its 17 are ignored.
  ASSERT_EQ(ReceiveThread::parse(concat({{0x1D}, be(4.0f), be(5.0f), be(6.0f), be(7.0f), {1, 2, 3}}), {kIp, 2335}),
            std::nullopt);
  EXPECT_EQ(record_->measured_torque, 7.0);

  // 0x1B carries one big-endian signed 32-bit error code, so FF FF FF FE reads as -2.
  ASSERT_EQ(ReceiveThread::parse(Bytes{0x1B, 0xFF, 0xFF, 0xFF, 0xFE}, {kIp, 2335}), std::nullopt);
  EXPECT_EQ(record_->error_code, -2);

  // The watchdog and setter words, and bytes that name no word, store nothing.
  for (std::uint8_t word : {0xFF, 0x01, 0x08, 0x1C}) {
    EXPECT_EQ(ReceiveThread::parse(concat({{word}, be(100.0f), be(100.0f), be(100.0f), be(100.0f)}), {kIp, 2335}),
              std::nullopt);
  }
  EXPECT_EQ(record_->measured_position, 4.0);
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(MvkReceiveParseTest, ShortAndUnregisteredDatagramsStoreNothingAndSayWhy) {
  struct Case {
    Bytes datagram;
    net::Endpoint from;
    std::string failure;
  };
  // Each failure names the bytes its layout needs after the first byte: 19 of 20 for a
  // subscription, 11 of 12 after 0x1A, 15 of 16 after 0x1D, 3 of 4 after 0x1B. An empty datagram
  // has no word to read, and a sender not in the group fails with its quoted address.
  const std::vector<Case> cases = {
      {Bytes(19, 0), {kIp, 2336}, "unpack requires a buffer of 20 bytes"},
      {Bytes{0x1A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {kIp, 2335}, "unpack requires a buffer of 12 bytes"},
      {Bytes{0x1D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {kIp, 2335}, "unpack requires a buffer of 16 bytes"},
      {Bytes{0x1B, 1, 2, 3}, {kIp, 2335}, "unpack requires a buffer of 4 bytes"},
      {Bytes{}, {kIp, 2335}, "index out of range"},
      {Bytes(20, 0x40), {"10.2.0.99", 2336}, "'10.2.0.99'"},
      {concat({{0x1A}, be(1.0f), be(1.0f), be(1.0f)}), {"10.2.0.99", 2335}, "'10.2.0.99'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReceiveThread::parse(c.datagram, c.from), c.failure);
  }
  // No case touched the registered record.
  EXPECT_EQ(record_->measured_position, 0.0);
  EXPECT_EQ(record_->error_code, 0);
}

// Datagrams on ports 2333 and 2334 are only logged at DEBUG, even from an unregistered sender, and
// any other port draws a WARNING; all three return nullopt and store nothing.
TEST_F(MvkReceiveParseTest, OtherPortsAreLoggedNotStored) {
  EXPECT_EQ(ReceiveThread::parse(Bytes{'{', '}', '\''}, {"10.2.0.98", 2333}), std::nullopt);
  EXPECT_EQ(ReceiveThread::parse(Bytes{0x00, 'a'}, {kIp, 2334}), std::nullopt);
  EXPECT_EQ(ReceiveThread::parse(Bytes{0x1A, 0x41}, {kIp, 5000}), std::nullopt);
  // Payloads print as Python byte literals: double quotes when a single quote is inside, printable
  // bytes as themselves, others as \xNN.
  EXPECT_EQ(log_.entries(), (std::vector<ThreadLog::Entry>{
                                {"DEBUG", "recv from 10.2.0.98 2333 b\"{}'\""},
                                {"DEBUG", "recv from 10.2.0.1 2334 b'\\x00a'"},
                                {"WARNING", "Unknown message: 10.2.0.1 5000 b'\\x1aA'"},
                            }));
  EXPECT_EQ(record_->measured_position, 0.0);
}

// utf8_error gives nullopt for valid text, four-byte sequences included. Otherwise it names the
// first bad byte, its zero-based position and the reason: a byte that cannot start a sequence (FF,
// C0), a lead whose next byte does not fit (E2 then 28, ED then A0), or a sequence cut off at the
// end.
TEST(MvkExchangeTextTest, Utf8ErrorsNameTheByteAndItsPosition) {
  struct Case {
    Bytes bytes;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {Bytes{'o', 'k', 0xC3, 0xA9}, std::nullopt},
      {Bytes{0xF0, 0x9F, 0x98, 0x80}, std::nullopt},
      {Bytes{'a', 0xFF}, "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"},
      {Bytes{0xC0, 0x80}, "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
      {Bytes{0xE2, 0x28, 0xA1}, "'utf-8' codec can't decode byte 0xe2 in position 0: invalid continuation byte"},
      {Bytes{0xED, 0xA0, 0x80}, "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
      {Bytes{'x', 0xE2, 0x82}, "'utf-8' codec can't decode byte 0xe2 in position 1: unexpected end of data"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_error(c.bytes), c.error);
}

TEST(MvkExchangeTextTest, PasswordsAreMaskedInEveryPrintedForm) {
  const Json request = Json::parse(R"({"method": "SET", "reqTarget": "/config", "ssid": "lab", "password": "s3cret",
                                       "nested": {"password": "x"}})");
  // masked_for_log works on a copy and sets every password value, nested ones too, to '***';
  // py_repr prints it with single-quoted Python-style keys and values.
  EXPECT_EQ(py_repr(masked_for_log(request)),
            "{'method': 'SET', 'reqTarget': '/config', 'ssid': 'lab', 'password': '***', 'nested': {'password': '***'}}");
  EXPECT_EQ(request["password"], "s3cret");  // the caller's request keeps its value

  const std::string payload = R"({"status": "OK", "password": "s3cret"})";
  const Bytes bytes(payload.begin(), payload.end());
  // A payload that parses as JSON is masked by key and then printed as a byte literal.
  EXPECT_EQ(printed_payload(bytes), "b'{\"status\": \"OK\", \"password\": \"***\"}'");
  // A datagram that is no JSON shows no value at all, the pass phrase's least.
  const std::string junk = R"({"ssid": "lab", "password": "s3cret)";
  // Text that does not parse keeps its keys and punctuation, while every value, including the
  // unclosed last one, becomes ***.
  EXPECT_EQ(printed_payload(Bytes(junk.begin(), junk.end())), "b'{\"ssid\": \"***\", \"password\": \"***\"'");
  // Short text with no key-value shape is printed unchanged.
  EXPECT_EQ(printed_payload(Bytes{'a', 'b'}), "b'ab'");
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
