#pragma once
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"

namespace tarvic_core {

// Decoder of function type HARDWARE: every request comes back as it was sent (the manager
// writes the checksum again, which for an accepted request is the one it carried).
class CommManagerV3Hardware {
 public:
  CommManagerV3Frame decode(const CommManagerV3Frame& frame) const { return CommManagerV3Frame(frame.data); }
};

}  // namespace tarvic_core
