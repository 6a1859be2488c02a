/*
 * Tests CommProtocolHex, the framer beneath the manager. receive joins each chunk to the bytes
 * kept from earlier chunks, then decides what to release into explain_data and what to hold in
 * remain_data, which is capped at REMAIN_DATA_MAX_LENGTH. Bytes before a frame, garbage and broken
 * frames alike, are released along with it rather than dropped here. receive_data holds only the
 * latest chunk, explain_data accumulates across receives, and send_data collects outgoing bytes
 * separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comm/hex/hex_test_support.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_comm_protocol_hex_test {
namespace {

using hex_test::bytes;
using hex_test::concat;
using hex_test::LogRecorder;

const ByteArray kHeartBeat = bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7F");
const ByteArray kAppWrite =
    bytes("70 71 72 73 01 00 00 00 11 10 01 01 01 00 00 00 02 02 00 02 00 00 00 02 AB CD 93 7F");
// kHeartBeat with its last byte, the tail, changed, so it does not frame.
const ByteArray kBadTail = bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7E");

// Copies frame[from, to); to is clamped to the frame's size so the default reads to the end, while
// from must not exceed the size.
ByteArray part(const ByteArray& frame, std::size_t from, std::size_t to = SIZE_MAX) {
  return ByteArray(frame.begin() + static_cast<std::ptrdiff_t>(from),
                   frame.begin() + static_cast<std::ptrdiff_t>(std::min(to, frame.size())));
}

// One receive and the buffers it leaves (explain_data accumulates: nobody clears it here).
struct Step {
  ByteArray chunk;
  // The expected explain_data after this step, including everything earlier steps released.
  ByteArray explain;
  ByteArray remain;
};

struct ChunkCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(CommProtocolHex, ChunksBecomeWholeFramesInArrivalOrder) {
  const ByteArray garbage = bytes("00 11 22");
  // When a chunk ends in only two bytes of a following header, the whole frame before them is held
  // back as well, while six bytes of the next frame let it go. Garbage or a broken frame with no
  // good frame after it waits in remain_data, and an empty receive changes nothing.
  const std::vector<ChunkCase> cases = {
      {"one whole frame", {{kHeartBeat, kHeartBeat, {}}}},
      {"three whole frames in one chunk",
       {{concat({kHeartBeat, kAppWrite, kHeartBeat}), concat({kHeartBeat, kAppWrite, kHeartBeat}), {}}}},
      {"frame split after its header",
       {{part(kHeartBeat, 0, 10), {}, part(kHeartBeat, 0, 10)}, {part(kHeartBeat, 10), kHeartBeat, {}}}},
      {"frame split inside its header",
       {{part(kHeartBeat, 0, 2), {}, part(kHeartBeat, 0, 2)}, {part(kHeartBeat, 2), kHeartBeat, {}}}},
      {"last three bytes alone",
       {{part(kHeartBeat, 0, 23), {}, part(kHeartBeat, 0, 23)}, {part(kHeartBeat, 23), kHeartBeat, {}}}},
      {"rest of a split frame and a whole frame",
       {{part(kHeartBeat, 0, 10), {}, part(kHeartBeat, 0, 10)},
        {concat({part(kHeartBeat, 10), kAppWrite}), concat({kHeartBeat, kAppWrite}), {}}}},
      {"whole frame and the start of the next",
       {{concat({kHeartBeat, part(kAppWrite, 0, 6)}), kHeartBeat, part(kAppWrite, 0, 6)},
        {part(kAppWrite, 6), concat({kHeartBeat, kAppWrite}), {}}}},
      {"whole frame and two bytes of the next header",
       {{concat({kHeartBeat, part(kAppWrite, 0, 2)}), {}, concat({kHeartBeat, part(kAppWrite, 0, 2)})},
        {part(kAppWrite, 2), concat({kHeartBeat, kAppWrite}), {}}}},
      {"garbage before a frame", {{concat({garbage, kHeartBeat}), concat({garbage, kHeartBeat}), {}}}},
      {"garbage alone waits for the next frame",
       {{garbage, {}, garbage}, {kHeartBeat, concat({garbage, kHeartBeat}), {}}}},
      {"broken frame before a good one",
       {{concat({kBadTail, kHeartBeat}), concat({kBadTail, kHeartBeat}), {}}}},
      {"broken frame alone waits",
       {{kBadTail, {}, kBadTail}, {kAppWrite, concat({kBadTail, kAppWrite}), {}}}},
      {"empty receive leaves kept bytes",
       {{part(kHeartBeat, 0, 10), {}, part(kHeartBeat, 0, 10)}, {{}, {}, part(kHeartBeat, 0, 10)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh framer per case, because explain_data and remain_data carry over between receives.
    CommProtocolHex framer;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      framer.receive(c.steps[i].chunk);
      // receive_data is the latest chunk only, not the joined bytes.
      EXPECT_EQ(framer.receive_data(), c.steps[i].chunk);
      EXPECT_EQ(framer.explain_data(), c.steps[i].explain);
      EXPECT_EQ(framer.remain_data(), c.steps[i].remain);
    }
  }
}

TEST(CommProtocolHex, KeptBytesAreCappedAt1024) {
  CommProtocolHex framer;
  // 1023 filler bytes plus one more reach the cap of exactly 1024 and are still kept.
  const ByteArray filler(CommProtocolHex::REMAIN_DATA_MAX_LENGTH - 1, 0x55);
  framer.receive(filler);
  framer.receive(bytes("55"));
  EXPECT_EQ(framer.remain_data().size(), 1024u);
  EXPECT_TRUE(framer.explain_data().empty());

  // A byte that would push the kept data past 1024 releases all 1025 bytes to explain_data,
  // unframed, and empties remain_data.
  framer.receive(bytes("56"));
  EXPECT_TRUE(framer.remain_data().empty());
  EXPECT_EQ(framer.explain_data().size(), 1025u);
  EXPECT_EQ(framer.explain_data().back(), 0x56);

  // A frame announcing more than the cap can hold is handed on unfinished: the manager drops it.
  CommProtocolHex large;
  ByteArray start = part(kHeartBeat, 0, 9);
  start[5] = 0x00, start[6] = 0x00, start[7] = 0x08, start[8] = 0x00;  // 2048-byte data section
  large.receive(concat({start, ByteArray(1000, 0)}));
  // 9 header bytes plus 1000 zeros, 1009 in all, fit under the cap and wait.
  EXPECT_EQ(large.remain_data().size(), 1009u);
  large.receive(ByteArray(100, 0));
  // 100 more would make 1109, over the cap, so everything is released unfinished.
  EXPECT_TRUE(large.remain_data().empty());
  EXPECT_EQ(large.explain_data().size(), 1109u);
}

TEST(CommProtocolHex, ClientParseTypeOnlyKeepsTheChunk) {
  CommProtocolHex framer;
  // The parse type starts as "server".
  EXPECT_EQ(framer.parse_type(), "server");
  EXPECT_EQ(framer.set_parse_type("client"), FunctionResult::SUCCESS);
  framer.receive(kHeartBeat);
  EXPECT_EQ(framer.receive_data(), kHeartBeat);
  // In client mode nothing is framed or kept.
  EXPECT_TRUE(framer.explain_data().empty());
  EXPECT_TRUE(framer.remain_data().empty());
}

TEST(CommProtocolHex, UnknownParseTypesAreRefusedWithAnError) {
  CommProtocolHex framer;
  LogRecorder errors("ERROR");
  // Parse types match exactly, so "Server", differing only in case, is refused, as is the empty
  // string; each refusal logs one error and the type stays "server".
  for (std::string_view refused : {"Server", ""}) {
    EXPECT_EQ(framer.set_parse_type(refused), FunctionResult::FAIL);
    EXPECT_EQ(framer.parse_type(), "server");
  }
  EXPECT_EQ(errors.messages().size(), 2u);
}

TEST(CommProtocolHex, SendAppendsAndSetSendDataLogsTheBytes) {
  CommProtocolHex framer;
  framer.send(bytes("01 02"));
  framer.send(bytes("03"));
  EXPECT_EQ(framer.send_data(), bytes("01 02 03"));

  // The Logger is process-wide, so DEBUG is enabled only around this check and set back to WARNING
  // for the tests that follow.
  Logger::instance().set_level(LoggerLevel::DEBUG);
  {
    LogRecorder debug("DEBUG");
    framer.set_send_data(bytes("07 FF"));
    // set_send_data replaces rather than appends, and logs the bytes as decimal values: 07 FF
    // prints as 7, 255.
    EXPECT_EQ(debug.messages(), std::vector<std::string>{"CommProtocolHex set_send_data = [7, 255]"});
  }
  Logger::instance().set_level(LoggerLevel::WARNING);
  EXPECT_EQ(framer.send_data(), bytes("07 FF"));

  framer.clear_send_data();
  EXPECT_TRUE(framer.send_data().empty());
}

// instance returns the same object on every call.
TEST(CommProtocolHex, InstanceIsOnePerProcess) { EXPECT_EQ(&CommProtocolHex::instance(), &CommProtocolHex::instance()); }

}  // namespace
}  // namespace zq_comm_protocol_hex_test
}  // namespace tarvic_core
