/*
 * Builds and exchanges the actuator's fast-port binary frames: one command byte followed by each
 * value as a big-endian float32, all encoded by frame_of. Setters check registration and send one
 * frame without awaiting a reply, so SUCCESS means sent, not acknowledged. Queries send the bare
 * command byte and let the transport wait for a reply of the expected shape, then decode fixed
 * offsets: 13 bytes for three floats, 17 for four, 5 for one int32. Group forms check every list
 * length and every registration before the first frame goes out. They then read replies back per
 * address from the transport's table.
 */
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"

#include <bit>
#include <cmath>

#include "tarvic_core/hardware/zq/zq_mvk_bytes.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_command_support.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"

namespace tarvic_core::zq_mvk::protocol_fast {

namespace {

using W = MVKFastCommandWord;
constexpr FunctionResult SUCCESS = FunctionResult::SUCCESS;
constexpr FunctionResult FAIL = FunctionResult::FAIL;

// Writes the float's bit pattern high byte first. For example, 1.0f has bits 0x3F800000 and
// appends 3F 80 00 00.
void append_be_float(Bytes& frame, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  frame.push_back(static_cast<std::uint8_t>(bits >> 24));
  frame.push_back(static_cast<std::uint8_t>(bits >> 16));
  frame.push_back(static_cast<std::uint8_t>(bits >> 8));
  frame.push_back(static_cast<std::uint8_t>(bits));
}

// The one encoder of every fast frame: the command byte, then each value as a big-endian
// float32. A finite value that overflows float32 stops the frame (logged for `who`).
std::optional<Bytes> frame_of(W word, std::span<const double> values, std::string_view who) {
  // A frame is 1 + 4·n bytes. For example, three values give 13 bytes: the word, then floats at
  // offsets 1, 5 and 9.
  Bytes frame{fast_byte(word)};
  frame.reserve(1 + 4 * values.size());
  for (double value : values) {
    const float single = static_cast<float>(value);
    // Only finite doubles beyond float range (such as 1e39) stop the frame. NaN and infinity are
    // sent as their float forms, and in-range values are rounded without notice.
    if (std::isfinite(value) && !std::isfinite(single)) {
      logger().print_error(std::string(who) + ": " + py_repr(value) +
                           " does not fit a single-precision float; nothing was sent");
      return std::nullopt;
    }
    append_be_float(frame, single);
  }
  return frame;
}

bool checked_registration(std::string_view server_ip) {
  // Logs one warning per unregistered address; the callers use this to report every missing
  // address.
  if (detail::registered(server_ip)) return true;
  logger().print_warning(std::string(server_ip) + " zq_mvk actuator not registered");
  return false;
}

// One setter frame to one actuator, no reply awaited.
FunctionResult send_frame(std::string_view server_ip, const std::optional<Bytes>& frame) {
  // A frame that failed to encode returns FAIL before the registration check, so nothing is logged
  // about registration. The transport's return value is not looked at.
  if (!frame || !checked_registration(server_ip)) return FAIL;
  fast_protocol_send_recv(server_ip, MVKPort::PORT_FAST, *frame, {.reply_enable = false});
  return SUCCESS;
}

// The reply a query takes: it echoes the query's word and holds the bytes decoded. The
// transport waits for such a reply and drops any other, so a late reply to an earlier query
// of another kind never answers this one.
ReplyShape shape_of(W word, std::size_t span) { return ReplyShape{fast_byte(word), span}; }

bool answers(const std::optional<Bytes>& reply, W word, std::size_t span) {
  // Re-checks the shape on the returned bytes before any offset is read, so a missing or
  // wrong-length reply gives false instead of an out-of-range read.
  return reply && shape_of(word, span).fits(*reply);
}

bool covers_all(std::string_view command, std::string_view name, std::size_t size, std::size_t count) {
  // Longer lists are accepted and their extra entries are ignored; only a shorter list fails.
  if (size >= count) return true;
  logger().print_error(std::string(command) + ": " + std::string(name) + " holds " + std::to_string(size) +
                       " values for " + std::to_string(count) + " actuators; nothing was sent");
  return false;
}

// Frames for every address from the value lists (entry i of each), or nothing (logged) when a
// list is short or a value does not fit a float32.
struct NamedList {
  std::string_view name;
  // Only the lists that a command makes optional are passed as nullptr.
  const Values* values;  // nullptr: absent, 0 for every actuator
};
// Lengths are checked for all lists first. A value that does not fit a float32 at any address
// drops every frame, so the group is commanded entirely or not at all. values is reused for each
// address. Example: positions {1, 2} with current_ffs absent gives frames with values (1, 0) and
// (2, 0).
std::optional<std::vector<Bytes>> group_frames(std::string_view command, W word, Ips server_ips,
                                               std::initializer_list<NamedList> lists) {
  for (const NamedList& list : lists) {
    if (list.values != nullptr && !covers_all(command, list.name, list.values->size(), server_ips.size())) {
      return std::nullopt;
    }
  }
  std::vector<Bytes> frames;
  frames.reserve(server_ips.size());
  std::vector<double> values(lists.size());
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    std::size_t k = 0;
    for (const NamedList& list : lists) values[k++] = list.values != nullptr ? (*list.values)[i] : 0.0;
    auto frame = frame_of(word, values, command);
    if (!frame) return std::nullopt;
    frames.push_back(std::move(*frame));
  }
  return frames;
}

FunctionResult send_group(Ips server_ips, const std::optional<std::vector<Bytes>>& frames) {
  // Registration is checked for the whole group before sending. One unregistered address fails the
  // call after a warning for each missing one, and nothing is sent.
  if (!frames) return FAIL;
  if (!detail::all_registered(server_ips)) {
    for (const auto& ip : server_ips) checked_registration(ip);
    return FAIL;
  }
  fast_protocol_group_send_recv(server_ips, MVKPort::PORT_FAST, *frames, {.reply_enable = false});
  return SUCCESS;
}

std::optional<MVKByteGroupResponse> query_group(Ips server_ips, W word, std::size_t span) {
  // Every address gets the same one-byte query. The transport awaits replies and keeps only those
  // of the given shape.
  const std::vector<Bytes> frames(server_ips.size(), Bytes{fast_byte(word)});
  return fast_protocol_group_send_recv(server_ips, MVKPort::PORT_FAST, frames,
                                       {.reply_enable = true, .answers = shape_of(word, span)});
}

const std::optional<Bytes>* reply_of(const std::optional<MVKByteGroupResponse>& table, std::string_view ip) {
  // The pointer points into the table, which must outlive it. The optional it points to can still
  // be empty for an address that gave no reply.
  if (!table) return nullptr;
  return table->find(ip);
}

}  // namespace

