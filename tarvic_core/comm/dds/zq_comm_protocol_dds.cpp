/*
 * Provides the process-wide DDS channel object, created on first use.
 */
#include "tarvic_core/comm/dds/zq_comm_protocol_dds.hpp"

namespace tarvic_core {

CommProtocolDDS& CommProtocolDDS::instance() {
  static CommProtocolDDS channel;
  return channel;
}

}  // namespace tarvic_core
