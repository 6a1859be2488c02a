#pragma once
// Shared pieces of the family adapters: the once-per-operation log of a missing driver
// operation, the guard that keeps an exception of a driver inside the platform, the
// forwarding over a generation's table of operations, and the answers both actuator lines
// give.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/hardware/zq_hardware_args.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"

namespace tarvic_core {

// Logs "<adapter> answers FAIL: <module> has no <operation>" the first time an adapter meets
// a missing operation; later calls answer FAIL silently, so the control loop does not flood
// the log once per period.
class HardwareMissingOperationLog {
 public:
  void report(std::string_view adapter, std::string_view module, std::string_view operation) {
    {
      std::lock_guard lock(mutex_);
      if (!reported_.emplace(adapter).second) return;
    }
    hardware_logger().print_error(fmt::format("{} answers FAIL: {} has no {}", adapter, module, operation));
  }

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> reported_;
};

// Runs `body`; an exception out of a driver becomes the adapter's failure answer and one
// error line, never a crash of the calling thread.
template <class R, class Body>
R hardware_guarded(std::string_view adapter, R failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    hardware_logger().print_error(fmt::format("{} failed: {}", adapter, error.what()));
  } catch (...) {
    hardware_logger().print_error(fmt::format("{} failed", adapter));
  }
  return failure;
}

