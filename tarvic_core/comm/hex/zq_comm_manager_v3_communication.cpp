/*
 * Answers COMMUNICATION requests with a parameterless reply built on a copy of the request. A
 * heart beat also raises the blackboard's heart-beat flag.
 */
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"

#include "tarvic_core/comm/hex/zq_comm_operation_result.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_count.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {

CommManagerV3Communication::CommManagerV3Communication() : CommManagerV3Communication(CorvelInterface::instance()) {}

CommManagerV3Communication::CommManagerV3Communication(CorvelInterface& corvel_interface)
    : corvel_interface_(&corvel_interface) {}

CommManagerV3Frame CommManagerV3Communication::decode(const CommManagerV3Frame& frame) const {
  CommManagerV3Frame reply(frame.data);
  // FAIL is the default, so NONE, SYSTEM_ERROR and unknown modes are refused.
  std::uint8_t result = CommOperationResult::FAIL;
  if (frame.operation_mode == HEART_BEAT) {
    // Refused when the beat could not reach the control process.
    if (corvel_interface_->corvel_comm.set_flag(CorvelComm::flag_heart_beat, FlagState::SET) == FunctionResult::SUCCESS) {
      result = CommOperationResult::SUCCESS;
    }
  } else if (frame.operation_mode == ERROR_CODE) {
    result = CommOperationResult::SUCCESS;
  }
  reply.set_operation_result(result);
  // The type and size are set before set_parameters re-encodes the image, which leaves a 15-byte
  // data section.
  reply.set_parameter_type(CommParameterType::NONE);
  reply.set_parameter_size(CommParameterCount::ZERO * CommParameterTypeSize::NONE);
  reply.set_parameters({});
  return reply;
}

}  // namespace tarvic_core
