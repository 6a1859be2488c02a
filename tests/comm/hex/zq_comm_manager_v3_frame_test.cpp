/*
 * Checks CommManagerV3Frame in both directions: constructing a frame from a byte image decodes its
 * fields and keeps the image in data, while frame_from sets the fields and set_parameters encodes
 * them into data. The images put a four-byte header, a version byte and a four-byte big-endian
 * data section length first. The data section follows (function type, operation mode, read_write,
 * result, parameter type, parameter size, parameters), then a checksum byte and a tail byte. Other
 * tests cover decoding short or inconsistent images, check_legal, the setters that resize the
 * parameter placeholder, and writing and calculating the checksum. Decoder warnings are captured
 * with LogRecorder and compared in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/hex/hex_test_support.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"

namespace tarvic_core {
namespace {

using hex_test::bytes;
using hex_test::concat;
using hex_test::LogRecorder;
using Frame = CommManagerV3Frame;

// The fields of a frame that the decoder fills and the encoder reads.
struct Fields {
  // Mirrors the frame's decoded members so that two frames compare with one defaulted ==,
  // parameter bytes included.
  std::uint32_t frame_header = 0;
  std::uint8_t protocol_version = 0;
  std::uint32_t data_section_length = 0;
  std::uint32_t funcation_type = 0;
  std::uint32_t operation_mode = 0;
  std::uint8_t read_write = 0;
  std::uint8_t operation_result = 0;
  std::uint8_t parameter_type = 0;
  std::uint32_t parameter_size = 0;
  ByteArray parameters;
  std::uint8_t data_section_checksum = 0;
  std::uint8_t frame_tail = 0;
  bool operator==(const Fields&) const = default;
};

// The initializer order must follow the member order of Fields, or values land in the wrong
// members.
Fields fields_of(const Frame& f) {
  return {f.frame_header,     f.protocol_version, f.data_section_length, f.funcation_type,
          f.operation_mode,   f.read_write,       f.operation_result,    f.parameter_type,
          f.parameter_size,   f.parameters,       f.data_section_checksum, f.frame_tail};
}

// gtest finds this PrintTo by argument-dependent lookup and uses it to show Fields in failure
// messages. The byte members are cast to int so they print as hex numbers rather than as
// characters.
void PrintTo(const Fields& f, std::ostream* os) {
  *os << std::hex << "{header " << f.frame_header << ", version " << int(f.protocol_version) << ", length "
      << f.data_section_length << ", function " << f.funcation_type << ", mode " << f.operation_mode << ", rw "
      << int(f.read_write) << ", result " << int(f.operation_result) << ", type " << int(f.parameter_type)
      << ", size " << f.parameter_size << ", " << f.parameters.size() << " parameter bytes, checksum "
      << int(f.data_section_checksum) << ", tail " << int(f.frame_tail) << "}";
}

// An encoder input: every field it reads, on an empty frame.
Frame frame_from(const Fields& f) {
  // The header and the data section length are left unset because the encoder writes them.
  // set_parameters goes last since it is the call that re-encodes data from the fields set above
  // it.
  Frame frame;
  frame.protocol_version = f.protocol_version;
  frame.funcation_type = f.funcation_type;
  frame.operation_mode = f.operation_mode;
  frame.read_write = f.read_write;
  frame.operation_result = f.operation_result;
  frame.parameter_type = f.parameter_type;
  frame.parameter_size = f.parameter_size;
  frame.data_section_checksum = f.data_section_checksum;
  frame.frame_tail = f.frame_tail;
  frame.set_parameters(f.parameters);
  return frame;
}

struct WireCase {
  const char* name;
  ByteArray image;
  Fields fields;
};

const std::vector<WireCase>& wire_cases() {
  // Built once, on first use. In the first case the length 0x11 is 15 fixed data section bytes
  // plus two parameter bytes, and its checksum 0x93 is the low byte of the section's sum 0x193.
  // The second case's 0x5A is not its section's sum, yet it round-trips, so the encoder writes the
  // checksum field as it stands.
  static const std::vector<WireCase> cases = {
      {"app write of two short parameters",
       bytes("70 71 72 73 | 01 | 00 00 00 11 | 10 01 01 01 | 00 00 00 02 | 02 | 00 | 02 | 00 00 00 02 | AB CD | 93 | 7F"),
       {0x70717273, 1, 17, 0x10010101, 2, 2, 0, 2, 2, bytes("AB CD"), 0x93, 0x7F}},
      {"int parameter with result and stored checksum",
       bytes("70 71 72 73 | 01 | 00 00 00 13 | 10 01 01 01 | 01 01 01 01 | 01 | 01 | 04 | 00 00 00 04 | 00 00 00 2A | 5A "
             "| 7F"),
       {0x70717273, 1, 19, 0x10010101, 0x01010101, 1, 1, 4, 4, bytes("00 00 00 2A"), 0x5A, 0x7F}},
      {"heart beat request",
       bytes("70 71 72 73 | 01 | 00 00 00 0F | 00 00 00 01 | 01 01 01 01 | 00 | 00 | 00 | 00 00 00 00 | 05 | 7F"),
       {0x70717273, 1, 15, 1, 0x01010101, 0, 0, 0, 0, {}, 0x05, 0x7F}},
      {"heart beat reply",
       bytes("70 71 72 73 | 01 | 00 00 00 0F | 00 00 00 01 | 01 01 01 01 | 00 | 01 | 00 | 00 00 00 00 | 06 | 7F"),
       {0x70717273, 1, 15, 1, 0x01010101, 0, 1, 0, 0, {}, 0x06, 0x7F}},
      {"system error reply",
       bytes("70 71 72 73 | 01 | 00 00 00 0F | 00 00 00 01 | 06 FF FF FF | 00 | 02 | 00 | 00 00 00 00 | 06 | 7F"),
       {0x70717273, 1, 15, 1, 0x06FFFFFF, 0, 2, 0, 0, {}, 0x06, 0x7F}},
      {"empty frame",
       bytes("70 71 72 73 | 00 | 00 00 00 0F | 00 00 00 00 | 00 00 00 00 | 00 | 00 | 00 | 00 00 00 00 | 00 | 00"),
       {0x70717273, 0, 15, 0, 0, 0, 0, 0, 0, {}, 0, 0}},
  };
  return cases;
}

TEST(CommManagerV3Frame, WireImagesDecodeToTheirFieldsAndEncodeBack) {
  for (const auto& c : wire_cases()) {
    SCOPED_TRACE(c.name);
    LogRecorder warnings;
    Frame decoded(c.image);
    EXPECT_EQ(fields_of(decoded), c.fields);
    // data keeps the whole image, and data_section is the image without its nine leading bytes and
    // its trailing checksum and tail.
    EXPECT_EQ(decoded.data, c.image);
    EXPECT_EQ(ByteArray(decoded.data_section), ByteArray(c.image.begin() + 9, c.image.end() - 2));
    EXPECT_TRUE(warnings.messages().empty());

    // frame_from never sets the length, so the length checked below is derived by the encoder from
    // the parameters.
    Frame encoded = frame_from(c.fields);
    EXPECT_EQ(encoded.data, c.image);
    EXPECT_EQ(encoded.data_section_length, c.fields.data_section_length);
    EXPECT_TRUE(warnings.messages().empty());
  }
}

TEST(CommManagerV3Frame, EncodedFramesAreLegalOnlyWithTheirTail) {
  for (const auto& c : wire_cases()) {
    SCOPED_TRACE(c.name);
    // Only the empty frame case ends in a byte other than FRAME_TAIL, so it alone is illegal.
    EXPECT_EQ(Frame::check_legal(c.image), c.fields.frame_tail == Frame::FRAME_TAIL ? FunctionResult::SUCCESS
                                                                                      : FunctionResult::FAIL);
  }
}

// Listed in the order the decoder logs them, header through tail, because the tests compare the
// recorded messages as an ordered list; warnings_from picks entries by index.
const std::vector<std::string> kAllDecoderWarnings = {
    "CommManagerV3Frame _update_from_data frame header error!",
    "CommManagerV3Frame _update_from_data frame protocol version error!",
    "CommManagerV3Frame _update_from_data frame data section length error!",
    "CommManagerV3Frame _update_from_data frame function type error!",
    "CommManagerV3Frame _update_from_data frame operation_mode mode error!",
    "CommManagerV3Frame _update_from_data frame read write error!",
    "CommManagerV3Frame _update_from_data frame operation_mode result error!",
    "CommManagerV3Frame _update_from_data frame parameter type error!",
    "CommManagerV3Frame _update_from_data frame parameter count error!",
    "CommManagerV3Frame _update_from_data frame data section checksum error!",
    "CommManagerV3Frame _update_from_data frame tail error!",
};

std::vector<std::string> warnings_from(std::initializer_list<int> indices) {
  std::vector<std::string> out;
  for (int i : indices) out.push_back(kAllDecoderWarnings[i]);
  return out;
}

TEST(CommManagerV3Frame, EmptyConstructionLogsNothingButEmptyDataLogsEveryWarning) {
  LogRecorder warnings;
  Frame empty;
  EXPECT_EQ(fields_of(empty), Fields{});
  EXPECT_TRUE(warnings.messages().empty());

  // An empty image makes every field read fail, so all eleven warnings are logged and every field
  // stays zero.
  Frame decoded(ByteArray{});
  EXPECT_EQ(fields_of(decoded), Fields{});
  EXPECT_TRUE(decoded.data_section.empty());
  EXPECT_EQ(warnings.messages(), kAllDecoderWarnings);
}

struct DecodeCase {
  const char* name;
  ByteArray image;
  Fields fields;
  std::vector<std::string> warnings;
  ByteArray data_section;
};

// A wrong header, checksum or tail is stored without a warning; the warnings in these cases come
// from bytes that are missing.
TEST(CommManagerV3Frame, DecoderTrustsItsInputAndReadsWhatIsThere) {
  const ByteArray app_write = wire_cases()[0].image;
  // With a length of ten, the section ends after function type, mode, read_write and result, so
  // type and size warn, and the checksum and tail are read from the two bytes right after it, 0x02
  // and 0x00. In the seven-byte case, the two length bytes present are read as 0x11.
  const std::vector<DecodeCase> cases = {
      {"cut after seven bytes: a two-byte length is read as such",
       bytes("70 71 72 73 01 00 11"),
       {0x70717273, 1, 0x11, 0, 0, 0, 0, 0, 0, {}, 0, 0},
       warnings_from({3, 4, 5, 6, 7, 8, 9, 10}),
       {}},
      {"length past the end: data section takes the rest, checksum and tail are missing",
       bytes("70 71 72 73 01 00 00 01 00 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7F"),
       {0x70717273, 1, 256, 1, 0x01010101, 0, 0, 0, 0, {}, 0, 0},
       warnings_from({9, 10}),
       bytes("00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 05 7F")},
      {"length of ten on a longer section",
       concat({bytes("70 71 72 73 01 00 00 00 0A"), ByteArray(app_write.begin() + 9, app_write.end())}),
       {0x70717273, 1, 10, 0x10010101, 2, 2, 0, 0, 0, {}, 0x02, 0x00},
       warnings_from({7, 8}),
       bytes("10 01 01 01 00 00 00 02 02 00")},
      {"wrong header, tail and checksum are stored as read",
       bytes("00 00 00 00 01 00 00 00 0F 00 00 00 01 01 01 01 01 00 00 00 00 00 00 00 EE 7E"),
       {0, 1, 15, 1, 0x01010101, 0, 0, 0, 0, {}, 0xEE, 0x7E},
       {},
       bytes("00 00 00 01 01 01 01 01 00 00 00 00 00 00 00")},
      {"parameter size zero takes no parameter bytes",
       bytes("70 71 72 73 01 00 00 00 11 10 01 01 01 00 00 00 02 02 00 02 00 00 00 00 AB CD 93 7F"),
       {0x70717273, 1, 17, 0x10010101, 2, 2, 0, 2, 0, {}, 0x93, 0x7F},
       {},
       bytes("10 01 01 01 00 00 00 02 02 00 02 00 00 00 00 AB CD")},
      {"parameters take up to four bytes per counted parameter",
       bytes("70 71 72 73 01 00 00 00 17 10 01 01 01 00 00 00 02 02 00 02 00 00 00 01 01 02 03 04 05 06 07 08 00 7F"),
       {0x70717273, 1, 23, 0x10010101, 2, 2, 0, 2, 1, bytes("01 02 03 04"), 0x00, 0x7F},
       {},
       bytes("10 01 01 01 00 00 00 02 02 00 02 00 00 00 01 01 02 03 04 05 06 07 08")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder for each case keeps one case's warnings out of the next one.
    LogRecorder warnings;
    Frame frame(c.image);
    EXPECT_EQ(fields_of(frame), c.fields);
    EXPECT_EQ(frame.data_section, c.data_section);
    EXPECT_EQ(frame.data, c.image);
    EXPECT_EQ(warnings.messages(), c.warnings);
  }
}

TEST(CommManagerV3Frame, BytesAfterTheTailAreKeptButNotDecoded) {
  const auto& c = wire_cases()[0];
  const ByteArray longer = concat({c.image, bytes("70 71 00")});
  // Decoding stops at the tail; the three extra bytes stay in data but change no field.
  Frame frame(longer);
  EXPECT_EQ(fields_of(frame), c.fields);
  EXPECT_EQ(frame.data, longer);
}

TEST(CommManagerV3Frame, LegalityBoundaries) {
  // Eleven bytes is the smallest frame: the header, one byte, a zero length, one byte and the
  // tail, with any values in the two single bytes.
  const ByteArray smallest = bytes("70 71 72 73 09 00 00 00 00 AA 7F");
  const ByteArray heart_beat = wire_cases()[2].image;
  const std::vector<std::pair<const char*, ByteArray>> legal = {
      {"smallest frame, any version and checksum", smallest},
      {"heart beat", heart_beat},
  };
  // A legal image must be exactly 11 bytes plus its length: the heart beat's 26 bytes are 11 + 15,
  // so one byte more, a second frame or one byte less fails. An 11-byte image claiming the largest
  // length also fails.
  const std::vector<std::pair<const char*, ByteArray>> illegal = {
      {"empty", {}},
      {"three bytes of header", bytes("70 71 72")},
      {"header only", bytes("70 71 72 73")},
      {"wrong last byte", bytes("70 71 72 73 09 00 00 00 00 AA 7E")},
      {"wrong header", bytes("70 71 72 74 09 00 00 00 00 AA 7F")},
      {"one byte too many", concat({heart_beat, bytes("00")})},
      {"two frames", concat({heart_beat, heart_beat})},
      {"last byte missing", ByteArray(heart_beat.begin(), heart_beat.end() - 1)},
      {"length zero needs eleven bytes", bytes("70 71 72 73 01 00 00 00 00 7F")},
      {"one length byte read as five", bytes("70 71 72 73 01 05")},
      {"length of 2^32 - 1", bytes("70 71 72 73 01 FF FF FF FF 00 7F")},
  };
  for (const auto& [name, image] : legal) EXPECT_EQ(Frame::check_legal(image), FunctionResult::SUCCESS) << name;
  for (const auto& [name, image] : illegal) EXPECT_EQ(Frame::check_legal(image), FunctionResult::FAIL) << name;
}

TEST(CommManagerV3Frame, EncodingIsRepeatableAndFollowsTheParameters) {
  Frame frame = frame_from(wire_cases()[1].fields);
  const ByteArray first = frame.data;
  frame.update_from_parameters();
  EXPECT_EQ(frame.data, first);

  // Eight parameter bytes instead of four lengthen data by four and make the length 23 = 15 + 8,
  // written at bytes 5 to 8 as 00 00 00 17.
  frame.set_parameters(bytes("00 00 00 2A 00 00 00 2B"));
  EXPECT_EQ(frame.data.size(), first.size() + 4);
  EXPECT_EQ(frame.data_section_length, 23u);
  EXPECT_EQ(ByteArray(frame.data.begin() + 5, frame.data.begin() + 9), bytes("00 00 00 17"));
  // The size field is carried as stored, not derived from the parameters.
  EXPECT_EQ(ByteArray(frame.data.begin() + 20, frame.data.begin() + 24), bytes("00 00 00 04"));
}

// One setter call for each case, with the result, placeholder size and data section length
// expected after it.
struct ResizeCase {
  const char* name;
  std::uint8_t type;
  std::uint32_t size;
  std::size_t parameters_before;
  bool set_type;  // which setter runs last: the type setter or the size setter
  FunctionResult result;
  std::size_t parameters_after;
  std::uint32_t length_after;
};

TEST(CommManagerV3Frame, TypeAndSizeSettersResizeAZeroPlaceholder) {
  // A successful setter sizes parameters to parameter_size times the type's width (2 for SHORT, 4
  // for INT and FLOAT, 1 for CHAR, 0 for NONE). It keeps the old bytes that fit, zero-fills the
  // rest, and sets the length to 15 plus that size: 241 chars give 256, and 242 would give 257,
  // which fails. On failure the parameters and the length stay as they were, while type and size
  // still take the requested values.
  const std::vector<ResizeCase> cases = {
      {"none empties", CommParameterType::NONE, 4, 4, true, FunctionResult::SUCCESS, 0, 15},
      {"three shorts", CommParameterType::SHORT, 3, 0, false, FunctionResult::SUCCESS, 6, 21},
      {"one int cuts", CommParameterType::INT, 1, 10, false, FunctionResult::SUCCESS, 4, 19},
      {"zero chars", CommParameterType::CHAR, 0, 3, false, FunctionResult::SUCCESS, 0, 15},
      {"float as int", CommParameterType::FLOAT, 2, 0, true, FunctionResult::SUCCESS, 8, 23},
      {"unknown type", 3, 2, 5, true, FunctionResult::FAIL, 5, 99},
      {"largest placeholder that fits", CommParameterType::CHAR, 241, 0, false, FunctionResult::SUCCESS, 241, 256},
      {"one byte more than fits", CommParameterType::CHAR, 242, 0, false, FunctionResult::FAIL, 0, 99},
      {"request size of 2^32 - 1 ints", CommParameterType::INT, 0xFFFFFFFF, 2, true, FunctionResult::FAIL, 2, 99},
      {"request size of 2^32 - 1 shorts", CommParameterType::SHORT, 0xFFFFFFFF, 2, false, FunctionResult::FAIL, 2, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    // The 0xAB filler and the length 99 make kept bytes and untouched lengths visible.
    frame.parameters = ByteArray(c.parameters_before, 0xAB);
    frame.data_section_length = 99;
    FunctionResult result;
    if (c.set_type) {
      frame.parameter_size = c.size;
      result = frame.set_parameter_type(c.type);
    } else {
      frame.parameter_type = c.type;
      result = frame.set_parameter_size(c.size);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(frame.parameter_type, c.type);
    EXPECT_EQ(frame.parameter_size, c.size);
    EXPECT_EQ(frame.parameters.size(), c.parameters_after);
    EXPECT_EQ(frame.data_section_length, c.length_after);
    if (c.result == FunctionResult::SUCCESS) {
      const std::size_t kept = std::min(c.parameters_before, c.parameters_after);
      for (std::size_t i = 0; i < c.parameters_after; ++i) EXPECT_EQ(frame.parameters[i], i < kept ? 0xAB : 0);
    }
    // Neither setter encodes, so data stays empty.
    EXPECT_TRUE(frame.data.empty());
  }
}

TEST(CommManagerV3Frame, ReplySequenceOnADecodedRequest) {
  Frame reply(wire_cases()[2].image);  // parameter size 0
  const ByteArray request_image = reply.data;
  reply.set_operation_result(1);
  EXPECT_EQ(reply.data, request_image);  // only set_parameters re-encodes

  // Under type NONE a size of four still gives no bytes. Switching to INT then makes 16 zero bytes
  // and a length of 15 + 16 = 31.
  reply.set_parameter_size(4);  // still of type NONE
  EXPECT_TRUE(reply.parameters.empty());
  reply.set_parameter_type(CommParameterType::INT);
  EXPECT_EQ(reply.parameters, ByteArray(16, 0));
  EXPECT_EQ(reply.data_section_length, 31u);

  reply.set_parameters(bytes("00 00 00 07"));
  const Frame encoded(reply.data);
  // The new image's length is 15 + 4 = 19, and its size field stays the stored 4 rather than
  // counting the parameter bytes.
  EXPECT_EQ(encoded.data_section_length, 19u);
  EXPECT_EQ(encoded.parameter_size, 4u);
  EXPECT_EQ(encoded.parameters, bytes("00 00 00 07"));
  EXPECT_EQ(encoded.operation_result, 1);
  EXPECT_EQ(encoded.data_section_checksum, 0x05);  // the request's, until the manager writes its own
}

TEST(CommManagerV3Frame, ReplyToAHugeParameterSizeAllocatesNothing) {
  Frame request = frame_from(wire_cases()[2].fields);
  // The encoded request carries a parameter size of 2^32 - 1 while holding no parameter bytes.
  request.parameter_size = 0xFFFFFFFF;
  request.update_from_parameters();

  Frame reply(request.data);
  // 2^32 - 1 INT parameters of four bytes each cannot fit, so the type setter fails without
  // allocating. It still stores INT, which is why the later size of four yields 16 bytes.
  EXPECT_EQ(reply.set_parameter_type(CommParameterType::INT), FunctionResult::FAIL);
  EXPECT_TRUE(reply.parameters.empty());
  EXPECT_EQ(reply.set_parameter_size(4), FunctionResult::SUCCESS);
  EXPECT_EQ(reply.parameters.size(), 16u);
}

// The checksum is the low eight bits of the sum of length-many bytes from byte 9, cut off at the
// image's end. An image with no byte after the length gives 0.
TEST(CommManagerV3Frame, ChecksumSumsTheDataSectionNamedByTheImage) {
  const ByteArray example = bytes("70 71 72 73 01 00 00 00 11 10 01 01 01 00 00 00 02 01 00 04 00 00 00 02 AB CD 00 7F");
  // The first image's seventeen bytes sum to 0x194, giving 0x94. FF + FF + 03 = 0x201 gives 0x01.
  // A length of 2^32 - 1 over two bytes sums only those two: 0x10 + 0x20 = 0x30.
  const std::vector<std::pair<const char*, std::pair<ByteArray, std::uint8_t>>> cases = {
      {"seventeen bytes", {example, 0x94}},
      {"low eight bits only", {bytes("70 71 72 73 01 00 00 00 03 FF FF 03 00 7F"), 0x01}},
      {"length zero", {bytes("70 71 72 73 01 00 00 00 00 00 7F"), 0x00}},
      {"shorter than ten bytes", {bytes("70 71 72 73 01 00 00 00 05"), 0x00}},
      {"empty", {{}, 0x00}},
      {"length past the end sums checksum and tail too",
       {bytes("70 71 72 73 01 00 00 00 FF 01 02 03 7F"), static_cast<std::uint8_t>(1 + 2 + 3 + 0x7F)}},
      {"length of 2^32 - 1", {bytes("70 71 72 73 01 FF FF FF FF 10 20"), 0x30}},
  };
  for (const auto& [name, c] : cases) EXPECT_EQ(Frame::calculate_checksum(c.first), c.second) << name;
}

TEST(CommManagerV3Frame, ChecksumWriteReplacesOrAppendsOneByte) {
  Frame frame;
  frame.data = bytes("70 71 72 73 01 00 00 00 11 10 01 01 01 00 00 00 02 01 00 04 00 00 00 02 AB CD 00 7F");
  frame.data_section_length = 17;
  // The checksum byte goes at index 9 + data_section_length, 26 here, overwriting the byte already
  // there; only the value's low eight bits are written, so 300 becomes 0x2C.
  EXPECT_EQ(frame.set_data_section_checksum(Frame::calculate_checksum(frame.data)), FunctionResult::SUCCESS);
  EXPECT_EQ(frame.data.size(), 28u);
  EXPECT_EQ(frame.data[26], 0x94);
  EXPECT_EQ(frame.data_section_checksum, 0);  // the field is not the image

  frame.set_data_section_checksum(300);
  EXPECT_EQ(frame.data[26], 0x2C);

  // An empty frame has no byte at its checksum index, so the byte is appended and becomes the
  // image's only byte.
  Frame empty;
  EXPECT_EQ(empty.set_data_section_checksum(0x42), FunctionResult::SUCCESS);
  EXPECT_EQ(empty.data, bytes("42"));
}

}  // namespace
}  // namespace tarvic_core
