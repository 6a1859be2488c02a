/*
 * Drives a group of ActuatorZQMVK members through one batched platform call per kind of request,
 * instead of one call per actuator. The constructor fixes `members_` and `ips` in the same order,
 * so entry k of any group reply belongs to member k. Each period, upload reads feedback, and the
 * error read follows only if it was requested. Download runs each member's target, command and
 * output steps, then download_request. download_request sorts the members by requested mode into
 * reusable address lists and sends them, mode changes first, then one-shot commands, then
 * set-points. Every per-actuator value stays in the members, and the group writes their measured
 * layer and mode fields.
 */
#include "tarvic_core/actuator/zq_actuator_zq_mvk_group.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_actuator_mode_of_operation.hpp"
#include "tarvic_core/predefine/zq_actuator_zq_mvk_control_mode.hpp"

namespace tarvic_core {

namespace {

using Mode = ActuatorZQMVKControlMode;
using Moo = ActuatorModeOfOperation;
using zq_mvk::MVKModeOfOperation;

// Short names for the two results; every method here answers with one of them.
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// The per-period gain download's arguments, built once: no new gain, repeat check on.
const ActuatorDownloadControlPidArgs kNoNewGains{};

// constexpr so it can serve as a case label in the switches below.
constexpr int code(Mode mode) { return enum_value(mode); }

// Looks the platform's zq_mvk operations up on every call; nothing is cached in the group.
ZqMvkOperations& mvk() { return HardwareInterface::instance().platform().zq_mvk(); }

// The five modes that need a mode of operation set on the actuator before their set-points apply;
// one-shot modes such as SERVO_ON are not among them.
bool is_motion_mode(int mode) {
  return mode == code(Mode::POSITION) || mode == code(Mode::VELOCITY) || mode == code(Mode::KINETIC) ||
         mode == code(Mode::CURRENT) || mode == code(Mode::PD);
}

// Translates a group control mode into the platform's mode-of-operation code; any non-motion mode,
// NONE included, maps to MVKModeOfOperation::NONE.
int mode_of_operation_code(int mode) {
  switch (mode) {
    case code(Mode::POSITION):
      return MVKModeOfOperation::POSITION_CONTROL;
    case code(Mode::VELOCITY):
      return MVKModeOfOperation::VELOCITY_CONTROL;
    case code(Mode::KINETIC):
      return MVKModeOfOperation::TORQUE_CONTROL;
    case code(Mode::CURRENT):
      return MVKModeOfOperation::CURRENT_CONTROL;
    case code(Mode::PD):
      return MVKModeOfOperation::PD_CONTROL;
    default:
      return MVKModeOfOperation::NONE;
  }
}

// Renders the long long alternative of the error variant as its digits.
std::string error_value_text(const ActuatorErrorValue& value) {
  if (const auto* number = std::get_if<long long>(&value)) return std::to_string(*number);
  return "[...]";  // the older line's names; a smart actuator never holds them
}

// Only a lower bound: a reply longer than the group passes, and the extra entries are never read.
template <class List>
bool covers(const List& list, std::size_t count) {
  return list.size() >= count;
}

}  // namespace

// Overwrites a string kept from an earlier period where one exists, and grows `items` only past
// its largest size so far; `size` then marks how many entries are live.
void ActuatorZQMVKGroup::IpList::push(const std::string& ip) {
  if (size < items.size()) {
    items[size] = ip;
  } else {
    items.push_back(ip);
  }
  ++size;
}

// Ordering matters: `ips` and `members_` are filled in the order of `actuators`, and both group
// reads rely on that index match.
ActuatorZQMVKGroup::ActuatorZQMVKGroup(const ActuatorList& members, bool use_fast)
    : ActuatorMotorGroup(members), flag_use_fast(use_fast) {
  // Reserving once keeps the two parallel vectors from reallocating while they are filled.
  members_.reserve(actuators.size());
  ips.reserve(actuators.size());
  for (const auto& actuator : actuators) {
    auto* member = dynamic_cast<ActuatorZQMVK*>(actuator.get());
    if (member == nullptr) throw std::invalid_argument("Actuator is not instance of ActuatorBase");
    members_.push_back(member);
    ips.push_back(member->ip);
  }
}

// --- start-up ---------------------------------------------------------------------------

template <class Step>
FunctionResult ActuatorZQMVKGroup::each_member(Step step) {
  // Stops at the first failing member, so later members are never stepped. With members A, B, C, a
  // FAIL from B leaves C untouched and returns FAIL.
  const std::size_t count = members_.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (step(*members_[k]) != kSuccess) return kFail;
  }
  return kSuccess;
}