// The answers both actuator lines' adapters give.
namespace adapter_answers {

inline FunctionResult success_or_fail(FunctionResult result) {
  return result == FunctionResult::SUCCESS ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

// SUCCESS when there is one result per address and each is SUCCESS (`Results` holds
// FunctionResult or std::optional<FunctionResult>).
template <class Results>
FunctionResult all_succeeded(const Results& results, std::size_t n) {
  if (results.size() != n) return FunctionResult::FAIL;
  const bool all = std::all_of(results.begin(), results.end(), [](const auto& r) { return r == FunctionResult::SUCCESS; });
  return all ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

// `each(address)` for every address, one after the other, each finished before the next is
// asked; SUCCESS when every one answered SUCCESS.
template <class Each>
FunctionResult each_in_turn(std::span<const std::string> ips, Each&& each) {
  FunctionResult result = FunctionResult::SUCCESS;
  for (const std::string& ip : ips) {
    if (each(ip) != FunctionResult::SUCCESS) result = FunctionResult::FAIL;
  }
  return result;
}

// A read without a usable answer: FAIL, no values, the time-out mark 1 (one entry per address
// for groups).
inline ActuatorPvcAnswer pvc_no_reading() {
  return {.result = FunctionResult::FAIL, .has_values = true, .timeout = 1};
}

inline ActuatorPvctAnswer pvct_no_reading() {
  return {.result = FunctionResult::FAIL, .has_values = true, .timeout = 1};
}

inline ActuatorPvcGroupAnswer pvc_group_no_reading(std::size_t n) {
  return {.result = FunctionResult::FAIL,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n),
          .timeouts = std::vector<std::optional<int>>(n, 1)};
}

inline ActuatorPvctGroupAnswer pvct_group_no_reading(std::size_t n) {
  return {.result = FunctionResult::FAIL,
          .has_values = true,
          .positions = std::vector<std::optional<double>>(n),
          .velocities = std::vector<std::optional<double>>(n),
          .currents = std::vector<std::optional<double>>(n),
          .torques = std::vector<std::optional<double>>(n),
          .timeouts = std::vector<std::optional<int>>(n, 1)};
}

// A group reading of a driver (`result`, the per-address lists and integer `timeouts`) as the
// platform's answer; a failed call, or a list of another length than the addresses, is no
// reading.
template <class Reading>
ActuatorPvcGroupAnswer pvc_group_answer(const Reading& reading, std::size_t n) {
  const bool whole = reading.positions.size() == n && reading.velocities.size() == n &&
                     reading.currents.size() == n && reading.timeouts.size() == n;
  if (reading.result != FunctionResult::SUCCESS || !whole) return pvc_group_no_reading(n);
  return {.result = FunctionResult::SUCCESS,
          .has_values = true,
          .positions = reading.positions,
          .velocities = reading.velocities,
          .currents = reading.currents,
          .timeouts = std::vector<std::optional<int>>(reading.timeouts.begin(), reading.timeouts.end())};
}

template <class Reading>
ActuatorPvctGroupAnswer pvct_group_answer(const Reading& reading, std::size_t n) {
  const bool whole = reading.positions.size() == n && reading.velocities.size() == n &&
                     reading.currents.size() == n && reading.torques.size() == n && reading.timeouts.size() == n;
  if (reading.result != FunctionResult::SUCCESS || !whole) return pvct_group_no_reading(n);
  return {.result = FunctionResult::SUCCESS,
          .has_values = true,
          .positions = reading.positions,
          .velocities = reading.velocities,
          .currents = reading.currents,
          .torques = reading.torques,
          .timeouts = std::vector<std::optional<int>>(reading.timeouts.begin(), reading.timeouts.end())};
}

// The values a one-device operation hands its driver, in the driver's order: the address,
// then the command values.
inline auto call_values(const HardwareIpArgs& a) { return std::tuple(a.ip); }
inline auto call_values(const HardwareCommArgs& a) { return std::tuple(a.ip, a.enable); }
inline auto call_values(const HardwareSubscribeArgs& a) { return std::tuple(a.ip, a.enable); }
inline auto call_values(const ActuatorControlModeArgs& a) { return std::tuple(a.ip, a.control_mode); }
inline auto call_values(const ActuatorPositionControlArgs& a) {
  return std::tuple(a.ip, a.command_position, a.velocity_ff, a.current_ff);
}
inline auto call_values(const ActuatorVelocityControlArgs& a) { return std::tuple(a.ip, a.command_velocity, a.current_ff); }
inline auto call_values(const ActuatorTorqueControlArgs& a) { return std::tuple(a.ip, a.command_torque); }
inline auto call_values(const ActuatorCurrentControlArgs& a) { return std::tuple(a.ip, a.command_current); }
inline auto call_values(const ActuatorPdControlArgs& a) { return std::tuple(a.ip, a.command_position); }

// A command's answer as its result: a FunctionResult, an answer struct's `result`, or an
// optional result (empty: nothing was sent).
template <class Answer>
FunctionResult result_of(const Answer& answer) {
  if constexpr (std::is_same_v<Answer, FunctionResult>) {
    return answer;
  } else if constexpr (requires { answer.result; }) {
    return answer.result;
  } else {
    return answer.value_or(FunctionResult::FAIL);
  }
}

// A group command's answer as one result: SUCCESS when every one of the n devices took it
// (per-address results, a struct of them behind its own `result`, or one result for all).
template <class Answer>
FunctionResult group_result_of(const Answer& answer, std::size_t n) {
  if constexpr (std::is_same_v<Answer, FunctionResult>) {
    return success_or_fail(answer);
  } else if constexpr (requires { answer.results; }) {
    return answer.result == FunctionResult::SUCCESS ? all_succeeded(answer.results, n) : FunctionResult::FAIL;
  } else {
    return all_succeeded(answer, n);
  }
}

}  // namespace adapter_answers

// An adapter over a generation's table of operations (one std::function slot per operation,
// empty where the generation lacks it; the table itself may be missing): what every one of
// its operations does around the driver call, and the forwarding kinds that both actuator
// lines share. A family's adapter lists its operations of these kinds in a table of rows
// (operation, kind, slot) and defines each row with TARVIC_HARDWARE_TABLE_OPERATION.
template <class Table>
class HardwareTableAdapter {
 public:
  // `module` names the generation in the log; `init_line` begins the init operation's line
  // ("YB ZELK init: ", followed by the address and "...").
  HardwareTableAdapter(std::shared_ptr<const Table> table, std::string module, std::string_view init_line)
      : table_(std::move(table)), module_(std::move(module)), init_line_(init_line) {}

 protected:
  using TableType = Table;

  // `body()` when the table has `slot` filled; otherwise the missing operation is logged
  // (once per adapter operation) and `failure` answered, with nothing sent.
  template <class R, class Slot, class Body>
  R forward(std::string_view adapter, std::string_view operation, Slot Table::*slot, R failure, Body&& body) {
    return hardware_guarded(adapter, failure, [&]() -> R {
      if (!table_ || !((*table_).*slot)) return missing(adapter, operation, failure);
      return body();
    });
  }

  // An operation the table has no slot for.
  template <class R>
  R missing(std::string_view adapter, std::string_view operation, R failure) {
    missing_.report(adapter, module_, operation);
    return failure;
  }

  // --- the forwarding kinds ---
  // A one-device kind calls its slot with the values of the argument struct, in the order
  // adapter_answers::call_values gives them.

  // A set-up step (registration, the communication switch): done once the driver ran it,
  // whatever it answers.
  template <class Slot, class Args>
  FunctionResult set_up(std::string_view adapter, std::string_view operation, Slot Table::*slot, const Args& args) {
    return forward(adapter, operation, slot, FunctionResult::FAIL, [&] {
      call(slot, args);
      return FunctionResult::SUCCESS;
    });
  }

