#pragma once
// The communication section: status of the client links. Read fields only.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

#define TARVIC_CORVEL_COMM_FIELDS(F)         \
  F(flag_ethernet_connect_status, CLEAR, DR) \
  F(flag_heart_beat, CLEAR, DR)              \
  F(error_code, ZERO, DR)

namespace tarvic_core {

TARVIC_CORVEL_TABLE(CorvelCommTable, TARVIC_CORVEL_COMM_FIELDS);

class CorvelComm : public CorvelSection<CorvelCommTable> {
 public:
  static CorvelComm& instance();
};

}  // namespace tarvic_core