std::optional<Bytes> encode_frame(MVKFastCommandWord word, std::initializer_list<double> values) {
  // The public encoder; a value that does not fit a float32 is logged under the word's enum name.
  return frame_of(word, std::span<const double>(values.begin(), values.size()), enum_name(word));
}

// Enable, disable, clear-fault and the mode setters carry no values and go out as one-byte frames.
FunctionResult fast_set_enable(std::string_view server_ip) { return send_frame(server_ip, encode_frame(W::SET_ENABLE, {})); }
FunctionResult fast_set_disable(std::string_view server_ip) { return send_frame(server_ip, encode_frame(W::SET_DISABLE, {})); }
FunctionResult fast_set_clear_fault(std::string_view server_ip) {
  return send_frame(server_ip, encode_frame(W::SET_CLEAR_FAULT, {}));
}
FunctionResult fast_set_position_mode(std::string_view server_ip) {
  return send_frame(server_ip, encode_frame(W::SET_POSITION_MODE, {}));
}
FunctionResult fast_set_velocity_mode(std::string_view server_ip) {
  return send_frame(server_ip, encode_frame(W::SET_VELOCITY_MODE, {}));
}
FunctionResult fast_set_torque_mode(std::string_view server_ip) {
  return send_frame(server_ip, encode_frame(W::SET_TORQUE_MODE, {}));
}
FunctionResult fast_set_current_mode(std::string_view server_ip) {
  return send_frame(server_ip, encode_frame(W::SET_CURRENT_MODE, {}));
}
FunctionResult fast_set_pd_mode(std::string_view server_ip) { return send_frame(server_ip, encode_frame(W::SET_PD_MODE, {})); }

