/*
 * Drives CommHexSession, built on a CommProtocolHex framer and a CommManagerV3 that works on a
 * CorvelInterface, with raw byte chunks and compares the reply bytes that each receive call
 * returns. A reply comes back only once a frame is complete, and several frames in one chunk get
 * their replies concatenated in order. The tests also cover a reconnect in the middle of a frame,
 * a chunk longer than the receive length, and randomly cut streams of mixed frames.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "comm/hex/hex_test_support.hpp"
#include "support/hex_request.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_hex_session.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_result.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

using hex_test::bytes;
using hex_test::concat;
using Frame = CommManagerV3Frame;

// The heart beat request image of the frame test, 26 bytes long; its reply differs only in the
// operation result byte and the checksum byte, so each reply is as long as its request.
const ByteArray kHeartBeat = bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7F");
const ByteArray kHeartBeatReply =
    bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 01 00 00 00 00 00 06 7F");

// Members are constructed in declaration order, so corvel_, framer_ and manager_ already exist
// when manager_ and session_ are built from them.
class CommHexSessionTest : public testing::Test {
 protected:
  CorvelInterface corvel_;
  CommProtocolHex framer_;
  CommManagerV3 manager_{corvel_};
  CommHexSession session_{framer_, manager_};
};

// Twelve of the 26 bytes complete no frame, so there is no reply yet; the other 14 bytes complete
// it. Afterwards neither the framer nor the manager holds leftover bytes.
TEST_F(CommHexSessionTest, ChunksInRepliesOut) {
  EXPECT_TRUE(session_.receive(ByteArray(kHeartBeat.begin(), kHeartBeat.begin() + 12)).empty());
  EXPECT_EQ(session_.receive(ByteArray(kHeartBeat.begin() + 12, kHeartBeat.end())), kHeartBeatReply);
  EXPECT_EQ(session_.receive(concat({kHeartBeat, kHeartBeat})), concat({kHeartBeatReply, kHeartBeatReply}));
  EXPECT_TRUE(framer_.explain_data().empty());
  EXPECT_TRUE(framer_.send_data().empty());
  EXPECT_TRUE(manager_.send_data().empty());
}

TEST_F(CommHexSessionTest, NewConnectionStartsWithoutThePreviousClientsBytes) {
  // The first client leaves half a frame and goes.
  session_.start_connection();
  EXPECT_TRUE(session_.receive(ByteArray(kHeartBeat.begin(), kHeartBeat.begin() + 20)).empty());
  ASSERT_FALSE(framer_.remain_data().empty());
  manager_.send(bytes("EE"));  // and a reply that was never sent

  // start_connection must drop both the 20 buffered bytes and the unsent manager reply. Otherwise
  // the next reply would carry the EE byte, or would come from a frame glued together from two
  // clients.
  session_.start_connection();
  EXPECT_TRUE(framer_.remain_data().empty());
  // The next client's frame completes nothing of the first one and gets its own reply only.
  EXPECT_EQ(session_.receive(kHeartBeat), kHeartBeatReply);
}

TEST_F(CommHexSessionTest, LongChunkIsTakenInReceiveSizedParts) {
  // Whole heart beats are appended until the chunk is longer than three receive lengths. Each
  // 26-byte request gets a 26-byte reply, so equal sizes mean every frame was answered.
  ByteArray stream;
  while (stream.size() <= 3 * CommProtocolHex::RECEIVE_DATA_MAX_LENGTH) stream = concat({stream, kHeartBeat});
  const ByteArray replies = session_.receive(stream);
  EXPECT_EQ(replies.size(), stream.size());
}

// A hardware frame carrying `size` parameter bytes: its reply is the frame itself.
ByteArray hardware_frame(std::mt19937& random, std::size_t size) {
  // The operation mode and the read_write byte (0 to 4) are random. Because the expected reply is
  // the request itself, the parameter bytes can be anything.
  const std::uint32_t operation_mode = random();
  const auto read_write = static_cast<std::uint8_t>(random() % 5);
  ByteArray parameters(size);
  for (auto& byte : parameters) byte = static_cast<std::uint8_t>(random());
  return testing_support::hex_request_bytes({.function_type = CommFunctionType::HARDWARE,
                                             .operation_mode = operation_mode,
                                             .read_write = read_write,
                                             .parameter_type = 1,
                                             .parameter_size = static_cast<std::uint32_t>(size),
                                             .parameters = std::move(parameters)});
}

TEST_F(CommHexSessionTest, StreamCutAtRandomPointsHasEveryFrameAnsweredOnceInOrder) {
  // A fixed seed keeps all 200 rounds repeatable, and start_connection begins each round as a new
  // client.
  std::mt19937 random(20261216);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    session_.start_connection();
    ByteArray stream;
    ByteArray expected;
    // One to twelve frames. About a third are heart beats; the rest are hardware frames with 0 to
    // 299 parameter bytes.
    const int frames = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < frames; ++i) {
      if (random() % 3 == 0) {
        stream = concat({stream, kHeartBeat});
        expected = concat({expected, kHeartBeatReply});
      } else {
        const ByteArray frame = hardware_frame(random, random() % 300);
        stream = concat({stream, frame});
        expected = concat({expected, frame});
      }
    }
    ByteArray replies;
    for (std::size_t at = 0; at < stream.size();) {
      // Chunks are 1 to 80 bytes long and the last one is cut to what remains, so frame boundaries
      // fall anywhere inside a chunk.
      const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 80);
      replies = concat({replies, session_.receive(ByteView(stream).subspan(at, size))});
      at += size;
    }
    // ASSERT stops at the first wrong round. An empty remainder shows that no partial frame is
    // left in the framer.
    ASSERT_EQ(replies, expected);
    EXPECT_TRUE(framer_.remain_data().empty());
  }
}

}  // namespace
}  // namespace tarvic_core
