#pragma once
// The simulator channel's object (UDP port 12345): the last datagram and the reply that the
// simulator thread sends back after every datagram. The reply is empty until an application
// calls send().
#include <cstddef>

#include "tarvic_core/comm/zq_comm_protocol_store.hpp"

namespace tarvic_core {

class CommProtocolSim : public CommProtocolStore {
 public:
  // The largest datagram, in bytes, that the simulator thread reads at once.
  static constexpr std::size_t RECEIVE_DATA_MAX_LENGTH = 1024;

  static CommProtocolSim& instance();
};

}  // namespace tarvic_core