// The frame order is position, velocity feed-forward, current feed-forward.
FunctionResult fast_set_position_control(std::string_view server_ip, double position, double velocity_ff, double current_ff) {
  return send_frame(server_ip, encode_frame(W::SET_POSITION_CONTROL, {position, velocity_ff, current_ff}));
}
FunctionResult fast_set_velocity_control(std::string_view server_ip, double velocity, double current_ff) {
  return send_frame(server_ip, encode_frame(W::SET_VELOCITY_CONTROL, {velocity, current_ff}));
}
FunctionResult fast_set_torque_control(std::string_view server_ip, double torque) {
  return send_frame(server_ip, encode_frame(W::SET_TORQUE_CONTROL, {torque}));
}
FunctionResult fast_set_current_control(std::string_view server_ip, double current) {
  return send_frame(server_ip, encode_frame(W::SET_CURRENT_CONTROL, {current}));
}
FunctionResult fast_set_pd_control(std::string_view server_ip, double position) {
  return send_frame(server_ip, encode_frame(W::SET_PD_CONTROL, {position}));
}
FunctionResult fast_set_pid_param_imm(std::string_view server_ip, double position_control_kp, double velocity_control_kp,
                                      double velocity_control_ki) {
  return send_frame(server_ip,
                    encode_frame(W::SET_PID_PARAM_IMM, {position_control_kp, velocity_control_kp, velocity_control_ki}));
}
FunctionResult fast_set_pd_param_imm(std::string_view server_ip, double pd_control_kp, double pd_control_kd) {
  return send_frame(server_ip, encode_frame(W::SET_PD_PARAM_IMM, {pd_control_kp, pd_control_kd}));
}

FastPvcReading fast_get_pvc(std::string_view server_ip) {
  // The frame is built once and reused. On any failure the default reading is returned. On success
  // the floats are read at 1, 5 and 9 and the time-out is 0.
  static const Bytes frame{fast_byte(W::GET_PVC)};
  auto reply = fast_protocol_send_recv(server_ip, MVKPort::PORT_FAST, frame, {.answers = shape_of(W::GET_PVC, 13)});
  if (!answers(reply, W::GET_PVC, 13)) return {};
  return {SUCCESS, be_float(*reply, 1), be_float(*reply, 5), be_float(*reply, 9), 0};
}

FastPvctReading fast_get_pvct(std::string_view server_ip) {
  static const Bytes frame{fast_byte(W::GET_PVCT)};
  auto reply = fast_protocol_send_recv(server_ip, MVKPort::PORT_FAST, frame, {.answers = shape_of(W::GET_PVCT, 17)});
  if (!answers(reply, W::GET_PVCT, 17)) return {};
  return {SUCCESS, be_float(*reply, 1), be_float(*reply, 5), be_float(*reply, 9), be_float(*reply, 13), 0};
}

// The reply is 5 bytes: the echoed word, then a big-endian int32 at offset 1.
FastErrorReading fast_get_error(std::string_view server_ip) {
  static const Bytes frame{fast_byte(W::GET_ERROR)};
  auto reply = fast_protocol_send_recv(server_ip, MVKPort::PORT_FAST, frame, {.answers = shape_of(W::GET_ERROR, 5)});
  if (!answers(reply, W::GET_ERROR, 5)) return {};
  return {SUCCESS, be_int32(*reply, 1)};
}

FunctionResult fast_watchdog(std::string_view server_ip, std::string_view version) {
  // Version "v1" probes with the GET_PVC query; any other version sends WATCH_DOG.
  const Bytes frame{version == "v1" ? fast_byte(W::GET_PVC) : fast_byte(W::WATCH_DOG)};
  auto reply = fast_protocol_send_recv(server_ip, MVKPort::PORT_FAST, frame,
                                       {.comm_disable_response = frame, .clear_recv_buffer = true});
  // Any non-empty reply counts as alive. The reply's shape is not checked here.
  return reply && !reply->empty() ? SUCCESS : FAIL;
}