// The LifecycleOptions are dropped; each member gets default-constructed options.
FunctionResult ActuatorZQMVKGroup::init(const LifecycleOptions&) {
  return each_member([](ActuatorZQMVK& member) { return member.init({}); });
}

FunctionResult ActuatorZQMVKGroup::comm(const LifecycleOptions&) {
  return each_member([](ActuatorZQMVK& member) { return member.comm({}); });
}

FunctionResult ActuatorZQMVKGroup::check(const LifecycleOptions&) {
  return each_member([](ActuatorZQMVK& member) { return member.check({}); });
}

FunctionResult ActuatorZQMVKGroup::subscribe(const LifecycleOptions&) {
  return each_member([](ActuatorZQMVK& member) { return member.subscribe({}); });
}

// --- feedback ---------------------------------------------------------------------------

FunctionResult ActuatorZQMVKGroup::upload(const LifecycleOptions&) {
  // A failed feedback read returns at once, so a pending error request waits until a later period.
  if (upload_measured_position_velocity_current_torque() != kSuccess) return kFail;
  if (flag_upload_measured_error == FlagState::SET) {
    // Clearing the flag before the read makes the request one-shot: a failed error read is not
    // repeated unless the flag is set again.
    flag_upload_measured_error = FlagState::CLEAR;
    upload_measured_error();
  }
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::upload_measured_position_velocity_current_torque() {
  // Both forms take the same address list; flag_use_fast alone picks the channel.
  const ActuatorPvctGroupAnswer answer =
      flag_use_fast ? mvk().zq_mvk_get_pvct_fast_group({.ips = ips}) : mvk().zq_mvk_get_pvct_group({.ips = ips});
  // No lists at all means no member is touched this period.
  if (!answer.has_values) return kFail;
  // Entry k belongs to member k: lists shorter than the group are no reply of this group.
  const std::size_t count = members_.size();
  if (!covers(answer.positions, count) || !covers(answer.velocities, count) || !covers(answer.currents, count) ||
      !covers(answer.torques, count) || !covers(answer.timeouts, count))
    return kFail;
  for (std::size_t k = 0; k < count; ++k) {
    ActuatorZQMVK& member = *members_[k];
    // An entry without a value keeps the member's previous measurement instead of zeroing it.
    if (answer.positions[k]) member.measured_position = *answer.positions[k];
    if (answer.velocities[k]) member.measured_velocity = *answer.velocities[k];
    if (answer.currents[k]) member.measured_current = *answer.currents[k];
    if (answer.torques[k]) member.measured_kinetic = *answer.torques[k];
    // A missing timeout entry counts as 0, so it clears flag_timeout rather than leaving an old
    // SET in place.
    member.flag_timeout = answer.timeouts[k].value_or(0) != 0 ? FlagState::SET : FlagState::CLEAR;
  }
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::upload_measured_error() {
  const ActuatorErrorGroupAnswer answer =
      flag_use_fast ? mvk().zq_mvk_get_error_fast_group({.ips = ips}) : mvk().zq_mvk_get_error_group({.ips = ips});
  // A short or valueless reply returns FAIL before any member is written or logged.
  if (!answer.has_values || !covers(answer.error_codes, members_.size())) return kFail;
  Logger& logger = Logger::instance();
  for (std::size_t k = 0; k < members_.size(); ++k) {
    ActuatorZQMVK& member = *members_[k];
    // The measured layer holds a number: a code that came without a value keeps the last.
    const std::optional<long long>& error_code = answer.error_codes[k];
    if (error_code) member.measured_error_value = *error_code;
    // Every member is logged on each error read, and "None" is printed when its code came back
    // empty.
    logger.print_error("actuator " + member.id +
                       " measured_error_value: " + (error_code ? error_value_text(member.measured_error_value) : "None"));
  }
  return kSuccess;
}

// --- per-period download ----------------------------------------------------------------

FunctionResult ActuatorZQMVKGroup::download(const LifecycleOptions&) {
  // Order matters: outputs are derived from commands, which come from targets, and
  // download_request sends the outputs. The result is SUCCESS whatever the steps return.
  target_to_command();
  command_to_output();
  download_request();
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::target_to_command() {
  for (ActuatorZQMVK* member : members_) member->target_to_command();
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::command_to_output() {
  for (ActuatorZQMVK* member : members_) member->command_to_output();
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_request() {
  // 1. Gains, each member for its own output control mode.
  for (ActuatorZQMVK* member : members_) member->download_control_pid(kNoNewGains);

  // 2. Changes into a motion mode.
  update_ips_.clear();
  // The three update lists stay parallel: index i of each refers to the same member.
  update_control_modes_.clear();
  update_members_.clear();
  for (ActuatorZQMVK* member : members_) {
    const int mode = member->request_control_mode();
    // Only a change into a motion mode is requested. A member whose last downloaded mode was
    // VELOCITY and now requests POSITION is listed; one requesting SERVO_ON or repeating POSITION
    // is not.
    if (member->download_control_mode != mode && is_motion_mode(mode)) {
      update_ips_.push(member->ip);
      update_control_modes_.push_back(mode);
      update_members_.push_back(member);
    }
  }

  // 3. One control-mode request for all of them.
  mode_taken_.clear();
  // mode_taken_ was emptied just above, so the retry loop after sorting does nothing in a period
  // without a mode request.
  if (!update_ips_.empty()) {
    Logger& logger = Logger::instance();
    logger.print_info("ActuatorZQMVKGroup update control_modes = [");
    // Index i of the view matches index i of update_control_modes_, which the log lines rely on.
    const Ips collected = update_ips_.view();
    for (std::size_t i = 0; i < collected.size(); ++i) {
      logger.print_info(collected[i] + " : " + std::string(enum_name(static_cast<Mode>(update_control_modes_[i]))) +
                        " ");
    }
    logger.print_info("]");
    download_command_control_mode(collected, update_control_modes_);
  }

  // 4. Sorting: the state of every member, and its place in the lists of this period.
  for (IpList* list : {&servo_on_ips_, &servo_off_ips_, &servo_reboot_ips_, &servo_zero_ips_, &set_pid_ips_,
                       &clear_fault_ips_, &set_param_ips_, &absolute_ips_})
    list->clear();
  for (IpValueList* list : {&position_, &velocity_, &torque_, &current_, &pd_}) list->clear();

  // Every member gets mode_of_operation and download_control_mode rewritten each period, whatever
  // it requested.
  for (ActuatorZQMVK* member : members_) {
    const int mode = member->request_control_mode();
    // Records the mode of operation the member now runs in and the control mode counted as
    // downloaded.
    const auto row = [member](Moo moo, int downloaded) {
      member->mode_of_operation = enum_value(moo);
      member->download_control_mode = downloaded;
    };
    switch (mode) {
      case code(Mode::SERVO_ON):
        row(Moo::NONE, mode);
        servo_on_ips_.push(member->ip);
        break;
      case code(Mode::SERVO_OFF):
        row(Moo::NONE, mode);
        servo_off_ips_.push(member->ip);
        break;
      case code(Mode::SERVO_REBOOT):
        row(Moo::NONE, mode);
        servo_reboot_ips_.push(member->ip);
        break;
      case code(Mode::SERVO_ZERO):
        row(Moo::NONE, mode);
        servo_zero_ips_.push(member->ip);
        break;
      case code(Mode::SET_PID):
        row(Moo::NONE, mode);
        set_pid_ips_.push(member->ip);
        break;
      case code(Mode::CLEAR_FAULT):
        row(Moo::NONE, mode);
        clear_fault_ips_.push(member->ip);
        break;
      case code(Mode::SET_PARAM):
        row(Moo::NONE, mode);
        set_param_ips_.push(member->ip);
        break;
      case code(Mode::SET_CONFIG):  // the group has no batched configuration: nothing is sent
        row(Moo::NONE, mode);
        break;
      case code(Mode::ABSOLUTE_ZERO):
        row(Moo::NONE, mode);
        absolute_ips_.push(member->ip);
        break;
      case code(Mode::POSITION):
        row(Moo::POSITION, mode);
        position_.push(member->ip, member->output_position);
        break;
      case code(Mode::VELOCITY):
        row(Moo::VELOCITY, mode);
        velocity_.push(member->ip, member->output_velocity);
        break;
      case code(Mode::KINETIC):
        row(Moo::KINETIC, mode);
        torque_.push(member->ip, member->output_kinetic);
        break;
      case code(Mode::CURRENT):
        row(Moo::CURRENT, mode);
        current_.push(member->ip, member->output_current);
        break;
      case code(Mode::PD):
        row(Moo::PD, mode);
        pd_.push(member->ip, member->output_position);
        break;
      default:  // NONE and every mode the line has no request for
        row(Moo::NONE, code(Mode::NONE));
        break;
    }
  }
  // A mode of operation an actuator did not take is asked of it again next period; the
  // actuators that took theirs are not asked again.
  for (std::size_t i = 0; i < update_members_.size() && i < mode_taken_.size(); ++i) {
    if (!mode_taken_[i]) update_members_[i]->download_control_mode = code(Mode::NONE);
  }

  // 5. Sends, one call per kind, one-shot commands first (clear fault before servo zero).
  if (!servo_on_ips_.empty()) download_command_servo_on(servo_on_ips_.view());
  if (!servo_off_ips_.empty()) download_command_servo_off(servo_off_ips_.view());
  if (!servo_reboot_ips_.empty()) download_command_servo_reboot(servo_reboot_ips_.view());
  if (!clear_fault_ips_.empty()) download_command_clear_fault(clear_fault_ips_.view());
  if (!servo_zero_ips_.empty()) download_command_servo_zero(servo_zero_ips_.view());
  if (!set_pid_ips_.empty()) download_command_set_pid(set_pid_ips_.view());
  if (!set_param_ips_.empty()) download_command_set_param(set_param_ips_.view());
  if (!absolute_ips_.empty()) download_command_absolute_zero(absolute_ips_.view());
  // Set-points go out after this period's mode request, so a member just switched gets its first
  // value in the same period.
  if (!position_.ips.empty()) download_command_position_control(position_.ips.view(), position_.values);
  if (!velocity_.ips.empty()) download_command_velocity_control(velocity_.ips.view(), velocity_.values);
  if (!torque_.ips.empty()) download_command_torque_control(torque_.ips.view(), torque_.values);
  if (!current_.ips.empty()) download_command_current_control(current_.ips.view(), current_.values);
  if (!pd_.ips.empty()) download_command_pd_control(pd_.ips.view(), pd_.values);
  return kSuccess;
}

// --- batched commands -------------------------------------------------------------------

FunctionResult ActuatorZQMVKGroup::download_command_control_mode(Ips addresses, std::span<const int> control_modes) {
  // A member buffer, reused so the code list does not allocate once it has grown.
  mode_codes_.clear();
  for (const int mode : control_modes) mode_codes_.push_back(mode_of_operation_code(mode));
  const ActuatorControlModeGroupArgs args{.ips = addresses, .control_modes = mode_codes_};
  // Which actuators took their mode: each one's own result where the answer has them, else
  // the one result for all (the byte channel awaits no reply).
  const std::size_t count = addresses.size();
  // The fast form returns one result, so every address is marked with it.
  if (flag_use_fast) {
    mode_taken_.assign(count, mvk().zq_mvk_set_control_mode_fast_group(args) == kSuccess);
  } else {
    const ActuatorGroupResultsAnswer answer = mvk().zq_mvk_set_control_mode_group(args);
    // Per-address results are used only when the reply covers every address; otherwise the single
    // overall result stands for all of them.
    if (answer.has_values && answer.results.size() >= count) {
      mode_taken_.resize(count);
      for (std::size_t k = 0; k < count; ++k) mode_taken_[k] = answer.results[k] == kSuccess;
    } else {
      mode_taken_.assign(count, answer.result == kSuccess);
    }
  }
  // SUCCESS only if every address took its mode; an empty request also gives SUCCESS.
  return std::find(mode_taken_.begin(), mode_taken_.end(), false) == mode_taken_.end() ? kSuccess : kFail;
}

FunctionResult ActuatorZQMVKGroup::download_command_servo_on(Ips addresses) {
  flag_use_fast ? mvk().zq_mvk_set_servo_on_fast_group({.ips = addresses})
                : mvk().zq_mvk_set_servo_on_group({.ips = addresses});
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_servo_off(Ips addresses) {
  flag_use_fast ? mvk().zq_mvk_set_servo_off_fast_group({.ips = addresses})
                : mvk().zq_mvk_set_servo_off_group({.ips = addresses});
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_servo_reboot(Ips addresses) {
  // The reboot has one batched form, so flag_use_fast is not consulted.
  mvk().zq_mvk_set_servo_reboot_group({.ips = addresses});
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_servo_zero(Ips addresses) {
  // Servo zero goes out as one single-address call per ip, in list order, on both channels.
  for (const std::string& ip : addresses) mvk().zq_mvk_set_servo_zero({.ip = ip});
  return kSuccess;
}

// The addresses are not used; only a warning is printed each period a member requests SET_PID.
FunctionResult ActuatorZQMVKGroup::download_command_set_pid(Ips) {
  Logger::instance().print_warning("ActuatorZQMVKGroup download_command_set_pid is not implemented");
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_clear_fault(Ips addresses) {
  flag_use_fast ? mvk().zq_mvk_set_clear_fault_fast_group({.ips = addresses})
                : mvk().zq_mvk_set_clear_fault_group({.ips = addresses});
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_set_param(Ips) {
  Logger::instance().print_warning("ActuatorZQMVKGroup download_command_set_param is not implemented");
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_absolute_zero(Ips addresses) {
  // Like servo zero, one single-address call per ip.
  for (const std::string& ip : addresses) mvk().zq_mvk_set_absolute_zero({.ip = ip});
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_position_control(Ips addresses, Values command_positions) {
  const ActuatorPositionControlGroupArgs args{.ips = addresses, .command_positions = command_positions};
  // The reply may carry fresh measurements, which the parse writes into the members ahead of the
  // next upload.
  _parse_control_command_result(addresses, flag_use_fast ? mvk().zq_mvk_set_position_control_fast_group(args)
                                                         : mvk().zq_mvk_set_position_control_group(args));
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_velocity_control(Ips addresses, Values command_velocities) {
  // The fast form names its list command_velocitys.
  const FunctionResult result =
      flag_use_fast
          ? mvk().zq_mvk_set_velocity_control_fast_group({.ips = addresses, .command_velocitys = command_velocities})
          : mvk().zq_mvk_set_velocity_control_group({.ips = addresses, .command_velocities = command_velocities});
  // The parse's FAIL is not passed on; this method answers SUCCESS either way.
  _parse_control_command_result(addresses, result);
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_torque_control(Ips addresses, Values command_torques) {
  const ActuatorTorqueControlGroupArgs args{.ips = addresses, .command_torques = command_torques};
  _parse_control_command_result(addresses, flag_use_fast ? mvk().zq_mvk_set_torque_control_fast_group(args)
                                                         : mvk().zq_mvk_set_torque_control_group(args));
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_current_control(Ips addresses, Values command_currents) {
  const ActuatorCurrentControlGroupArgs args{.ips = addresses, .command_currents = command_currents};
  _parse_control_command_result(addresses, flag_use_fast ? mvk().zq_mvk_set_current_control_fast_group(args)
                                                         : mvk().zq_mvk_set_current_control_group(args));
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::download_command_pd_control(Ips addresses, Values command_positions) {
  const ActuatorPositionControlGroupArgs args{.ips = addresses, .command_positions = command_positions};
  _parse_control_command_result(addresses, flag_use_fast ? mvk().zq_mvk_set_pd_control_fast_group(args)
                                                         : mvk().zq_mvk_set_pd_control_group(args));
  return kSuccess;
}

FunctionResult ActuatorZQMVKGroup::_parse_control_command_result(Ips addresses,
                                                                 const ActuatorZQMVKGroupControlResult& result) {
  // A bare result carries no measurements, so no member is written.
  if (const auto* bare = std::get_if<FunctionResult>(&result)) return *bare == kSuccess ? kSuccess : kFail;
  const auto& lists = std::get<ActuatorZQMVKGroupControlLists>(result);
  const std::size_t count = addresses.size();
  // All four lists are checked before any write, so a reply with one bad list changes no member at
  // all.
  for (const auto* list : {&lists.positions, &lists.velocities, &lists.currents, &lists.torques}) {
    if (!*list || !covers(**list, count)) return kFail;
  }
  for (std::size_t k = 0; k < count; ++k) {
    ActuatorZQMVK* member = nullptr;
    // Linear search over the members; when two members share an ip, the first in member order
    // takes the entry.
    for (ActuatorZQMVK* candidate : members_) {
      if (candidate->ip == addresses[k]) {
        member = candidate;
        break;
      }
    }
    if (member == nullptr) continue;  // not an address of this group
    // As in the feedback read, an entry without a value leaves that measurement as it was.
    if (const auto& p = (*lists.positions)[k]) member->measured_position = *p;
    if (const auto& v = (*lists.velocities)[k]) member->measured_velocity = *v;
    if (const auto& c = (*lists.currents)[k]) member->measured_current = *c;
    if (const auto& t = (*lists.torques)[k]) member->measured_kinetic = *t;
  }
  return kSuccess;
}

}  // namespace tarvic_core
