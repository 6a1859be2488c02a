/*
 * Exercises the three per-function decoders of the V3 hex protocol directly, with no framing in
 * between. Each test builds a checksummed request with make and hands the decoded Frame to
 * CommManagerV3APP, CommManagerV3Communication or CommManagerV3Hardware. It then compares the
 * reply through answer_of, which re-reads the reply's encoded bytes. The APP and communication
 * decoders share one CorvelInterface with the fixture, so values placed on it with set are what
 * APP reads answer, and stores and heart beats show up there afterwards. The hardware decoder
 * takes no interface and is only checked for echoing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "comm/hex/hex_test_support.hpp"
#include "support/hex_request.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_app.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_hardware.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_result.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

using hex_test::bytes;
using Frame = CommManagerV3Frame;
using App = CommManagerV3APP;

// Defaults make an APP read with no parameters, so most cases name only operation_mode and
// whatever else differs.
struct Request {
  std::uint32_t function_type = CommFunctionType::APP;
  std::uint32_t operation_mode = 0;
  std::uint8_t read_write = CommOperationType::READ;
  std::uint8_t operation_result = 0;
  std::uint8_t parameter_type = CommParameterType::NONE;
  // The byte count the frame claims for its parameters, set apart from parameters so tests can
  // send sizes that disagree with the bytes carried.
  std::uint32_t parameter_size = 0;
  ByteArray parameters;
};

// The request as the manager hands it over: decoded from a checksummed image.
Frame make(const Request& r) {
  return Frame(testing_support::hex_request_bytes({.function_type = r.function_type,
                                                   .operation_mode = r.operation_mode,
                                                   .read_write = r.read_write,
                                                   .operation_result = r.operation_result,
                                                   .parameter_type = r.parameter_type,
                                                   .parameter_size = r.parameter_size,
                                                   .parameters = r.parameters}));
}

// What a reply says, as its re-encoded image reads.
struct Answer {
  std::uint8_t operation_result;
  std::uint8_t parameter_type;
  std::uint32_t parameter_size;
  ByteArray parameters;
  bool operator==(const Answer&) const = default;
};

// Prints the byte-sized fields as numbers, so a failed comparison shows result and type codes
// readably rather than as raw characters.
void PrintTo(const Answer& a, std::ostream* os) {
  *os << "{result " << int(a.operation_result) << ", type " << int(a.parameter_type) << ", size "
      << a.parameter_size << ", " << testing::PrintToString(a.parameters) << "}";
}

// Rebuilding a Frame from reply.data checks the bytes that would go out, not only the fields
// decode filled in, so a reply whose fields and image disagree fails here.
Answer answer_of(const Frame& reply) {
  const Frame image(reply.data);
  return {image.operation_result, image.parameter_type, image.parameter_size, image.parameters};
}

// The acknowledgement and the refusal carry no parameters and differ only in the result code.
const Answer kAck{CommOperationResult::SUCCESS, CommParameterType::NONE, 0, {}};
const Answer kRefused{CommOperationResult::FAIL, CommParameterType::NONE, 0, {}};
// A successful INT reply whose parameter_size is the byte count of the given words, for example
// "00 00 09 C4" gives size 4.
Answer ints(const char* hex) {
  ByteArray value = bytes(hex);
  return {CommOperationResult::SUCCESS, CommParameterType::INT, static_cast<std::uint32_t>(value.size()), value};
}

// corvel_ is declared before app_ and communication_ because members are built in declaration
// order and both take it at construction; hardware_ is built without it.
class SectionTest : public testing::Test {
 protected:
  void set(CorvelAPP::Field field, Json value) { corvel_.corvel_app.set(field, std::move(value)); }
  Json get(CorvelAPP::Field field) const { return corvel_.corvel_app.get(field); }

  CorvelInterface corvel_;
  App app_{corvel_};
  CommManagerV3Communication communication_{corvel_};
  CommManagerV3Hardware hardware_;
};

TEST_F(SectionTest, AppValueOperationsAnswerTheBlackboardWords) {
  set(CorvelAPP::error_code, Json(0x00012345));
  set(CorvelAPP::hardware_version, Json(-1));
  set(CorvelAPP::software_version, Json(0x100000002LL));
  set(CorvelAPP::release_version, Json(7));
  set(CorvelAPP::chip_serial_number_1, Json(1));
  set(CorvelAPP::chip_serial_number_2, Json(2));
  set(CorvelAPP::chip_serial_number_3, Json(3));
  set(CorvelAPP::robot_type, Json(0x10));
  set(CorvelAPP::robot_mechanism_type, Json(0x20));
  set(CorvelAPP::robot_serial_number_1, Json(0xA1));
  set(CorvelAPP::robot_serial_number_2, Json(0xA2));
  set(CorvelAPP::control_period, Json(0.0025));

  struct Case {
    std::uint32_t mode;
    Answer answer;
  };
  // Words are big-endian and only the low 32 bits of each blackboard value appear: -1 reads FF FF
  // FF FF and 0x100000002 reads 00 00 00 02. INITED_FLAG was never set and answers zero, and
  // serial numbers come back as consecutive words, three for the chip and two for the robot. NONE
  // and ASU_SOFTWARE_VERSION are acknowledged with no value.
  const std::vector<Case> cases = {
      {App::INITED_FLAG, ints("00 00 00 00")},
      {App::ERROR_CODE, ints("00 01 23 45")},
      {App::HARDWARE_VERSION, ints("FF FF FF FF")},
      {App::SOFTWARE_VERSION, ints("00 00 00 02")},
      {App::RELEASE_VERSION, ints("00 00 00 07")},
      {App::CHIP_SERIAL_NUMBER, ints("00 00 00 01 00 00 00 02 00 00 00 03")},
      {App::CONTROL_PERIOD, ints("00 00 09 C4")},  // 2500 microseconds
      {App::ROBOT_TYPE, ints("00 00 00 10")},
      {App::ROBOT_MECHANISM_TYPE, ints("00 00 00 20")},
      {App::ROBOT_SERIAL_NUMBER, ints("00 00 00 A1 00 00 00 A2")},
      {App::NONE, kAck},
      {App::ASU_SOFTWARE_VERSION, kAck},
  };
  // Value operations ignore the read/write code: a write to them is answered like a read.
  for (std::uint8_t read_write : {CommOperationType::READ, CommOperationType::WRITE, CommOperationType::SET,
                                  CommOperationType::NONE}) {
    for (const auto& c : cases) {
      // Mode and code are traced in hex so a failure can be matched to its row in the table.
      SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " rw " << int(read_write));
      const Frame request = make({.operation_mode = c.mode, .read_write = read_write});
      const Frame reply = app_.decode(request);
      EXPECT_EQ(answer_of(reply), c.answer);
      // The reply keeps the request's function type, mode and read/write code, whichever of the
      // four codes was sent.
      EXPECT_EQ(reply.funcation_type, CommFunctionType::APP);
      EXPECT_EQ(reply.operation_mode, c.mode);
      EXPECT_EQ(reply.read_write, read_write);
    }
  }
  // Reads never write back: the negative hardware version is still on the blackboard after all
  // forty-eight decodes.
  EXPECT_EQ(get(CorvelAPP::hardware_version), Json(-1));
}

TEST_F(SectionTest, ControlPeriodTravelsAsWholeMicroseconds) {
  // Seconds become microseconds rounded to nearest: 1/3 s is 333333.3 and gives 333333, and
  // 0.0000006 s is 0.6 and gives 1 while 0.4 gives 0. Negative input and NaN give 0, and 5000 s,
  // which is 5e9 microseconds, saturates at 0xFFFFFFFF.
  const std::vector<std::pair<double, std::uint32_t>> cases = {
      {0.0, 0},         {0.0025, 2500},    {0.01, 10000}, {1.0, 1000000}, {1.0 / 3.0, 333333},
      {0.0000004, 0},   {0.0000006, 1},    {-0.01, 0},    {5000.0, 0xFFFFFFFF},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto [seconds, microseconds] : cases) {
    EXPECT_EQ(App::control_period_to_microseconds(seconds), microseconds) << seconds;
  }
  set(CorvelAPP::control_period, Json(0.01));
  // 0.01 s is 10000 microseconds, 0x2710, now answered through the decoder rather than the helper
  // alone.
  EXPECT_EQ(answer_of(app_.decode(make({.operation_mode = App::CONTROL_PERIOD}))), ints("00 00 27 10"));
}

TEST_F(SectionTest, DebugModeFlagIsReadAndWrittenByItsReadWriteCode) {
  struct Case {
    const char* name;
    std::uint8_t read_write;
    std::uint32_t parameter_size;
    ByteArray parameters;
    Answer answer;
    Json flag_after;
  };
  // The flag follows the code: WRITE and SET store, READ and GET answer. A parameter_size of 4 is
  // accepted while 1 and 8 are refused, fewer than four bytes is refused even with size 4, and
  // bytes beyond the first four are ignored. A refused store leaves the previous value, 5, in
  // place, and SET of FF FF FF FE stores the unsigned 0xFFFFFFFE.
  const std::vector<Case> cases = {
      {"write one", CommOperationType::WRITE, 4, bytes("00 00 00 01"), kAck, Json(1)},
      {"read it back", CommOperationType::READ, 0, {}, ints("00 00 00 01"), Json(1)},
      {"set stores unsigned", CommOperationType::SET, 4, bytes("FF FF FF FE"), kAck, Json(0xFFFFFFFEu)},
      {"get it back", CommOperationType::GET, 0, {}, ints("FF FF FF FE"), Json(0xFFFFFFFEu)},
      {"first four of eight bytes", CommOperationType::WRITE, 4, bytes("00 00 00 05 00 00 00 06"), kAck, Json(5)},
      {"size counted in parameters", CommOperationType::WRITE, 1, bytes("00 00 00 09"), kRefused, Json(5)},
      {"size of two parameters", CommOperationType::SET, 8, bytes("00 00 00 09 00 00 00 0A"), kRefused, Json(5)},
      {"fewer than four bytes", CommOperationType::WRITE, 4, bytes("00 09"), kRefused, Json(5)},
  };
  // Cases run in order on one fixture, so each expectation depends on the flag left by the case
  // before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame reply = app_.decode(make({.operation_mode = App::DEBUG_MODE_FLAG,
                                          .read_write = c.read_write,
                                          .parameter_type = CommParameterType::INT,
                                          .parameter_size = c.parameter_size,
                                          .parameters = c.parameters}));
    EXPECT_EQ(answer_of(reply), c.answer);
    // The reply keeps the request's code, so a store's acknowledgement can be told from a read's
    // answer.
    EXPECT_EQ(reply.read_write, c.read_write);
    EXPECT_EQ(get(CorvelAPP::debug_mode_flag), c.flag_after);
  }
}

TEST_F(SectionTest, AppOperationsWithoutAnswerEchoTheRequest) {
  // Modes the APP decoder gives no answer for, including DEBUG_MODE_FLAG under NONE or code 9,
  // come back byte for byte as sent.
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> echoed = {
      {App::DEBUG_MODE_FLAG, CommOperationType::NONE},
      {App::DEBUG_MODE_FLAG, 9},
      {App::ETHERNET_TYPE, CommOperationType::READ},
      {App::ETHERNET_TCP_FRAMEWORK_TYPE, CommOperationType::READ},
      {App::ETHERNET_UDP_FRAMEWORK_TYPE, CommOperationType::READ},
      {App::ROBOT_COMMUNICATION_PROTOCOL_VERSION, CommOperationType::READ},
      {App::ROBOT_ERROR_CODE, CommOperationType::READ},
      {App::ROBOT_SENSOR_CAN_ASU_CALIBRATE, CommOperationType::WRITE},
      {App::ROBOT_SENSOR_CAN_ASU_CALIBRATE_DEFAULT, CommOperationType::READ},
      {App::ROBOT_SET_LASTBYTE_IP_AND_PORT, CommOperationType::SET},
      {0x10000104, CommOperationType::READ},
  };
  for (auto [mode, read_write] : echoed) {
    SCOPED_TRACE(testing::Message() << std::hex << mode);
    // The request carries a FAIL result and a parameter, so an echo cannot pass for a fresh
    // acknowledgement, which would carry SUCCESS and no parameters.
    const Frame request = make({.operation_mode = mode,
                                .read_write = read_write,
                                .operation_result = CommOperationResult::FAIL,
                                .parameter_type = CommParameterType::INT,
                                .parameter_size = 4,
                                .parameters = bytes("00 00 00 2A")});
    EXPECT_EQ(app_.decode(request).data, request.data);
  }
  // The echoed DEBUG_MODE_FLAG requests carried the value 0x2A and did not store it.
  EXPECT_EQ(get(CorvelAPP::debug_mode_flag), Json(0));
}

TEST_F(SectionTest, CommunicationAcknowledgesHeartBeatAndErrorCodeOnly) {
  // Twelve parameter bytes are sent, but the acknowledgement drops them: its data section is 15
  // bytes, the length of a reply without parameters.
  const Frame heart_beat = make({.function_type = CommFunctionType::COMMUNICATION,
                                 .operation_mode = CommManagerV3Communication::HEART_BEAT,
                                 .read_write = CommOperationType::WRITE,
                                 .parameter_type = CommParameterType::INT,
                                 .parameter_size = 12,
                                 .parameters = ByteArray(12, 0x11)});
  // Decoding the same heart beat twice still acknowledges it and leaves the flag SET; a repeat is
  // not refused.
  for (int repeat = 0; repeat < 2; ++repeat) {
    const Frame reply = communication_.decode(heart_beat);
    EXPECT_EQ(answer_of(reply), kAck);
    EXPECT_EQ(reply.read_write, CommOperationType::WRITE);
    EXPECT_EQ(reply.operation_mode, CommManagerV3Communication::HEART_BEAT);
    EXPECT_EQ(reply.data_section_length, 15u);
    EXPECT_EQ(corvel_.corvel_comm.get_flag(CorvelComm::flag_heart_beat), FlagState::SET);
  }

  // A second interface with its own decoder shows that these modes never raise the heart-beat
  // flag, which on corvel_ was already set above.
  CorvelInterface untouched;
  CommManagerV3Communication other(untouched);
  // Only ERROR_CODE is acknowledged here; SYSTEM_ERROR, NONE and the unnamed mode 2 are refused.
  const std::vector<std::pair<std::uint32_t, Answer>> cases = {
      {CommManagerV3Communication::ERROR_CODE, kAck},
      {CommManagerV3Communication::SYSTEM_ERROR, kRefused},
      {CommManagerV3Communication::NONE, kRefused},
      {2, kRefused},
  };
  for (const auto& [mode, answer] : cases) {
    EXPECT_EQ(answer_of(other.decode(make({.function_type = CommFunctionType::COMMUNICATION, .operation_mode = mode}))),
              answer)
        << mode;
  }
  EXPECT_EQ(untouched.corvel_comm.get_flag(CorvelComm::flag_heart_beat), FlagState::CLEAR);
}

// In the communication child a write that cannot reach the control process is refused
// rather than acknowledged and lost.
TEST_F(SectionTest, WritesThatCannotReachTheControlProcessAreRefused) {
  // With forward_channel_writes(1) and the link down, the APP store and the heart beat are both
  // refused, and neither the stored flag nor the heart-beat flag changes.
  corvel_.forward_channel_writes(1);
  corvel_.set_forward_link(false);
  const Frame debug_mode = make({.operation_mode = App::DEBUG_MODE_FLAG,
                                 .read_write = CommOperationType::WRITE,
                                 .parameter_type = CommParameterType::INT,
                                 .parameter_size = 4,
                                 .parameters = bytes("00 00 00 01")});
  const Frame heart_beat = make({.function_type = CommFunctionType::COMMUNICATION,
                                 .operation_mode = CommManagerV3Communication::HEART_BEAT});
  EXPECT_EQ(answer_of(app_.decode(debug_mode)), kRefused);
  EXPECT_EQ(answer_of(communication_.decode(heart_beat)), kRefused);
  EXPECT_EQ(get(CorvelAPP::debug_mode_flag), Json(0));
  EXPECT_EQ(corvel_.corvel_comm.get_flag(CorvelComm::flag_heart_beat), FlagState::CLEAR);
  // Restoring the link lets the very same frames through: both are acknowledged and the stored
  // flag becomes 1.
  corvel_.set_forward_link(true);
  EXPECT_EQ(answer_of(app_.decode(debug_mode)), kAck);
  EXPECT_EQ(answer_of(communication_.decode(heart_beat)), kAck);
  EXPECT_EQ(get(CorvelAPP::debug_mode_flag), Json(1));
}

TEST_F(SectionTest, HardwareEchoesEveryRequest) {
  // A communication mode under the HARDWARE function type, with a FAIL result and parameters,
  // still comes back unchanged and raises no heart-beat flag, so the mode is not interpreted here.
  const Frame request = make({.function_type = CommFunctionType::HARDWARE,
                              .operation_mode = CommManagerV3Communication::HEART_BEAT,
                              .operation_result = CommOperationResult::FAIL,
                              .parameter_type = CommParameterType::INT,
                              .parameter_size = 4,
                              .parameters = bytes("DE AD BE EF")});
  const Frame reply = hardware_.decode(request);
  EXPECT_EQ(reply.data, request.data);
  EXPECT_EQ(answer_of(reply), (Answer{CommOperationResult::FAIL, CommParameterType::INT, 4, bytes("DE AD BE EF")}));
  EXPECT_EQ(corvel_.corvel_comm.get_flag(CorvelComm::flag_heart_beat), FlagState::CLEAR);
}

}  // namespace
}  // namespace tarvic_core