std::optional<FunctionResult> fast_set_mode_of_operation(std::string_view server_ip, int mode_of_operation) {
  // An unknown mode sends nothing and gives an empty result. A known mode gives its setter's
  // result.
  switch (mode_of_operation) {
    case MVKModeOfOperation::POSITION_CONTROL: return fast_set_position_mode(server_ip);
    case MVKModeOfOperation::VELOCITY_CONTROL: return fast_set_velocity_mode(server_ip);
    case MVKModeOfOperation::TORQUE_CONTROL: return fast_set_torque_mode(server_ip);
    case MVKModeOfOperation::CURRENT_CONTROL: return fast_set_current_mode(server_ip);
    case MVKModeOfOperation::PD_CONTROL: return fast_set_pd_mode(server_ip);
    default: return std::nullopt;
  }
}

// ---- groups -------------------------------------------------------------------------------

FunctionResult fast_set_enable_group(Ips server_ips) {
  return send_group(server_ips, group_frames("fast_set_enable_group", W::SET_ENABLE, server_ips, {}));
}
FunctionResult fast_set_disable_group(Ips server_ips) {
  return send_group(server_ips, group_frames("fast_set_disable_group", W::SET_DISABLE, server_ips, {}));
}
FunctionResult fast_set_clear_fault_group(Ips server_ips) {
  return send_group(server_ips, group_frames("fast_set_clear_fault_group", W::SET_CLEAR_FAULT, server_ips, {}));
}

FunctionResult fast_set_mode_of_operation_group(Ips server_ips, const std::vector<int>& mode_of_operations) {
  // Checked before the first actuator is commanded, so a short list never leaves the group
  // half switched.
  if (!covers_all("fast_set_mode_of_operation_group", "mode_of_operations", mode_of_operations.size(), server_ips.size())) {
    return FAIL;
  }
  if (!detail::all_registered(server_ips)) {
    for (const auto& ip : server_ips) checked_registration(ip);
    return FAIL;
  }
  // Each actuator is switched by its own single frame. The per-actuator results are ignored and
  // unknown modes are skipped without a log line, yet the call still returns SUCCESS.
  for (std::size_t i = 0; i < server_ips.size(); ++i) fast_set_mode_of_operation(server_ips[i], mode_of_operations[i]);
  return SUCCESS;
}

FunctionResult fast_set_position_control_group(Ips server_ips, const Values& positions,
                                               const std::optional<Values>& velocity_ffs,
                                               const std::optional<Values>& current_ffs) {
  // positions is required. An absent feed-forward list sends 0 for every actuator.
  return send_group(server_ips, group_frames("fast_set_position_control_group", W::SET_POSITION_CONTROL, server_ips,
                                             {{"positions", &positions},
                                              {"velocity_ffs", velocity_ffs ? &*velocity_ffs : nullptr},
                                              {"current_ffs", current_ffs ? &*current_ffs : nullptr}}));
}

FunctionResult fast_set_velocity_control_group(Ips server_ips, const Values& velocities,
                                               const std::optional<Values>& current_ffs) {
  return send_group(server_ips, group_frames("fast_set_velocity_control_group", W::SET_VELOCITY_CONTROL, server_ips,
                                             {{"velocities", &velocities},
                                              {"current_ffs", current_ffs ? &*current_ffs : nullptr}}));
}

FunctionResult fast_set_torque_control_group(Ips server_ips, const Values& torques) {
  return send_group(server_ips,
                    group_frames("fast_set_torque_control_group", W::SET_TORQUE_CONTROL, server_ips, {{"torques", &torques}}));
}

FunctionResult fast_set_current_control_group(Ips server_ips, const Values& currents) {
  return send_group(server_ips, group_frames("fast_set_current_control_group", W::SET_CURRENT_CONTROL, server_ips,
                                             {{"currents", &currents}}));
}

