/*
 * Implements the batched older-line driver for one list of drives of one generation, a list it
 * shares with whoever built it. The address list is taken once at construction in member order,
 * and each batch reply is paired with members by that index; set-point replies are the exception
 * and are matched by address. The calls table points at the generation's platform functions, so
 * one body serves V1 and V2, and current_as_torque decides whether CURRENT is sent as torque. Each
 * period upload reads position, velocity and current unless a one-shot encoder or error read was
 * requested. download runs every member's conversions, then gathers mode changes, set-points and
 * servo commands into one platform call per kind.
 */
#include "tarvic_core/actuator/zq_actuator_yb_zelk_line_group.hpp"

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_common.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"

namespace tarvic_core {

namespace {
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// The drive's input mode per line mode: position 3, velocity 2, torque 1, none 0.
template <class Line>
int input_mode(Line mode) {
  switch (mode) {
    case Line::POSITION: return 3;
    case Line::VELOCITY: return 2;
    case Line::KINETIC: return 1;
    default: return 0;
  }
}

template <class T, class Format>
std::string list_text(std::span<const T> values, Format format) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + format(values[i]);
  return text + "]";
}

// Writes straight to stdout rather than through the logger, adding the newline here.
void print_line(const std::string& text) { std::fputs((text + "\n").c_str(), stdout); }
}  // namespace

