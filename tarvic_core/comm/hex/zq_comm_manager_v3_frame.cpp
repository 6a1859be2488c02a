/*
 * Converts between a frame's byte image and its decoded fields. update_from_data slices each field
 * at its fixed offset, and update_from_parameters rebuilds the image from the fields. The setters
 * keep `parameters` and data_section_length consistent before any re-encoding. Two static helpers
 * check a whole frame and compute the checksum from an image alone. Conversion failures are logged
 * instead of raised.
 */
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

template <class Field>
void decode_field(Field& field, ByteView bytes, std::string_view warning) {
  // The value is stored even when the conversion fails, and a warning is logged. The cast keeps
  // only the field's width.
  auto [result, value] = array_to_int(bytes);
  field = static_cast<Field>(value);
  if (result != FunctionResult::SUCCESS) Logger::instance().print_warning(warning);
}

// Appends `value` as `width` big-endian bytes; a failed conversion costs only its own bytes.
void encode_field(ByteArray& target, std::int64_t value, std::size_t width) {
  // On failure the target gets no bytes for this field, so every later field in the image moves
  // forward.
  auto [result, bytes] = int_to_array(value, width);
  if (result != FunctionResult::SUCCESS) {
    Logger::instance().print_warning("CommManagerV3Frame _update_from_parameters error!");
    return;
  }
  target.insert(target.end(), bytes.begin(), bytes.end());
}

// Bytes of one parameter for each known parameter type code.
std::optional<std::uint64_t> element_size(std::uint8_t parameter_type) {
  // An unknown type code gives nullopt, which makes resize_parameters FAIL.
  switch (parameter_type) {
    case CommParameterType::NONE: return 0;
    case CommParameterType::CHAR: return 1;
    case CommParameterType::SHORT: return 2;
    case CommParameterType::INT: return 4;
    default: return std::nullopt;
  }
}

}  // namespace

CommManagerV3Frame::CommManagerV3Frame(ByteView bytes) : data(bytes.begin(), bytes.end()) { update_from_data(); }

void CommManagerV3Frame::update_from_data() {
  constexpr std::uint64_t version_at = LENGTH_OF_FRAME_HEADER;
  constexpr std::uint64_t length_at = POSITION_OF_DATA_SECTION_LENGTH;
  constexpr std::uint64_t section_at = POSITION_OF_DATA_SECTION;
  // From here on, offsets are within the data section: mode at 4, read/write at 8, result at 9,
  // type at 10, size at 11, parameters at 15.
  constexpr std::uint64_t mode_at = LENGTH_OF_FUNCTION_TYPE;
  constexpr std::uint64_t read_write_at = mode_at + LENGTH_OF_OPERATION_MODE;
  constexpr std::uint64_t result_at = read_write_at + LENGTH_OF_READ_WRITE;
  constexpr std::uint64_t type_at = result_at + LENGTH_OF_OPERATION_RESULT;
  constexpr std::uint64_t size_at = type_at + LENGTH_OF_PARAMETER_TYPE;
  constexpr std::uint64_t parameters_at = size_at + LENGTH_OF_PARAMETER_SIZE;

  decode_field(frame_header, array_slice(data, 0, LENGTH_OF_FRAME_HEADER),
               "CommManagerV3Frame _update_from_data frame header error!");
  decode_field(protocol_version, array_slice(data, version_at, version_at + LENGTH_OF_PROTOCOL_VERSION),
               "CommManagerV3Frame _update_from_data frame protocol version error!");
  decode_field(data_section_length, array_slice(data, length_at, length_at + LENGTH_OF_DATA_SECTION_LENGTH),
               "CommManagerV3Frame _update_from_data frame data section length error!");

  // n is the decoded length field, so the section slice and the checksum and tail positions below
  // all follow it.
  const std::uint64_t n = data_section_length;
  const ByteView section = array_slice(data, section_at, section_at + n);
  data_section.assign(section.begin(), section.end());

  decode_field(funcation_type, array_slice(section, 0, LENGTH_OF_FUNCTION_TYPE),
               "CommManagerV3Frame _update_from_data frame function type error!");
  decode_field(operation_mode, array_slice(section, mode_at, mode_at + LENGTH_OF_OPERATION_MODE),
               "CommManagerV3Frame _update_from_data frame operation_mode mode error!");
  decode_field(read_write, array_slice(section, read_write_at, read_write_at + LENGTH_OF_READ_WRITE),
               "CommManagerV3Frame _update_from_data frame read write error!");
  decode_field(operation_result, array_slice(section, result_at, result_at + LENGTH_OF_OPERATION_RESULT),
               "CommManagerV3Frame _update_from_data frame operation_mode result error!");
  decode_field(parameter_type, array_slice(section, type_at, type_at + LENGTH_OF_PARAMETER_TYPE),
               "CommManagerV3Frame _update_from_data frame parameter type error!");
  decode_field(parameter_size, array_slice(section, size_at, size_at + LENGTH_OF_PARAMETER_SIZE),
               "CommManagerV3Frame _update_from_data frame parameter count error!");

  // Up to four bytes per counted parameter, never past the data section.
  const ByteView parameter_bytes =
      array_slice(section, parameters_at, parameters_at + std::uint64_t{4} * parameter_size);
  parameters.assign(parameter_bytes.begin(), parameter_bytes.end());

  // For n = 15, the checksum is at 9 + 15 = 24 and the tail at 25.
  const std::uint64_t checksum_at = section_at + n;
  const std::uint64_t tail_at = checksum_at + LENGTH_OF_DATA_SECTION_CHECKSUM;
  decode_field(data_section_checksum, array_slice(data, checksum_at, checksum_at + LENGTH_OF_DATA_SECTION_CHECKSUM),
               "CommManagerV3Frame _update_from_data frame data section checksum error!");
  decode_field(frame_tail, array_slice(data, tail_at, tail_at + LENGTH_OF_FRAME_TAIL),
               "CommManagerV3Frame _update_from_data frame tail error!");
}