  // The registration of a device, after the adapter's one info line.
  template <class Slot>
  FunctionResult logged_set_up(std::string_view adapter, std::string_view operation, Slot Table::*slot,
                               const HardwareIpArgs& args) {
    hardware_logger().print_info(fmt::format("{}{}...", init_line_, args.ip));
    return set_up(adapter, operation, slot, args);
  }

  // One device's command: SUCCESS when the device took it, FAIL otherwise.
  template <class Slot, class Args>
  FunctionResult command(std::string_view adapter, std::string_view operation, Slot Table::*slot, const Args& args) {
    return forward(adapter, operation, slot, FunctionResult::FAIL,
                   [&] { return adapter_answers::success_or_fail(adapter_answers::result_of(call(slot, args))); });
  }

  // One device's set-point: as a command, except that a TIMEOUT (the device did not answer)
  // stays apart from FAIL, so the caller marks the device silent instead of failing.
  template <class Slot, class Args>
  FunctionResult set_point(std::string_view adapter, std::string_view operation, Slot Table::*slot, const Args& args) {
    return forward(adapter, operation, slot, FunctionResult::FAIL, [&] {
      const FunctionResult result = adapter_answers::result_of(call(slot, args));
      return result == FunctionResult::TIMEOUT ? result : adapter_answers::success_or_fail(result);
    });
  }

  // A group's command in one call: SUCCESS when every listed device took it.
  template <class Slot>
  FunctionResult group_command(std::string_view adapter, std::string_view operation, Slot Table::*slot,
                               const HardwareIpsArgs& args) {
    return forward(adapter, operation, slot, FunctionResult::FAIL,
                   [&] { return adapter_answers::group_result_of(((*table_).*slot)(args.ips), args.ips.size()); });
  }

  // A group's command one device after the other (each finished before the next is asked).
  template <class Slot>
  FunctionResult command_in_turn(std::string_view adapter, std::string_view operation, Slot Table::*slot,
                                 const HardwareIpsArgs& args) {
    return forward(adapter, operation, slot, FunctionResult::FAIL, [&] {
      return adapter_answers::each_in_turn(
          args.ips, [&](const std::string& ip) { return adapter_answers::result_of(((*table_).*slot)(ip)); });
    });
  }

  // A group's reading of position, velocity and current (and torque).
  template <class Slot>
  ActuatorPvcGroupAnswer pvc_group_read(std::string_view adapter, std::string_view operation, Slot Table::*slot,
                                        const HardwareIpsArgs& args) {
    return forward(adapter, operation, slot, adapter_answers::pvc_group_no_reading(args.ips.size()),
                   [&] { return adapter_answers::pvc_group_answer(((*table_).*slot)(args.ips), args.ips.size()); });
  }

  template <class Slot>
  ActuatorPvctGroupAnswer pvct_group_read(std::string_view adapter, std::string_view operation, Slot Table::*slot,
                                          const HardwareIpsArgs& args) {
    return forward(adapter, operation, slot, adapter_answers::pvct_group_no_reading(args.ips.size()),
                   [&] { return adapter_answers::pvct_group_answer(((*table_).*slot)(args.ips), args.ips.size()); });
  }

  // The slot called with the values of `args`.
  template <class Slot, class Args>
  decltype(auto) call(Slot Table::*slot, const Args& args) const {
    return std::apply((*table_).*slot, adapter_answers::call_values(args));
  }

  std::shared_ptr<const Table> table_;

 private:
  std::string module_;
  std::string_view init_line_;
  HardwareMissingOperationLog missing_;
};

// The result and argument struct of an operation, from its member pointer: a forwarding table
// names the operation only, the family's operation list gives its types.
template <class Operation>
struct HardwareOperationOf;
template <class Class, class R, class A>
struct HardwareOperationOf<R (Class::*)(const A&)> {
  using Result = R;
  using Args = A;
};

// Defines one row of a forwarding table for the adapter class that TARVIC_TABLE_ADAPTER names:
// the operation forwards as its kind to its slot.
#define TARVIC_HARDWARE_TABLE_OPERATION(name, kind, slot)                                                  \
  ::tarvic_core::HardwareOperationOf<decltype(&TARVIC_TABLE_ADAPTER::name)>::Result                        \
  TARVIC_TABLE_ADAPTER::name(                                                                            \
      const ::tarvic_core::HardwareOperationOf<decltype(&TARVIC_TABLE_ADAPTER::name)>::Args& args) {     \
    return kind(#name, #slot, &TableType::slot, args);                                                   \
  }

}  // namespace tarvic_core
