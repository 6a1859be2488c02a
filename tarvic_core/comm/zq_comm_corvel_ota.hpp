#pragma once
// The update client's flags: whether the update server answers, whether it offers another
// version, and a request to fetch it. Outside the whole-state map and the exchange between
// processes: the update process owns its own blackboard.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

#define TARVIC_CORVEL_OTA_FIELDS(F)   \
  F(flag_server_reachable, CLEAR, DR) \
  F(flag_update_avaliable, CLEAR, DR) \
  F(flag_do_update, CLEAR, DW)

namespace tarvic_core {

TARVIC_CORVEL_TABLE(CorvelOTATable, TARVIC_CORVEL_OTA_FIELDS);

class CorvelOTA : public CorvelSection<CorvelOTATable> {
 public:
  static CorvelOTA& instance();
};

}  // namespace tarvic_core
