#pragma once
// The blackboard: one object per process holding every section, giving and taking the
// whole state as one nested map, and carrying the exchange between the control process
// (parent) and the communication process (child).
//
// The whole-state map has the section keys "comm", "app", "hardware", "robot" and "task",
// in this order. The error section and the update client's section are held for the
// channels and the update client and take no part in the map or the exchange.
#include <cstdint>
#include <string_view>

#include "tarvic_core/comm/zq_comm_corvel_app.hpp"
#include "tarvic_core/comm/zq_comm_corvel_comm.hpp"
#include "tarvic_core/comm/zq_comm_corvel_error.hpp"
#include "tarvic_core/comm/zq_comm_corvel_hardware.hpp"
#include "tarvic_core/comm/zq_comm_corvel_ota.hpp"
#include "tarvic_core/comm/zq_comm_corvel_robot.hpp"
#include "tarvic_core/comm/zq_comm_corvel_task.hpp"

namespace tarvic_core {

class CorvelInterface {
 public:
  // The process-wide blackboard. Tests build further ones (a parent and a child side).
  static CorvelInterface& instance();

  CorvelInterface() = default;
  CorvelInterface(const CorvelInterface&) = delete;
  CorvelInterface& operator=(const CorvelInterface&) = delete;

  CorvelComm corvel_comm;
  CorvelAPP corvel_app;
  CorvelHardware corvel_hardware;
  CorvelRobot corvel_robot;
  CorvelTask corvel_task;
  CorvelError corvel_error;
  CorvelOTA corvel_ota;

  // The section under a key of the whole-state map, or of a JSON request ("error" too);
  // nullptr for any other key.
  CorvelBase* section(std::string_view key);

  Json to_dict() const;
  Json read_to_dict() const;
  Json write_to_dict() const;
  Json update_to_parent_process();
  Json update_to_children_process();

  // Each hands every entry of the map whose key is a section key to that section; other keys
  // are ignored and a section's own FAIL (a null or non-object entry) is skipped. FAIL when
  // `dict_value` is no map (null included), and then no section is touched.
  FunctionResult from_dict(const Json& dict_value);
  FunctionResult read_from_dict(const Json& dict_value);
  FunctionResult write_from_dict(const Json& dict_value);
  FunctionResult update_from_parent_process(const Json& dict_value);
  FunctionResult update_from_children_process(const Json& dict_value);

  // Communication child: the writes its channels make outside the task section (which
  // numbers its commands itself) reach the parent each once and stay; see
  // CorvelBase::forward_writes. `epoch` is this child's own number.
  void forward_channel_writes(std::uint64_t epoch);
  // Whether writes can reach the parent now; while not, channels' writes to any section,
  // task commands included, are refused.
  void set_forward_link(bool up);

  // One synchronisation step of each side over the two shared dictionaries: the request
  // dictionary carries commands from the child, the response dictionary state from the
  // parent. A push replaces whole section entries; it never merges fields.
  // Parent: push the state into `response`, then pull the commands from `request`.
  void parent_exchange_step(const Json& request, Json& response);
  // Child: pull the state from `response`, then push the commands into `request`.
  void child_exchange_step(Json& request, const Json& response);
};

}  // namespace tarvic_core
