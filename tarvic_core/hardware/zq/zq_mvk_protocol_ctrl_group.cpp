// Group forms of the control-port commands: one request per address through the JSON group
// transport, results read back per address in the order of server_ips.
#include "tarvic_core/hardware/zq/zq_mvk_command_support.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"

namespace tarvic_core::zq_mvk::protocol_ctrl {

using detail::covers;
using detail::entry_of;
using detail::make_request;
using detail::number_of;
using detail::value_of;

namespace {

// Pairs a request key with a pointer to the caller's optional list. The list stays owned by the
// args struct, so a Field lives only for the one call. A null optional (absent list) means the key
// is left out of every request.
struct Field {
  std::string_view key;
  const ValueList* values;
};

// One request per address with the given fields (an absent list is left out, an empty entry
// is sent as null); nothing when a list is short (logged).
std::optional<std::vector<Json>> build(std::string_view command, std::string_view method, std::string_view target,
                                       std::span<const std::string> server_ips, std::initializer_list<Field> fields,
                                       std::initializer_list<std::string_view> list_names) {
  // Each field takes the next name from list_names, with no bounds check, so list_names must hold
  // at least as many entries as fields. Every caller in this file passes equal counts.
  auto name = list_names.begin();
  for (const Field& field : fields) {
    // Every list is checked before any request is built, so one short list gives nothing and no
    // actuator is addressed.
    if (!covers(command, *name++, *field.values, server_ips.size())) return std::nullopt;
  }
  std::vector<Json> requests;
  requests.reserve(server_ips.size());
  // Request i takes entry i of each list. For example, positions {1.5, empty} with velocity_ffs
  // absent gives request 0 "position":1.5 and request 1 "position":null, and neither request has
  // "velocity_ff".
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    Json request = make_request(method, target);
    for (const Field& field : fields) {
      if (!*field.values) continue;
      const auto& entry = (**field.values)[i];
      request[std::string(field.key)] = entry ? Json(*entry) : Json();
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

// The requests go out on the control port as one group. The result is a per-address table of
// replies, or nothing when no reply is awaited or the transport refused the call.
std::optional<Json> exchange(std::span<const std::string> server_ips, std::vector<Json>& requests,
                             bool reply_enable = true) {
  return json_protocol_group_send_recv(server_ips, MVKPort::PORT_CTRL, requests, {.reply_enable = reply_enable});
}

// Gives a reading with every value empty, every time-out 1 and result left at FAIL, so an early
// failure reads as "all timed out". The requires check lets one template serve readings with and
// without torques.
template <class Reading>
Reading sized(std::size_t n) {
  Reading reading;
  reading.positions.assign(n, std::nullopt);
  reading.velocities.assign(n, std::nullopt);
  reading.currents.assign(n, std::nullopt);
  if constexpr (requires { reading.torques; }) reading.torques.assign(n, std::nullopt);
  reading.timeouts.assign(n, 1);
  return reading;
}

// The five (or four) lists of measured values; `sent` tells whether the call went out.
template <class Reading>
Reading measured_lists(std::span<const std::string> server_ips, const std::optional<Json>& table, bool sent) {
  Reading reading = sized<Reading>(server_ips.size());
  // result records only whether the call went out; actuators that did not answer show up per
  // address through their time-outs.
  reading.result = sent ? FunctionResult::SUCCESS : FunctionResult::FAIL;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const Json* entry = entry_of(table, server_ips[i]);
    if (entry == nullptr) continue;  // no table, or communication off: time-out 1, no values
    const auto data = entry->find("data");
    // The time-out clears only when the entry has a non-null "data". The measurements are read
    // from the entry whatever "data" holds.
    reading.timeouts[i] = (data == entry->end() || data->is_null()) ? 1 : 0;
    reading.positions[i] = number_of(*entry, "position");
    reading.velocities[i] = number_of(*entry, "velocity");
    reading.currents[i] = number_of(*entry, "current");
    if constexpr (requires { reading.torques; }) reading.torques[i] = number_of(*entry, "torque");
  }
  return reading;
}

// result is SUCCESS whenever a table came back, even if no address answered. Each address gets the
// integer under "return" in its entry, read as a FunctionResult. A missing or non-integer value
// stays empty.
GroupResults result_codes(std::span<const std::string> server_ips, const std::optional<Json>& table) {
  GroupResults out;
  out.result = table ? FunctionResult::SUCCESS : FunctionResult::FAIL;
  out.results.assign(server_ips.size(), std::nullopt);
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const Json* entry = entry_of(table, server_ips[i]);
    if (entry == nullptr) continue;
    const Json code = value_of(*entry, "return");
    if (code.is_number_integer()) out.results[i] = static_cast<FunctionResult>(code.get<int>());
  }
  return out;
}

template <class Reading>
Reading measured_group(std::string_view command, std::string_view target, std::span<const std::string> server_ips,
                       std::initializer_list<Field> fields, std::initializer_list<std::string_view> names,
                       bool reply_enable) {
  // Every set-point command goes out as SET. The field keys are the singular names and list_names
  // are the plural names used in log lines.
  auto requests = build(command, "SET", target, server_ips, fields, names);
  // A short list returns the sized reading: FAIL, no values, every time-out 1.
  if (!requests) return sized<Reading>(server_ips.size());
  // The transport gives nothing both for a call without replies and for one it refused (an
  // address not registered); tell them apart by the registration.
  auto table = exchange(server_ips, *requests, reply_enable);
  // Example: with reply_enable false and every address registered, table is empty but sent is
  // true, so the result is SUCCESS with every time-out 1 and no values.
  const bool sent = table.has_value() || (!reply_enable && detail::all_registered(server_ips));
  return measured_lists<Reading>(server_ips, table, sent);
}

GroupResults control_word_group(std::span<const std::string> server_ips, int word) {
  // The same word goes to every address, so the length check in set_control_word_group always
  // passes.
  return set_control_word_group(server_ips, std::vector<std::optional<int>>(server_ips.size(), word));
}

}  // namespace

GroupPvcReading get_pvc_group(std::span<const std::string> server_ips) {
  // One identical GET /measured request is copied for each address. get_pvct_group differs only in
  // also reading torque.
  std::vector<Json> requests(server_ips.size(), make_request("GET", "/measured"));
  auto table = exchange(server_ips, requests);
  return measured_lists<GroupPvcReading>(server_ips, table, table.has_value());
}

GroupPvctReading get_pvct_group(std::span<const std::string> server_ips) {
  std::vector<Json> requests(server_ips.size(), make_request("GET", "/measured"));
  auto table = exchange(server_ips, requests);
  return measured_lists<GroupPvctReading>(server_ips, table, table.has_value());
}

GroupResults get_state_group(std::span<const std::string> server_ips) {
  // Each address's state is the integer under "return" in its reply, as result_codes reads it.
  std::vector<Json> requests(server_ips.size(), make_request("GET", "/state"));
  return result_codes(server_ips, exchange(server_ips, requests));
}

GroupErrorCodes get_error_code_group(std::span<const std::string> server_ips) {
  std::vector<Json> requests(server_ips.size(), make_request("GET", "/error_code"));
  auto table = exchange(server_ips, requests);
  GroupErrorCodes out;
  out.result = table ? FunctionResult::SUCCESS : FunctionResult::FAIL;
  // A missing address or key keeps null, so error_codes stays parallel to server_ips.
  out.error_codes.assign(server_ips.size(), Json());
  Json printed = Json::array();
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    if (const Json* entry = entry_of(table, server_ips[i])) out.error_codes[i] = value_of(*entry, "error_code");
    printed.push_back(out.error_codes[i]);
  }
  // The list is logged in address order, nulls included, and only when a table came back.
  if (table) logger().print_debug("error_code=" + py_repr(printed));
  return out;
}

