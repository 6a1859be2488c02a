#pragma once
// The DDS channel's object: where a DDS transport keeps what it exchanges. The system defines
// no DDS topic, type or participant, so nothing carries data here yet; the DDS thread only
// logs its start and stop.
#include "tarvic_core/comm/zq_comm_protocol_store.hpp"

namespace tarvic_core {

class CommProtocolDDS : public CommProtocolStore {
 public:
  static CommProtocolDDS& instance();
};

}  // namespace tarvic_core
