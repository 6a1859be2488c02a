/*
 * Holds the process's single simulator channel object, built on first use.
 */
#include "tarvic_core/comm/sim/zq_comm_protocol_sim.hpp"

namespace tarvic_core {

CommProtocolSim& CommProtocolSim::instance() {
  static CommProtocolSim channel;
  return channel;
}

}  // namespace tarvic_core
