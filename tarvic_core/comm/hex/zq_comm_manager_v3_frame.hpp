#pragma once
// One frame of the hex protocol (TCP port 4196), held both as its byte image `data` and as
// decoded fields. Layout, all integers unsigned big-endian:
//
//   header 70 71 72 73 | version (1) | n = data-section length (4) |
//   data section: function type (4), operation mode (4), read/write (1), operation result (1),
//                 parameter type (1), parameter size (4, in bytes), parameters (n - 15) |
//   checksum (1, low 8 bits of the sum of the n data-section bytes) | tail 7F
//
// 11 + n bytes in all. The decoder trusts its input (the framer and the manager test frames
// before they decode them): a missing field logs a warning and reads 0, nothing throws.
#include <array>
#include <cstddef>
#include <cstdint>

#include "tarvic_core/comm/hex/zq_comm_tool.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class CommManagerV3Frame {
 public:
  static constexpr std::array<std::uint8_t, 4> FRAME_HEADER_BUFFER{0x70, 0x71, 0x72, 0x73};
  static constexpr std::array<std::uint8_t, 1> FRAME_TAIL_BUFFER{0x7F};
  static constexpr std::uint32_t FRAME_HEADER = 0x70717273;
  static constexpr std::uint8_t FRAME_TAIL = 0x7F;

  static constexpr std::size_t LENGTH_OF_FRAME_HEADER = 4;
  static constexpr std::size_t LENGTH_OF_PROTOCOL_VERSION = 1;
  static constexpr std::size_t LENGTH_OF_DATA_SECTION_LENGTH = 4;
  // The data section that replies are built within: it bounds the zero placeholder of the type
  // and size setters, which a request's size field of 2^32 - 1 would otherwise make 16 GiB.
  static constexpr std::size_t LENGTH_OF_DATA_SECTION = 256;
  static constexpr std::size_t LENGTH_OF_DATA_SECTION_CHECKSUM = 1;
  static constexpr std::size_t LENGTH_OF_FRAME_TAIL = 1;
  static constexpr std::size_t LENGTH_OF_FUNCTION_TYPE = 4;
  static constexpr std::size_t LENGTH_OF_OPERATION_MODE = 4;
  static constexpr std::size_t LENGTH_OF_READ_WRITE = 1;
  static constexpr std::size_t LENGTH_OF_OPERATION_RESULT = 1;
  static constexpr std::size_t LENGTH_OF_PARAMETER_TYPE = 1;
  static constexpr std::size_t LENGTH_OF_PARAMETER_SIZE = 4;

  // Positions derived from the widths above.
  static constexpr std::size_t POSITION_OF_DATA_SECTION_LENGTH = LENGTH_OF_FRAME_HEADER + LENGTH_OF_PROTOCOL_VERSION;
  static constexpr std::size_t POSITION_OF_DATA_SECTION = POSITION_OF_DATA_SECTION_LENGTH + LENGTH_OF_DATA_SECTION_LENGTH;
  // Fixed part of the data section; the parameters start here within it.
  static constexpr std::size_t LENGTH_OF_DATA_SECTION_FIXED = LENGTH_OF_FUNCTION_TYPE + LENGTH_OF_OPERATION_MODE +
                                                              LENGTH_OF_READ_WRITE + LENGTH_OF_OPERATION_RESULT +
                                                              LENGTH_OF_PARAMETER_TYPE + LENGTH_OF_PARAMETER_SIZE;
  // Bytes of a frame around its data section.
  static constexpr std::size_t LENGTH_OF_FRAME_OVERHEAD =
      POSITION_OF_DATA_SECTION + LENGTH_OF_DATA_SECTION_CHECKSUM + LENGTH_OF_FRAME_TAIL;

  // An empty frame: every number 0, every sequence empty. Logs nothing.
  CommManagerV3Frame() = default;
  // A frame decoded from a copy of `data`. An empty sequence counts as data and is decoded
  // (with every warning of the decoder).
  explicit CommManagerV3Frame(ByteView data);

  // Decodes `data` into every other field.
  void update_from_data();
  // Rebuilds `data`, `data_section` and `data_section_length` from the fields. The checksum
  // byte written is the stored `data_section_checksum`, not a computed one.
  void update_from_parameters();

  FunctionResult set_operation_result(std::uint8_t operation_result);
  // Store the field, then resize `parameters` to a zero-filled placeholder of
  // element size x parameter_size bytes and recompute `data_section_length`. FAIL (with the
  // field stored and nothing else changed) for an unknown type, or when the placeholder would
  // not fit a data section of LENGTH_OF_DATA_SECTION bytes.
  FunctionResult set_parameter_type(std::uint8_t parameter_type);
  FunctionResult set_parameter_size(std::uint32_t parameter_size);
  // Replaces `parameters` and re-encodes the image.
  void set_parameters(ByteView parameters);
  // Writes the low 8 bits of the value as the image's checksum byte, placed by the field
  // `data_section_length` (appended when the image is too short to hold it).
  FunctionResult set_data_section_checksum(std::int64_t data_section_checksum);

  // SUCCESS when `data_of_frame` is exactly one whole frame: right header, a length field that
  // matches the sequence's length and the tail 0x7F. Reads nothing else.
  static FunctionResult check_legal(ByteView data_of_frame);
  // Low 8 bits of the sum of the image's data-section bytes, located by the image's own length
  // field and clipped at its end.
  static std::uint8_t calculate_checksum(ByteView data_of_frame);

  ByteArray data;
  std::uint32_t frame_header = 0;
  std::uint8_t protocol_version = 0;
  std::uint32_t data_section_length = 0;
  ByteArray data_section;
  std::uint32_t funcation_type = 0;
  std::uint32_t operation_mode = 0;
  std::uint8_t read_write = 0;
  std::uint8_t operation_result = 0;
  std::uint8_t parameter_type = 0;
  std::uint32_t parameter_size = 0;
  ByteArray parameters;
  std::uint8_t data_section_checksum = 0;
  std::uint8_t frame_tail = 0;

 private:
  FunctionResult resize_parameters();
};

}  // namespace tarvic_core
