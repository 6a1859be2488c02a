/*
 * Drives CommManagerV3 end to end. receive takes raw bytes, finds checksummed frames and hands
 * each to the decoder for its function type, then appends every reply to send_data, which grows
 * until clear_send_data. After a receive, receive_frame and send_frame hold the last frame decoded
 * and the last reply built, and the receive indexes tell where the last frame ended. Each fixture
 * has its own manager and CorvelInterface, so the heart-beat flag is observed there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comm/hex/hex_test_support.hpp"
#include "support/hex_request.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_comm_manager_v3_test {
namespace {

using hex_test::bytes;
using hex_test::concat;
using Frame = CommManagerV3Frame;

// A 26-byte heart beat; its reply differs from it in two bytes, 18 and 24, the latter being the
// checksum that the bad_checksum case alters.
const ByteArray kHeartBeat = bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7F");
const ByteArray kHeartBeatReply =
    bytes("70 71 72 73 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 01 00 00 00 00 00 06 7F");

// A checksummed frame of the given function type and operation mode without parameters.
ByteArray request(std::uint32_t function_type, std::uint32_t operation_mode, std::uint32_t parameter_size = 0) {
  // Only parameter_size is set and no parameter bytes follow, so a nonzero size claims bytes the
  // frame does not carry.
  return testing_support::hex_request_bytes(
      {.function_type = function_type, .operation_mode = operation_mode, .parameter_size = parameter_size});
}

class CommManagerV3Test : public testing::Test {
 protected:
  FlagState heart_beat() const { return corvel_.corvel_comm.get_flag(CorvelComm::flag_heart_beat); }

  CorvelInterface corvel_;
  CommManagerV3 manager_{corvel_};
};

TEST_F(CommManagerV3Test, HeartBeatIsAnsweredWithAChecksummedReply) {
  manager_.receive(kHeartBeat);
  EXPECT_EQ(manager_.send_data(), kHeartBeatReply);
  EXPECT_EQ(heart_beat(), FlagState::SET);
  // The frame occupies input bytes 0 to 25, so stop and offset are 25; start is -1 with no
  // unfinished frame pending, and receive_data is emptied once its bytes are processed.
  EXPECT_EQ(manager_.stop_index_of_receive_data(), 25);
  EXPECT_EQ(manager_.offset_index_of_receive_data(), 25);
  EXPECT_EQ(manager_.start_index_of_receive_data(), -1);
  EXPECT_TRUE(manager_.receive_data().empty());
  EXPECT_EQ(manager_.receive_frame().data, kHeartBeat);
  EXPECT_EQ(manager_.send_frame().data, kHeartBeatReply);
}

TEST_F(CommManagerV3Test, OnlyValidFramesAreAnsweredInOrder) {
  ByteArray bad_checksum = kHeartBeat;
  // Byte 24 holds the checksum and byte 25 the tail, so each of these breaks exactly one check.
  bad_checksum[24] = 0x06;
  ByteArray bad_tail = kHeartBeat;
  bad_tail[25] = 0x7E;
  const ByteArray no_tail(kHeartBeat.begin(), kHeartBeat.end() - 1);
  const ByteArray error_code = request(CommFunctionType::COMMUNICATION, CommManagerV3Communication::ERROR_CODE);
  ByteArray huge_length = kHeartBeat;
  // Bytes 5 to 8 hold the data-section length; all 0xFF claims 2^32 - 1 bytes, which must be
  // dropped without stalling the frame after it.
  huge_length[5] = huge_length[6] = huge_length[7] = huge_length[8] = 0xFF;

  struct Case {
    const char* name;
    ByteArray input;
    std::size_t replies;  // heart-beat replies expected, back to back
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"stray bytes before a frame", concat({bytes("00 11 22"), kHeartBeat}), 1},
      {"two frames back to back", concat({kHeartBeat, kHeartBeat}), 2},
      {"wrong checksum", bad_checksum, 0},
      {"wrong tail", bad_tail, 0},
      {"tail missing", no_tail, 0},
      {"truncated frame before a whole one", concat({no_tail, kHeartBeat}), 1},
      {"broken frames between whole ones", concat({kHeartBeat, bad_checksum, bad_tail, kHeartBeat}), 2},
      {"length of 2^32 - 1", huge_length, 0},
      {"length of 2^32 - 1 before a whole frame", concat({huge_length, kHeartBeat}), 1},
      {"sequence ending in a header and a version", concat({kHeartBeat, bytes("70 71 72 73 01 00")}), 1},
      {"header bytes alone", bytes("70 71 72 73"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager is shared across cases, so clearing first leaves send_data holding only this
    // input's replies.
    manager_.clear_send_data();
    manager_.receive(c.input);
    ByteArray expected;
    // Replies are expected back to back with no separator, one per valid frame, in input order.
    for (std::size_t i = 0; i < c.replies; ++i) expected = concat({expected, kHeartBeatReply});
    EXPECT_EQ(manager_.send_data(), expected);
    EXPECT_TRUE(manager_.receive_data().empty());
  }

  manager_.clear_send_data();
  manager_.receive(concat({bytes("00 11 22"), kHeartBeat}));
  // Three stray bytes shift the frame's last index from 25 to 28.
  EXPECT_EQ(manager_.stop_index_of_receive_data(), 28);

  manager_.clear_send_data();
  manager_.receive(concat({kHeartBeat, error_code}));
  // Two 26-byte replies; the one at offset 26 answers the error-code request, so replies keep the
  // order of their requests.
  ASSERT_EQ(manager_.send_data().size(), 52u);
  EXPECT_EQ(Frame(ByteView(manager_.send_data()).subspan(26)).operation_mode, CommManagerV3Communication::ERROR_CODE);
}

TEST_F(CommManagerV3Test, FunctionTypesWithoutDecoderGetNoReply) {
  manager_.receive(kHeartBeat);  // a reply that must not be sent again
  manager_.clear_send_data();
  // The flag raised by the heart beat above is cleared so only this loop's effects are measured.
  corvel_.corvel_comm.set_flag(CorvelComm::flag_heart_beat, FlagState::CLEAR);

  for (std::uint32_t type : {CommFunctionType::NONE, CommFunctionType::IAP, CommFunctionType::DRIVER,
                             CommFunctionType::MOTOR, CommFunctionType::ROBOT, CommFunctionType::TASK,
                             std::uint32_t{0x01010110}}) {
    SCOPED_TRACE(type);
    // Even with the HEART_BEAT mode value, frames of these types produce nothing, yet
    // receive_frame still records each one.
    manager_.receive(request(type, CommManagerV3Communication::HEART_BEAT));
    EXPECT_TRUE(manager_.send_data().empty());
    EXPECT_EQ(manager_.receive_frame().funcation_type, type);
  }
  EXPECT_EQ(heart_beat(), FlagState::CLEAR);

  // A frame without decoder between two that have one: two replies, each its own.
  const ByteArray echo = request(CommFunctionType::HARDWARE, 7);
  // The TASK frame in the middle adds nothing, and the HARDWARE frame comes back unchanged right
  // after the heart-beat reply.
  manager_.receive(concat({kHeartBeat, request(CommFunctionType::TASK, 1), echo}));
  EXPECT_EQ(manager_.send_data(), concat({kHeartBeatReply, echo}));
}

TEST_F(CommManagerV3Test, HugeParameterSizeIsAnsweredWithoutAllocatingForIt) {
  corvel_.corvel_app.set(CorvelAPP::inited_flag, Json(1));
  // The request claims 0xFFFFFFFF parameter bytes yet carries none; the reply is built from the
  // flag value alone.
  manager_.receive(request(CommFunctionType::APP, CommManagerV3APP::INITED_FLAG, 0xFFFFFFFF));
  const Frame reply(manager_.send_data());
  EXPECT_EQ(reply.parameter_size, 4u);
  EXPECT_EQ(reply.parameters, bytes("00 00 00 01"));
  // 19 is the 15-byte data section of a reply without parameters plus the four value bytes, and
  // the checksum is recomputed over the reply.
  EXPECT_EQ(reply.data_section_length, 19u);
  EXPECT_EQ(reply.data_section_checksum, Frame::calculate_checksum(reply.data));
}

TEST_F(CommManagerV3Test, RepliesAccumulateUntilCleared) {
  manager_.receive(kHeartBeat);
  // send appends raw bytes after the replies already queued rather than replacing them.
  manager_.send(bytes("01 02 03"));
  EXPECT_EQ(manager_.send_data(), concat({kHeartBeatReply, bytes("01 02 03")}));
  manager_.clear_send_data();
  EXPECT_TRUE(manager_.send_data().empty());
}

// instance returns the same object on every call.
TEST(CommManagerV3, InstanceIsOnePerProcess) { EXPECT_EQ(&CommManagerV3::instance(), &CommManagerV3::instance()); }

}  // namespace
}  // namespace zq_comm_manager_v3_test
}  // namespace tarvic_core