FunctionResult fast_set_pd_control_group(Ips server_ips, const Values& positions) {
  return send_group(server_ips,
                    group_frames("fast_set_pd_control_group", W::SET_PD_CONTROL, server_ips, {{"positions", &positions}}));
}

// All three gain lists are required and must each cover every address.
FunctionResult fast_set_pid_param_imm_group(Ips server_ips, const Values& position_control_kps,
                                            const Values& velocity_control_kps, const Values& velocity_control_kis) {
  return send_group(server_ips, group_frames("fast_set_pid_param_imm_group", W::SET_PID_PARAM_IMM, server_ips,
                                             {{"position_control_kps", &position_control_kps},
                                              {"velocity_control_kps", &velocity_control_kps},
                                              {"velocity_control_kis", &velocity_control_kis}}));
}

FunctionResult fast_set_pd_param_imm_group(Ips server_ips, const Values& pd_control_kps, const Values& pd_control_kds) {
  return send_group(server_ips, group_frames("fast_set_pd_param_imm_group", W::SET_PD_PARAM_IMM, server_ips,
                                             {{"pd_control_kps", &pd_control_kps}, {"pd_control_kds", &pd_control_kds}}));
}

FastGroupPvcReading fast_get_pvc_group(Ips server_ips) {
  const std::size_t n = server_ips.size();
  // Prepared so that a failed query leaves every value empty and every time-out 1.
  FastGroupPvcReading out{FunctionResult::FAIL, std::vector<std::optional<double>>(n), std::vector<std::optional<double>>(n),
                          std::vector<std::optional<double>>(n), std::vector<int>(n, 1)};
  auto table = query_group(server_ips, W::GET_PVC, 13);
  if (!table) return out;
  // SUCCESS as soon as any table comes back, even if no actuator answered. An address with a
  // missing or wrongly shaped reply keeps time-out 1 and empty values.
  out.result = SUCCESS;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Bytes>* reply = reply_of(table, server_ips[i]);
    if (reply == nullptr || !answers(*reply, W::GET_PVC, 13)) continue;
    out.positions[i] = be_float(**reply, 1);
    out.velocities[i] = be_float(**reply, 5);
    out.currents[i] = be_float(**reply, 9);
    out.timeouts[i] = 0;
  }
  return out;
}

FastGroupPvctReading fast_get_pvct_group(Ips server_ips) {
  const std::size_t n = server_ips.size();
  FastGroupPvctReading out{FunctionResult::FAIL,
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<std::optional<double>>(n),
                           std::vector<int>(n, 1)};
  // Same flow as fast_get_pvc_group with a 17-byte reply: torque is read at offset 13.
  auto table = query_group(server_ips, W::GET_PVCT, 17);
  if (!table) return out;
  out.result = SUCCESS;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Bytes>* reply = reply_of(table, server_ips[i]);
    if (reply == nullptr || !answers(*reply, W::GET_PVCT, 17)) continue;
    out.positions[i] = be_float(**reply, 1);
    out.velocities[i] = be_float(**reply, 5);
    out.currents[i] = be_float(**reply, 9);
    out.torques[i] = be_float(**reply, 13);
    out.timeouts[i] = 0;
  }
  return out;
}

FastGroupErrors fast_get_error_group(Ips server_ips) {
  // One empty slot per address. A failed query or an address that did not answer leaves its slot
  // empty.
  FastGroupErrors out{FunctionResult::FAIL, std::vector<std::optional<std::int32_t>>(server_ips.size())};
  auto table = query_group(server_ips, W::GET_ERROR, 5);
  if (!table) return out;
  out.result = SUCCESS;
  for (std::size_t i = 0; i < server_ips.size(); ++i) {
    const std::optional<Bytes>* reply = reply_of(table, server_ips[i]);
    if (reply == nullptr || !answers(*reply, W::GET_ERROR, 5)) continue;
    out.errors[i] = be_int32(**reply, 1);
  }
  return out;
}

}  // namespace tarvic_core::zq_mvk::protocol_fast
