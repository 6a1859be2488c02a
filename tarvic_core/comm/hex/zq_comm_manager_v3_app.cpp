/*
 * Answers APP requests from the blackboard's app section. Most modes read one or more 32-bit
 * words, debug_mode_flag can also be written, and any other mode goes back as the unchanged
 * request. Each reply starts as a copy of the request image. Its result, parameter type, size and
 * parameters are then rewritten through the frame setters, which re-encode the image. The manager
 * writes the checksum afterwards.
 */
#include "tarvic_core/comm/hex/zq_comm_manager_v3_app.hpp"

#include <cmath>
#include <initializer_list>

#include "tarvic_core/comm/hex/zq_comm_operation_result.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_count.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {

namespace {

using Frame = CommManagerV3Frame;

// A reply of INT words: each word's low 32 bits, most significant byte first.
void answer_words(Frame& reply, std::initializer_list<std::int64_t> words) {
  // The type and size setters only resize a zero placeholder. set_parameters then replaces it with
  // the real bytes and re-encodes the image, so only the stored type and size fields carry over
  // into it.
  reply.set_operation_result(CommOperationResult::SUCCESS);
  reply.set_parameter_type(CommParameterType::INT);
  // Three words, as in CHIP_SERIAL_NUMBER, give a size of 3 × 4 = 12 bytes. The data section is
  // then 15 + 12 = 27 bytes.
  reply.set_parameter_size(static_cast<std::uint32_t>(words.size()) * CommParameterTypeSize::INT);
  ByteArray parameters;
  for (std::int64_t word : words) {
    auto bytes = int_to_array(word, CommParameterTypeSize::INT).value;
    parameters.insert(parameters.end(), bytes.begin(), bytes.end());
  }
  reply.set_parameters(parameters);
}

// A reply without a value: an acknowledgement (SUCCESS) or a refusal (FAIL).
void answer_without_value(Frame& reply, std::uint8_t operation_result) {
  reply.set_operation_result(operation_result);
  reply.set_parameter_type(CommParameterType::NONE);
  reply.set_parameter_size(CommParameterCount::ZERO * CommParameterTypeSize::NONE);
  reply.set_parameters({});
}

}  // namespace

CommManagerV3APP::CommManagerV3APP() : CommManagerV3APP(CorvelInterface::instance()) {}

CommManagerV3APP::CommManagerV3APP(CorvelInterface& corvel_interface) : corvel_interface_(&corvel_interface) {}

std::uint32_t CommManagerV3APP::control_period_to_microseconds(double seconds) {
  // Worked values: 0.001 s gives 1000 µs. 0.0000004 s rounds to 0 and returns 0. 5000 s gives 5e9
  // µs, which is clamped to 0xFFFFFFFF. NaN fails the `> 0.0` test and returns 0.
  const double microseconds = std::round(seconds * 1e6);
  if (!(microseconds > 0.0)) return 0;  // also NaN
  if (microseconds >= 4294967295.0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(microseconds);
}

CommManagerV3Frame CommManagerV3APP::decode(const CommManagerV3Frame& frame) const {
  CorvelAPP& app = corvel_interface_->corvel_app;
  // A field that get_int cannot supply reads as 0, and the answer is still SUCCESS.
  auto word = [&app](CorvelAPP::Field field) -> std::int64_t { return app.get_int(field).value_or(0); };

  // Because the reply starts as a copy of the request, it keeps the request's function type, mode
  // and read/write byte. Modes that are not rewritten below go back byte for byte.
  Frame reply(frame.data);
  switch (frame.operation_mode) {
    case NONE:
    case ASU_SOFTWARE_VERSION:
      answer_without_value(reply, CommOperationResult::SUCCESS);
      break;
    case INITED_FLAG: answer_words(reply, {word(CorvelAPP::inited_flag)}); break;
    case ERROR_CODE: answer_words(reply, {word(CorvelAPP::error_code)}); break;
    case HARDWARE_VERSION: answer_words(reply, {word(CorvelAPP::hardware_version)}); break;
    case SOFTWARE_VERSION: answer_words(reply, {word(CorvelAPP::software_version)}); break;
    case RELEASE_VERSION: answer_words(reply, {word(CorvelAPP::release_version)}); break;
    case CHIP_SERIAL_NUMBER:
      answer_words(reply, {word(CorvelAPP::chip_serial_number_1), word(CorvelAPP::chip_serial_number_2),
                           word(CorvelAPP::chip_serial_number_3)});
      break;
    case CONTROL_PERIOD:
      // A missing period reads as 0.0 and is sent as 0.
      answer_words(reply, {control_period_to_microseconds(app.get_number(CorvelAPP::control_period).value_or(0.0))});
      break;
    case ROBOT_TYPE: answer_words(reply, {word(CorvelAPP::robot_type)}); break;
    case ROBOT_MECHANISM_TYPE: answer_words(reply, {word(CorvelAPP::robot_mechanism_type)}); break;
    case ROBOT_SERIAL_NUMBER:
      answer_words(reply, {word(CorvelAPP::robot_serial_number_1), word(CorvelAPP::robot_serial_number_2)});
      break;
    case DEBUG_MODE_FLAG:
      // The read/write byte picks reading or writing. Any other code leaves the request echoed.
      switch (frame.read_write) {
        case CommOperationType::READ:
        case CommOperationType::GET:
          answer_words(reply, {word(CorvelAPP::debug_mode_flag)});
          break;
        case CommOperationType::WRITE:
        case CommOperationType::SET:
          // One INT parameter, and all four of its bytes present: a short write is refused
          // rather than stored as a wrong value.
          if (frame.parameter_size == CommParameterCount::ONE * CommParameterTypeSize::INT &&
              frame.parameters.size() >= CommParameterTypeSize::INT) {
            // Only the first four parameter bytes are read, as one integer.
            const auto value = array_to_int(array_slice(frame.parameters, 0, CommParameterTypeSize::INT)).value;
            // Refused when the write could not reach the control process.
            answer_without_value(reply, app.set(CorvelAPP::debug_mode_flag, Json(value)) == FunctionResult::SUCCESS
                                            ? CommOperationResult::SUCCESS
                                            : CommOperationResult::FAIL);
          } else {
            // parameter_size must equal exactly one INT's bytes. A size of 8, for two INTs, is
            // refused, and so is a size the parameters do not fill.
            answer_without_value(reply, CommOperationResult::FAIL);
          }
          break;
        default:
          break;  // echoed
      }
      break;
    default:
      break;  // echoed: the client receives its own request
  }
  return reply;
}

}  // namespace tarvic_core