template <class Member>
ActuatorYBZELKLineGroup<Member>::ActuatorYBZELKLineGroup(std::shared_ptr<List> members, const YbZelkGroupCalls& calls)
    : actuators(members ? std::move(members) : std::make_shared<List>()), calls_(calls) {
  ips.reserve(actuators->size());
  // ips[i] is the address of (*actuators)[i], and the index loops below rely on that pairing. The
  // list is filled only once, so it keeps the addresses the members had at this point.
  for (const auto& actuator : *actuators) ips.push_back(actuator->ip);
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::init() {
  (yb_zelk_platform().*calls_.init_group)({.ips = ips});
  return kSuccess;
}

template <class Member>
void ActuatorYBZELKLineGroup<Member>::comm(std::span<const FlagState> enables) {
  // A bool array rather than std::vector<bool>, whose packed storage cannot be viewed as a
  // span<const bool>.
  const auto switches = std::make_unique<bool[]>(enables.size());
  // SET means on and every other state means off; the count follows enables, not the number of
  // members.
  for (std::size_t i = 0; i < enables.size(); ++i) switches[i] = enables[i] == FlagState::SET;
  (yb_zelk_platform().*calls_.comm_group)({.ips = ips, .enables = std::span<const bool>(switches.get(), enables.size())});
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload() {
  upload_request();
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload_request() {
  // Copies are taken first. The periodic reading is skipped in any period where either read was
  // requested, even though both flags are cleared below. Example: with encoder SET and error
  // CLEAR, only the encoder read runs, and the next period reads position, velocity and current
  // again.
  const FlagState encoder = flag_enable_upload_measured_flag_encoder;
  const FlagState error = flag_enable_upload_measured_error_value;
  if (encoder == FlagState::CLEAR && error == FlagState::CLEAR) upload_period_reading();
  if (encoder == FlagState::SET) {
    upload_measured_encoder_flag();
    // Cleared whatever the read returned, so a failed read is not repeated.
    flag_enable_upload_measured_flag_encoder = FlagState::CLEAR;
  }
  if (error == FlagState::SET) {
    upload_measured_error_value();
    flag_enable_upload_measured_error_value = FlagState::CLEAR;
  }
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload_period_reading() {
  // The one reading done in a period without a one-shot request.
  return upload_measured_position_velocity_current();
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload_measured_position_velocity_current() {
  const ActuatorPvcGroupAnswer reply = (yb_zelk_platform().*calls_.get_pvc_group)({.ips = ips});
  // A reply with no values, or with a list shorter than the group, gives FAIL and writes no
  // member, since values could not be paired by index.
  if (!reply.has_values) return kFail;
  const std::size_t n = actuators->size();
  if (reply.positions.size() < n || reply.velocities.size() < n || reply.currents.size() < n) return kFail;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = reply.positions[i];
    const auto& v = reply.velocities[i];
    const auto& c = reply.currents[i];
    // A member with any entry missing keeps all its last values, and the other members are still
    // written.
    if (!p || !v || !c) continue;
    Member& member = *(*actuators)[i];
    member.measured_position = *p;
    member.measured_velocity = *v;
    // Kinetic takes the measured current, as in the single-drive read.
    member.measured_kinetic = *c;
    member.measured_current = *c;
  }
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload_measured_encoder_flag() {
  const YbZelkEncoderReadyGroupAnswer reply = (yb_zelk_platform().*calls_.get_encoder_is_ready_group)({.ips = ips});
  const std::size_t n = actuators->size();
  // A missing or short reply writes no flag.
  if (!reply.has_values || reply.encoder_is_ready_flags.size() < n) return kFail;
  for (std::size_t i = 0; i < n; ++i) {
    // A missing entry or a 0 clears the member's encoder flag, so a drive that did not answer
    // reads as not ready.
    const auto& flag = reply.encoder_is_ready_flags[i];
    (*actuators)[i]->flag_encoder = flag && *flag != 0 ? FlagState::SET : FlagState::CLEAR;
  }
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::upload_measured_error_value() {
  const YbZelkErrorGroupAnswer reply = (yb_zelk_platform().*calls_.get_error_group)({.ips = ips});
  if (!reply.has_values) return kFail;
  const std::size_t n = actuators->size();
  if (reply.axis_errors.size() < n || reply.motor_errors.size() < n || reply.encoder_errors.size() < n) return kFail;
  for (std::size_t i = 0; i < n; ++i) {
    Member& member = *(*actuators)[i];
    const auto& axis = reply.axis_errors[i];
    const auto& motor = reply.motor_errors[i];
    const auto& encoder = reply.encoder_errors[i];
    // Only a complete triple replaces the report; otherwise the earlier report stays and is the
    // one printed.
    if (axis && motor && encoder) member.measured_error_value = ActuatorErrorTriple{axis, motor, encoder};
    // Printed for every member, one line each, in member order.
    print_line("actuator_measured_error_value " + yb_zelk_error_value_text(member.measured_error_value));
  }
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download() {
  // Same order as the single drive: the members' conversions first, then one batched request.
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::target_to_command() {
  for (const auto& member : *actuators) member->target_to_command();
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::command_to_output() {
  // Each member's command_to_output fills its output_control_mode_line, which download_request
  // reads.
  for (const auto& member : *actuators) member->command_to_output();
  return kSuccess;
}

template <class Member>
void ActuatorYBZELKLineGroup<Member>::download_request() {
  // The batches are reused each period, and clear keeps their capacity, so once grown they need no
  // new allocation.
  Batches& b = batches_;
  for (auto* list : {&b.update_ips, &b.position_ips, &b.velocity_ips, &b.torque_ips, &b.servo_on_ips, &b.servo_off_ips,
                     &b.servo_reboot_ips, &b.clear_fault_ips, &b.set_servo_zero_ips}) {
    list->clear();
  }
  b.update_control_modes.clear();
  b.positions.clear();
  b.velocitys.clear();
  b.torques.clear();

  // Mode changes. A unified mode without a line mode is no line mode at all: it asks for
  // nothing.
  for (const auto& member : *actuators) {
    if (!member->output_control_mode_line) continue;
    const Line output = *member->output_control_mode_line;
    // Compared with the line mode the group dispatched last period, so a mode is asked for once
    // per change.
    if (output == member->mode_of_operation_output) continue;
    if (output == Line::POSITION || output == Line::VELOCITY) {
      b.update_ips.push_back(member->ip);
      b.update_control_modes.push_back(output);
    } else if (output == Line::KINETIC || (calls_.current_as_torque && output == Line::CURRENT)) {
      b.update_ips.push_back(member->ip);
      b.update_control_modes.push_back(Line::KINETIC);
    }
  }
  // All mode changes go out before any set-point of this period.
  if (!b.update_ips.empty()) download_command_control_mode(b.update_ips, b.update_control_modes);

  // Sorting and bookkeeping.
  using M = ActuatorModeOfOperation;
  for (const auto& member : *actuators) {
    Member& m = *member;
    // A member without a line mode falls to the default case: no operation, and its dispatched
    // mode becomes NONE, so its next motion mode asks for the mode again.
    const Line output = m.output_control_mode_line.value_or(Line::NONE);
    auto record = [&](M mode, Line line, std::vector<std::string>* list) {
      m.mode_of_operation = static_cast<int>(mode);
      m.mode_of_operation_output = line;
      if (list) list->push_back(m.ip);
    };
    switch (output) {
      // Each set-point is pushed together with its address, so positions[k] belongs to
      // position_ips[k].
      case Line::POSITION: record(M::POSITION, Line::POSITION, &b.position_ips); b.positions.push_back(m.output_position); break;
      case Line::VELOCITY: record(M::VELOCITY, Line::VELOCITY, &b.velocity_ips); b.velocitys.push_back(m.output_velocity); break;
      case Line::KINETIC: record(M::KINETIC, Line::KINETIC, &b.torque_ips); b.torques.push_back(m.output_kinetic); break;
      case Line::CURRENT:
        // The member's output_kinetic, not output_current, is what gets sent as torque.
        if (calls_.current_as_torque) {
          record(M::KINETIC, Line::KINETIC, &b.torque_ips);
          b.torques.push_back(m.output_kinetic);
        } else {
          // Without current_as_torque, CURRENT is dispatched as nothing.
          record(M::NONE, Line::NONE, nullptr);
        }
        break;
      case Line::SERVO_ON: record(M::NONE, Line::SERVO_ON, &b.servo_on_ips); break;
      case Line::SERVO_OFF: record(M::NONE, Line::SERVO_OFF, &b.servo_off_ips); break;
      case Line::SERVO_REBOOT: record(M::NONE, Line::SERVO_REBOOT, &b.servo_reboot_ips); break;
      case Line::CLEAR_FAULT: record(M::NONE, Line::CLEAR_FAULT, &b.clear_fault_ips); break;
      case Line::SERVO_ZERO: record(M::NONE, Line::SERVO_ZERO, &b.set_servo_zero_ips); break;
      default: record(M::NONE, Line::NONE, nullptr); break;
    }
  }

  // Set-point batches go first, then the servo commands; an empty batch makes no call.
  if (!b.position_ips.empty()) send_position_control(b.position_ips, b.positions);
  if (!b.velocity_ips.empty()) send_velocity_control(b.velocity_ips, b.velocitys);
  if (!b.torque_ips.empty()) send_torque_control(b.torque_ips, b.torques);
  if (!b.servo_on_ips.empty()) download_command_servo_on(b.servo_on_ips);
  if (!b.servo_off_ips.empty()) download_command_servo_off(b.servo_off_ips);
  if (!b.servo_reboot_ips.empty()) download_command_servo_reboot(b.servo_reboot_ips);
  if (!b.clear_fault_ips.empty()) download_command_clear_fault(b.clear_fault_ips);
  if (!b.set_servo_zero_ips.empty()) download_command_set_servo_zero(b.set_servo_zero_ips);
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_control_mode(std::span<const std::string> ips_,
                                                                    std::span<const Line> control_modes) {
  std::vector<int>& codes = batches_.codes;
  codes.clear();
  // Example: modes [POSITION, KINETIC] become codes [3, 1].
  for (Line mode : control_modes) codes.push_back(input_mode(mode));
  // Prints the addresses, the mode names and the codes, one line each.
  print_line(list_text(ips_, [](const std::string& ip) { return "'" + ip + "'"; }));
  print_line(list_text(control_modes, [](Line mode) { return std::string(enum_name(mode)); }));
  print_line(list_text(std::span<const int>(codes), [](int code) { return std::to_string(code); }));
  const FunctionResult answer =
      (yb_zelk_platform().*calls_.set_control_mode_group)({.ips = ips_, .control_modes = codes});
  // Any platform result other than SUCCESS is reported as FAIL.
  return answer == kSuccess ? kSuccess : kFail;
}

// Replies go to the first member of the same address. A reply that does not cover every
// address would pair values with the wrong drives: it writes no member.
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::distribute_set_point_reply(std::span<const std::string> ips_,
                                                                 const ActuatorPvcListsAnswer& reply) {
  if (!reply.has_values) return kFail;
  const std::size_t n = ips_.size();
  if (reply.positions.size() < n || reply.velocities.size() < n || reply.currents.size() < n) return kFail;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = reply.positions[i];
    const auto& v = reply.velocities[i];
    const auto& c = reply.currents[i];
    // A drive whose reply lacks any of the three values keeps its last reading.
    if (!p || !v || !c) continue;
    for (const auto& member : *actuators) {
      // A linear search per address: n addresses over m members take up to n times m comparisons.
      if (member->ip != ips_[i]) continue;
      member->measured_position = *p;
      member->measured_velocity = *v;
      member->measured_kinetic = *c;
      member->measured_current = *c;
      break;
    }
  }
  return kSuccess;
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::send_position_control(std::span<const std::string> ips_,
                                                                        std::span<const double> command_positions) {
  // A set-point reply carries position, velocity and current, so sending a batch also refreshes
  // the measured layer of the drives in it.
  return distribute_set_point_reply(
      ips_, (yb_zelk_platform().*calls_.set_position_control_group)({.ips = ips_, .command_positions = command_positions}));
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::send_velocity_control(std::span<const std::string> ips_,
                                                                        std::span<const double> command_velocitys) {
  return distribute_set_point_reply(
      ips_, (yb_zelk_platform().*calls_.set_velocity_control_group)({.ips = ips_, .command_velocitys = command_velocitys}));
}

template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::send_torque_control(std::span<const std::string> ips_,
                                                                      std::span<const double> command_torques) {
  return distribute_set_point_reply(
      ips_, (yb_zelk_platform().*calls_.set_torque_control_group)({.ips = ips_, .command_torques = command_torques}));
}

// The servo commands do not check the platform's result; each one reports SUCCESS.
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_servo_on(std::span<const std::string> ips_) {
  (yb_zelk_platform().*calls_.set_servo_on_group)({.ips = ips_});
  return kSuccess;
}
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_servo_off(std::span<const std::string> ips_) {
  (yb_zelk_platform().*calls_.set_servo_off_group)({.ips = ips_});
  return kSuccess;
}
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_servo_reboot(std::span<const std::string> ips_) {
  (yb_zelk_platform().*calls_.set_servo_reboot_group)({.ips = ips_});
  return kSuccess;
}
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_clear_fault(std::span<const std::string> ips_) {
  (yb_zelk_platform().*calls_.set_clear_fault_group)({.ips = ips_});
  return kSuccess;
}
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_set_servo_zero(std::span<const std::string> ips_) {
  (yb_zelk_platform().*calls_.set_servo_zero_group)({.ips = ips_});
  return kSuccess;
}
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_set_param(std::span<const std::string>) { return kSuccess; }
template <class Member>
FunctionResult ActuatorYBZELKLineGroup<Member>::download_command_set_config(std::span<const std::string>) { return kSuccess; }

// Defined only here, so V1 and V2 drives are the only members a group can hold.
template class ActuatorYBZELKLineGroup<ActuatorYBZELKV1>;
template class ActuatorYBZELKLineGroup<ActuatorYBZELKV2>;

}  // namespace tarvic_core