void CommManagerV3Frame::update_from_parameters() {
  // The image is rebuilt from scratch. It starts with the constant header, not with the
  // frame_header field.
  data.assign(FRAME_HEADER_BUFFER.begin(), FRAME_HEADER_BUFFER.end());
  encode_field(data, protocol_version, LENGTH_OF_PROTOCOL_VERSION);
  // The length is written as a zero placeholder, because the section's size is known only once it
  // has been encoded. It is overwritten below.
  data_section_length = 0;
  encode_field(data, data_section_length, LENGTH_OF_DATA_SECTION_LENGTH);

  data_section.clear();
  encode_field(data_section, funcation_type, LENGTH_OF_FUNCTION_TYPE);
  encode_field(data_section, operation_mode, LENGTH_OF_OPERATION_MODE);
  encode_field(data_section, read_write, LENGTH_OF_READ_WRITE);
  encode_field(data_section, operation_result, LENGTH_OF_OPERATION_RESULT);
  encode_field(data_section, parameter_type, LENGTH_OF_PARAMETER_TYPE);
  encode_field(data_section, parameter_size, LENGTH_OF_PARAMETER_SIZE);
  // The parameter bytes are appended as they are stored, whatever parameter_type says.
  data_section.insert(data_section.end(), parameters.begin(), parameters.end());
  data.insert(data.end(), data_section.begin(), data_section.end());

  // For example, one INT parameter gives 15 + 4 = 19. That puts the image at 9 + 19 = 28 bytes
  // before the checksum and tail are added, and 30 bytes after.
  data_section_length = static_cast<std::uint32_t>(data_section.size());
  // Write the length over its placeholder; the image keeps its length.
  auto [result, length_bytes] = int_to_array(data_section_length, LENGTH_OF_DATA_SECTION_LENGTH);
  // The size check keeps the four-byte copy at offset 5 inside the image.
  if (result == FunctionResult::SUCCESS && data.size() >= POSITION_OF_DATA_SECTION) {
    std::copy(length_bytes.begin(), length_bytes.end(), data.begin() + POSITION_OF_DATA_SECTION_LENGTH);
  } else {
    Logger::instance().print_warning("CommManagerV3Frame _update_from_parameters error!");
  }

  // CommManagerV3::operation_encode later overwrites this byte with the computed checksum.
  encode_field(data, data_section_checksum, LENGTH_OF_DATA_SECTION_CHECKSUM);
  encode_field(data, frame_tail, LENGTH_OF_FRAME_TAIL);
}

FunctionResult CommManagerV3Frame::set_operation_result(std::uint8_t value) {
  operation_result = value;
  // Always SUCCESS; the image is not re-encoded.
  return FunctionResult::SUCCESS;
}

FunctionResult CommManagerV3Frame::set_parameter_type(std::uint8_t value) {
  parameter_type = value;
  return resize_parameters();
}

