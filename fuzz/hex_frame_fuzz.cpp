// One hex frame: decoded field by field, checked, re-encoded, and (when it passes the checks
// the manager makes) answered by the manager's decoders.
#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

TARVIC_FUZZ_TARGET("hex_frame") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  static CorvelInterface board;
  static CommManagerV3 manager(board);
  const ByteView bytes(data, size);
  CommManagerV3Frame frame;
  frame.data.assign(bytes.begin(), bytes.end());
  frame.update_from_data();
  const bool legal = CommManagerV3Frame::check_legal(bytes) == FunctionResult::SUCCESS;
  const std::uint8_t checksum = CommManagerV3Frame::calculate_checksum(bytes);
  if (legal && checksum == frame.data_section_checksum) {
    if (auto reply = manager.operation_decode(frame)) manager.operation_encode(*reply);
  }
  CommManagerV3Frame rebuilt = frame;
  rebuilt.set_parameter_type(frame.parameter_type);
  rebuilt.set_parameter_size(frame.parameter_size);
  rebuilt.set_parameters(frame.parameters);
  rebuilt.update_from_parameters();
  return 0;
}
