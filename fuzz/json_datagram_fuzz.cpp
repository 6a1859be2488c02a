// A UDP JSON datagram through the channel of the communication child, then what the child
// pushes up through the exchange to the parent, as the two loops carry it.
#include <span>

#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

TARVIC_FUZZ_TARGET("json_datagram") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  static CorvelInterface child;
  static CorvelInterface parent;
  static CommProtocolJson channel(&child);
  channel.serve(std::span(data, size));
  // One step of each loop, each dictionary as JSON text as the shared store holds it.
  Json request = Json::object();
  child.child_exchange_step(request, Json::object());
  Json response = Json::object();
  const Json crossed = Json::parse(request.dump(-1, ' ', false, Json::error_handler_t::replace), nullptr, false);
  parent.parent_exchange_step(crossed.is_discarded() ? Json::object() : crossed, response);
  child.update_from_parent_process(Json::parse(response.dump(-1, ' ', false, Json::error_handler_t::replace)));
  // The parent's consumer takes whatever command arrived, so no queue only grows.
  CorvelTask& task = parent.corvel_task;
  for (auto [flag, reset] : {std::pair{CorvelTask::flag_work_mode_update, CorvelTask::flag_flag_work_mode_update_reset},
                             std::pair{CorvelTask::flag_task_command_update,
                                       CorvelTask::flag_flag_task_command_update_reset}}) {
    if (task.get_flag(flag) == FlagState::SET) task.set_flag(reset, FlagState::SET);
  }
  return 0;
}
