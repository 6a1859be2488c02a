#pragma once
#include <cstdint>

#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"

namespace tarvic_core {

class CorvelInterface;

// Decoder of function type COMMUNICATION, the link-level operations of a client: a heart beat
// is acknowledged and raises the blackboard's heart-beat flag, an error-code query is
// acknowledged, anything else is answered FAIL. Replies carry no parameters.
class CommManagerV3Communication {
 public:
  // Operation modes of this function type.
  static constexpr std::uint32_t NONE = 0x00000000;
  static constexpr std::uint32_t HEART_BEAT = 0x01010101;
  static constexpr std::uint32_t ERROR_CODE = 0x07FFFFFF;
  static constexpr std::uint32_t SYSTEM_ERROR = 0x06FFFFFF;

  // Works on the process's blackboard, or on the one given (tests).
  CommManagerV3Communication();
  explicit CommManagerV3Communication(CorvelInterface& corvel_interface);

  CommManagerV3Frame decode(const CommManagerV3Frame& frame) const;

 private:
  CorvelInterface* corvel_interface_;
};

}  // namespace tarvic_core
