#pragma once
#include <cstdint>

#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"

namespace tarvic_core {

class CorvelInterface;

// Decoder of function type APP: the identity, version, period, serial-number and status words
// of the blackboard's app section, each answered as one INT parameter (4 bytes, big-endian);
// a client may write `debug_mode_flag`. Operation modes without an answer of their own are
// echoed unchanged.
class CommManagerV3APP {
 public:
  // Operation modes of this function type.
  static constexpr std::uint32_t NONE = 0x00000000;
  static constexpr std::uint32_t INITED_FLAG = 0x10000101;
  static constexpr std::uint32_t ERROR_CODE = 0x10000102;
  static constexpr std::uint32_t DEBUG_MODE_FLAG = 0x10000103;
  static constexpr std::uint32_t HARDWARE_VERSION = 0x10010101;
  static constexpr std::uint32_t SOFTWARE_VERSION = 0x10010102;
  static constexpr std::uint32_t RELEASE_VERSION = 0x10010103;
  static constexpr std::uint32_t ASU_SOFTWARE_VERSION = 0x10010104;
  static constexpr std::uint32_t CHIP_SERIAL_NUMBER = 0x01010101;
  static constexpr std::uint32_t CONTROL_PERIOD = 0x01010102;
  static constexpr std::uint32_t ETHERNET_TYPE = 0x01010103;
  static constexpr std::uint32_t ETHERNET_TCP_FRAMEWORK_TYPE = 0x01010104;
  static constexpr std::uint32_t ETHERNET_UDP_FRAMEWORK_TYPE = 0x01010105;
  static constexpr std::uint32_t ROBOT_TYPE = 0x01010106;
  static constexpr std::uint32_t ROBOT_MECHANISM_TYPE = 0x01010107;
  static constexpr std::uint32_t ROBOT_COMMUNICATION_PROTOCOL_VERSION = 0x01010108;
  static constexpr std::uint32_t ROBOT_SERIAL_NUMBER = 0x01010109;
  static constexpr std::uint32_t ROBOT_ERROR_CODE = 0x0101010A;
  static constexpr std::uint32_t ROBOT_SENSOR_CAN_ASU_CALIBRATE = 0x0101010B;
  static constexpr std::uint32_t ROBOT_SENSOR_CAN_ASU_CALIBRATE_DEFAULT = 0x0101010C;
  static constexpr std::uint32_t ROBOT_SET_LASTBYTE_IP_AND_PORT = 0x0101010D;

  // Works on the process's blackboard, or on the one given (tests).
  CommManagerV3APP();
  explicit CommManagerV3APP(CorvelInterface& corvel_interface);

  CommManagerV3Frame decode(const CommManagerV3Frame& frame) const;

  // The control period (seconds) as it travels in the CONTROL_PERIOD answer: whole
  // microseconds, rounded to nearest, as an unsigned 32-bit integer (0 for a negative or
  // non-numeric period, 2^32 - 1 at most).
  static std::uint32_t control_period_to_microseconds(double seconds);

 private:
  CorvelInterface* corvel_interface_;
};

}  // namespace tarvic_core