GroupResults set_control_word_group(std::span<const std::string> server_ips, const IntList& control_words) {
  // A short list gives FAIL with one empty result per address, and nothing is sent.
  if (!covers("set_control_word_group", "control_words", control_words, server_ips.size())) {
    return {FunctionResult::FAIL, std::vector<std::optional<FunctionResult>>(server_ips.size())};
  }
  std::vector<Json> requests;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    Json request = make_request("SET", "/control_word");
    // An absent list leaves "control_word" out of every request. An empty entry is sent as null.
    if (control_words) request["control_word"] = (*control_words)[i] ? Json(*(*control_words)[i]) : Json();
    requests.push_back(std::move(request));
  }
  return result_codes(server_ips, exchange(server_ips, requests));
}

// These four forms differ only in the control word sent to every address.
GroupResults set_enable_group(std::span<const std::string> server_ips) {
  return control_word_group(server_ips, MVKControlWord::SERVO_ON);
}
GroupResults set_disable_group(std::span<const std::string> server_ips) {
  return control_word_group(server_ips, MVKControlWord::SERVO_OFF);
}
GroupResults set_clear_fault_group(std::span<const std::string> server_ips) {
  return control_word_group(server_ips, MVKControlWord::CLEAR_FAULT);
}
GroupResults set_calibrate_encoder_group(std::span<const std::string> server_ips) {
  return control_word_group(server_ips, MVKControlWord::CALIBRATE_ENCODER);
}

