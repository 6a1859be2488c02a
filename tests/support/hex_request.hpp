#pragma once
// Request frames as a client writes them, for tests and benchmarks that talk to the hex stack:
// the fields as given, the parameters, then the checksum over the data section. A
// `parameter_size` that disagrees with the parameters is kept, so malformed frames can be made.
#include <cstdint>

#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/hex/zq_comm_tool.hpp"

namespace tarvic_core::testing_support {

struct HexRequest {
  std::uint32_t function_type = 0;
  std::uint32_t operation_mode = 0;
  std::uint8_t read_write = 0;
  std::uint8_t operation_result = 0;
  std::uint8_t parameter_type = 0;
  std::uint32_t parameter_size = 0;
  ByteArray parameters;
};

inline CommManagerV3Frame hex_request_frame(const HexRequest& request) {
  CommManagerV3Frame frame;
  frame.protocol_version = 1;
  frame.funcation_type = request.function_type;
  frame.operation_mode = request.operation_mode;
  frame.read_write = request.read_write;
  frame.operation_result = request.operation_result;
  frame.parameter_type = request.parameter_type;
  frame.parameter_size = request.parameter_size;
  frame.frame_tail = CommManagerV3Frame::FRAME_TAIL;
  frame.set_parameters(request.parameters);
  frame.set_data_section_checksum(CommManagerV3Frame::calculate_checksum(frame.data));
  return frame;
}

inline ByteArray hex_request_bytes(const HexRequest& request) { return hex_request_frame(request).data; }

}  // namespace tarvic_core::testing_support