FunctionResult CommManagerV3Frame::set_parameter_size(std::uint32_t value) {
  parameter_size = value;
  return resize_parameters();
}

FunctionResult CommManagerV3Frame::resize_parameters() {
  const auto size = element_size(parameter_type);
  // The field was already stored by the caller, but `parameters` and the length stay untouched.
  if (!size) return FunctionResult::FAIL;
  // The size field of a request reaches 2^32 - 1: bound the placeholder before allocating it.
  const std::uint64_t target = *size * parameter_size;
  // The limit is 256 − 15 = 241 bytes. With INT elements, a size of 60 gives 240 bytes and passes,
  // while 61 gives 244 bytes and fails.
  if (target > LENGTH_OF_DATA_SECTION - LENGTH_OF_DATA_SECTION_FIXED) return FunctionResult::FAIL;
  parameters.resize(static_cast<std::size_t>(target), 0);
  // This lets set_data_section_checksum find the checksum position before any re-encoding.
  data_section_length = static_cast<std::uint32_t>(LENGTH_OF_DATA_SECTION_FIXED + parameters.size());
  return FunctionResult::SUCCESS;
}

void CommManagerV3Frame::set_parameters(ByteView value) {
  // Re-encoding recomputes data_section_length from the parameters actually stored.
  parameters.assign(value.begin(), value.end());
  update_from_parameters();
}

FunctionResult CommManagerV3Frame::set_data_section_checksum(std::int64_t value) {
  auto [result, bytes] = int_to_array(value, LENGTH_OF_DATA_SECTION_CHECKSUM);
  if (result != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  // After update_from_parameters, this is the index of the checksum byte, so that byte is replaced
  // in place. For a 19-byte section the index is 28.
  const std::uint64_t at = POSITION_OF_DATA_SECTION + std::uint64_t{data_section_length};
  if (at < data.size()) {
    data[static_cast<std::size_t>(at)] = bytes.front();
  } else {
    data.push_back(bytes.front());
  }
  return FunctionResult::SUCCESS;
}

FunctionResult CommManagerV3Frame::check_legal(ByteView data_of_frame) {
  auto [header_result, header] = array_to_int(array_slice(data_of_frame, 0, LENGTH_OF_FRAME_HEADER));
  // The header is compared as one 32-bit integer.
  if (header_result != FunctionResult::SUCCESS || header != FRAME_HEADER) return FunctionResult::FAIL;

  auto [length_result, length] = array_to_int(array_slice(
      data_of_frame, POSITION_OF_DATA_SECTION_LENGTH, POSITION_OF_DATA_SECTION_LENGTH + LENGTH_OF_DATA_SECTION_LENGTH));
  if (length_result != FunctionResult::SUCCESS) return FunctionResult::FAIL;

  // The overhead is 9 + 1 + 1 = 11, so n = 15 requires exactly 26 bytes. Any trailing byte makes
  // the check fail.
  const std::uint64_t estimate_length = LENGTH_OF_FRAME_OVERHEAD + std::uint64_t{length};
  if (data_of_frame.size() != estimate_length) return FunctionResult::FAIL;

  const std::uint64_t tail_at = POSITION_OF_DATA_SECTION + std::uint64_t{length} + LENGTH_OF_DATA_SECTION_CHECKSUM;
  // The tail at 10 + n must be the image's last byte.
  auto [tail_result, tail] = array_to_int(array_slice(data_of_frame, tail_at, tail_at + LENGTH_OF_FRAME_TAIL));
  return tail_result == FunctionResult::SUCCESS && tail == FRAME_TAIL ? FunctionResult::SUCCESS
                                                                      : FunctionResult::FAIL;
}

std::uint8_t CommManagerV3Frame::calculate_checksum(ByteView data_of_frame) {
  const std::uint64_t n = array_to_int(array_slice(data_of_frame, POSITION_OF_DATA_SECTION_LENGTH,
                                                   POSITION_OF_DATA_SECTION))
                              .value;
  std::uint32_t sum = 0;
  // The sum is kept in 32 bits and only its low byte is returned. For example, the bytes 0xFF and
  // 0x02 sum to 0x101, which gives 0x01.
  for (std::uint8_t byte : array_slice(data_of_frame, POSITION_OF_DATA_SECTION, POSITION_OF_DATA_SECTION + n)) {
    sum += byte;
  }
  return static_cast<std::uint8_t>(sum & 0xFF);
}

}  // namespace tarvic_core