GroupResults set_mode_of_operation_group(std::span<const std::string> server_ips, const IntList& mode_of_operations) {
  // Same rules as set_control_word_group: a short list sends nothing, an absent list omits the key
  // and an empty entry is sent as null.
  if (!covers("set_mode_of_operation_group", "mode_of_operations", mode_of_operations, server_ips.size())) {
    return {FunctionResult::FAIL, std::vector<std::optional<FunctionResult>>(server_ips.size())};
  }
  std::vector<Json> requests;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    Json request = make_request("SET", "/mode_of_operation");
    if (mode_of_operations) {
      request["mode_of_operation"] = (*mode_of_operations)[i] ? Json(*(*mode_of_operations)[i]) : Json();
    }
    requests.push_back(std::move(request));
  }
  return result_codes(server_ips, exchange(server_ips, requests));
}

GroupPvctReading set_position_control_group(std::span<const std::string> server_ips, const PositionControlGroupArgs& args) {
  // Each field uses its reply-less or replying form according to args.reply_enable. The list names
  // appear only in the log line for a short list.
  return measured_group<GroupPvctReading>(
      "set_position_control_group", "/position_control", server_ips,
      {{"position", &args.positions}, {"velocity_ff", &args.velocity_ffs}, {"current_ff", &args.current_ffs}},
      {"positions", "velocity_ffs", "current_ffs"}, args.reply_enable);
}

GroupPvctReading set_velocity_control_group(std::span<const std::string> server_ips, const VelocityControlGroupArgs& args) {
  return measured_group<GroupPvctReading>("set_velocity_control_group", "/velocity_control", server_ips,
                                          {{"velocity", &args.velocities}, {"current_ff", &args.current_ffs}},
                                          {"velocities", "current_ffs"}, args.reply_enable);
}

GroupPvctReading set_torque_control_group(std::span<const std::string> server_ips, const TorqueControlGroupArgs& args) {
  return measured_group<GroupPvctReading>("set_torque_control_group", "/torque_control", server_ips,
                                          {{"torque", &args.torques}}, {"torques"}, args.reply_enable);
}

GroupPvctReading set_current_control_group(std::span<const std::string> server_ips, const CurrentControlGroupArgs& args) {
  return measured_group<GroupPvctReading>("set_current_control_group", "/current_control", server_ips,
                                          {{"current", &args.currents}}, {"currents"}, args.reply_enable);
}

GroupPvctReading set_pd_control_group(std::span<const std::string> server_ips, const PdControlGroupArgs& args) {
  return measured_group<GroupPvctReading>("set_pd_control_group", "/pd_control", server_ips,
                                          {{"position", &args.positions}, {"velocity", &args.velocities}},
                                          {"positions", "velocities"}, args.reply_enable);
}

}  // namespace tarvic_core::zq_mvk::protocol_ctrl
