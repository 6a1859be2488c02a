// The smart actuator adapters over a recording fake front module: from platform call to the
// front operation and keywords it sees, and from the front's answer to the platform's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_adapter.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_front.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_hardware_zq_mvk_adapter_test {
namespace {

using hardware_test::LogCapture;
using Calls = std::vector<std::string>;
using zq_mvk::GroupPvctReading;
using zq_mvk::GroupResults;
namespace ctrl = zq_mvk::protocol_ctrl;

// Every slot that answers a bare FunctionResult returns the fixture's `answer`, so these two
// constants are what the tests compare the adapter's answers against.
constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

// Absent optionals print as "None", so an expected call string can tell a keyword the adapter left
// out from one it filled with a value.
std::string text(const std::optional<double>& v) { return v ? fmt::format("{}", *v) : "None"; }
std::string text(const std::optional<Json>& v) { return v ? v->dump() : "None"; }
std::string text(std::span<const std::string> ips) { return fmt::format("[{}]", fmt::join(ips, ", ")); }
// A ValueList is optional as a whole and in each entry: a missing list prints "None", and each
// entry goes through the optional<double> overload, so a missing element prints "None" inside the
// brackets.
std::string text(const zq_mvk::ValueList& values) {
  if (!values) return "None";
  std::vector<std::string> out;
  for (const auto& v : *values) out.push_back(text(v));
  return fmt::format("[{}]", fmt::join(out, ", "));
}

// A front module whose every filled slot records "operation(keyword=value, ...)" and answers
// what the test set in `answer`, `reading`, ...
struct RecordingFront {
  // Records the calls in order of arrival. The tests compare the whole vector, so an extra,
  // missing or reordered front call fails as surely as a wrong keyword.
  Calls calls;
  // Used as the result of every recorded setter, and also copied into the MeasuredReading and
  // JsonReply that set_position_control and set_enable hand back.
  FunctionResult answer = kSuccess;
  // Returned as is by get_pvct and repackaged by fast_get_pvct, so both read paths see the same
  // data.
  zq_mvk::PvctReading reading{};
  zq_mvk::ErrorCodeReading error{};
  // Answer of set_enable_group and set_mode_of_operation_group. Its default has no per-actuator
  // results, which counts as a failed group command.
  GroupResults group{};
  // Shared by set_position_control_group, get_pvct_group and fast_get_pvct_group; its timeouts
  // decide whether the position group command succeeds.
  GroupPvctReading group_reading{};
  // Handed to the adapter by shared pointer. The slots capture `this`, so the RecordingFront must
  // stay where it was built for as long as the adapter calls through this front.
  std::shared_ptr<ZqMvkFront> front = std::make_shared<ZqMvkFront>();

  RecordingFront() {
    // This name appears in the adapter's log line for a missing slot, as in "recording front has
    // no set_torque_control".
    front->name = "recording front";
    ZqMvkFront& f = *front;
    // The recorded answer goes back to the adapter, but zq_mvk_init drops it; the init test checks
    // this.
    f.init = [this](std::string_view ip) { return record(fmt::format("init(server_ip={})", ip)); };
    // The `enable` flag is recorded, so the adapter's default for an unset flag shows up in the
    // call string (true for comm, false for subscribe).
    f.comm = [this](std::string_view ip, bool e) { return record(fmt::format("comm(server_ip={}, enable={})", ip, e)); };
    f.check = [this](std::string_view ip) { return record(fmt::format("check(server_ip={})", ip)); };
    f.subscribe = [this](std::string_view ip, bool e) {
      return record(fmt::format("subscribe(server_ip={}, enable={})", ip, e));
    };
    // Only the two fields printed here are checked; any other ConfigArgs field the adapter fills
    // goes unseen.
    f.set_config = [this](std::string_view ip, const ctrl::ConfigArgs& a) {
      return record(fmt::format("set_config(server_ip={}, actuator_type={}, motor_max_current={})", ip,
                                text(a.actuator_type), text(a.motor_max_current)));
    };
    // Both the PID setter and the PD setter end up here, so which gains are "None" shows which
    // adapter method made the write.
    f.set_pid_param_imm = [this](std::string_view ip, const ctrl::PidParamImmArgs& a) {
      return record(fmt::format(
          "set_pid_param_imm(server_ip={}, control_position_kp={}, control_velocity_kp={}, control_velocity_ki={}, "
          "control_pd_kp={}, control_pd_kd={})",
          ip, text(a.control_position_kp), text(a.control_velocity_kp), text(a.control_velocity_ki),
          text(a.control_pd_kp), text(a.control_pd_kd)));
    };
    f.set_mode_of_operation = [this](std::string_view ip, std::optional<int> m) {
      // Records the mode the adapter resolved, for example 7 for control_mode = 7.
      return record(fmt::format("set_mode_of_operation(server_ip={}, mode_of_operation={})", ip, *m));
    };
    // The reply echoes the commanded position with `answer` as its result, so the adapter's answer
    // follows `answer` even though this slot returns a MeasuredReading.
    f.set_position_control = [this](std::string_view ip, const ctrl::PositionControlArgs& a) {
      record(fmt::format("set_position_control(server_ip={}, position={}, velocity_ff={}, current_ff={}, reply_enable={})",
                         ip, text(a.position), text(a.velocity_ff), text(a.current_ff), a.reply_enable));
      // The echoed `position` is the adapter's resolved value.
      return zq_mvk::MeasuredReading{.result = answer, .position = a.position};
    };
    // zq_mvk_set_servo_on goes through this JsonReply slot, which is why setting `answer` to kFail
    // makes servo-on fail.
    f.set_enable = [this](std::string_view ip) {
      record(fmt::format("set_enable(server_ip={})", ip));
      return zq_mvk::JsonReply{.result = answer};
    };
    // The group reboot reaches this single-address slot once per address.
    f.reboot = [this](std::string_view ip) { return record(fmt::format("reboot(server_ip={})", ip)); };
    f.get_pvct = [this](std::string_view ip) {
      record(fmt::format("get_pvct(server_ip={})", ip));
      return reading;
    };
    // Returns `error` unchanged; fast_get_error below builds its own answer from the same field.
    f.get_error_code = [this](std::string_view ip) {
      record(fmt::format("get_error_code(server_ip={})", ip));
      return error;
    };
    f.set_enable_group = [this](std::span<const std::string> ips) {
      record(fmt::format("set_enable_group(server_ips={})", text(ips)));
      return group;
    };
    // Dereferences the list and each entry, and records the modes as plain integers, for example
    // "[1, 3]".
    f.set_mode_of_operation_group = [this](std::span<const std::string> ips, const zq_mvk::IntList& modes) {
      std::vector<int> m;
      for (const auto& v : *modes) m.push_back(*v);
      record(fmt::format("set_mode_of_operation_group(server_ips={}, mode_of_operations=[{}])", text(ips),
                         fmt::join(m, ", ")));
      return group;
    };
    // The feed-forward lists print "None" when the adapter passes no list; the group test expects
    // exactly that.
    f.set_position_control_group = [this](std::span<const std::string> ips, const ctrl::PositionControlGroupArgs& a) {
      record(fmt::format("set_position_control_group(server_ips={}, positions={}, velocity_ffs={}, current_ffs={})",
                         text(ips), text(a.positions), text(a.velocity_ffs), text(a.current_ffs)));
      return group_reading;
    };
    f.get_pvct_group = [this](std::span<const std::string> ips) {
      record(fmt::format("get_pvct_group(server_ips={})", text(ips)));
      return group_reading;
    };
    // Fast setters take plain doubles and no optionals, so the adapter must settle defaults first;
    // the expectations show velocity_ff and current_ff as 0.
    f.fast_set_position_control = [this](std::string_view ip, double p, double v, double c) {
      return record(fmt::format("fast_set_position_control(server_ip={}, position={}, velocity_ff={}, current_ff={})", ip,
                                p, v, c));
    };
    f.fast_set_mode_of_operation = [this](std::string_view ip, int m) {
      return record(fmt::format("fast_set_mode_of_operation(server_ip={}, mode_of_operation={})", ip, m));
    };
    // Receives the three gains only when the caller gave all three. With one missing, the adapter
    // uses set_pid_param_imm instead.
    f.fast_set_pid_param_imm = [this](std::string_view ip, double p, double v, double i) {
      return record(fmt::format(
          "fast_set_pid_param_imm(server_ip={}, position_control_kp={}, velocity_control_kp={}, velocity_control_ki={})",
          ip, p, v, i));
    };
    f.fast_set_pd_param_imm = [this](std::string_view ip, double p, double d) {
      return record(fmt::format("fast_set_pd_param_imm(server_ip={}, pd_control_kp={}, pd_control_kd={})", ip, p, d));
    };
    // Turns the bool timeout into 1 or 0, so a reading marked late reaches the fast path with the
    // same mark as the JSON path.
    f.fast_get_pvct = [this](std::string_view ip) {
      record(fmt::format("fast_get_pvct(server_ip={})", ip));
      return zq_mvk::FastPvctReading{reading.result, reading.position, reading.velocity, reading.current,
                                     reading.torque, reading.timeout ? 1 : 0};
    };
    f.fast_get_error = [this](std::string_view ip) {
      record(fmt::format("fast_get_error(server_ip={})", ip));
      zq_mvk::FastErrorReading fast{.result = error.result};
      // The error code is narrowed to int32 only when present. A failed read therefore reaches the
      // fast path with no code as well.
      if (error.error_code) fast.error_code = static_cast<std::int32_t>(*error.error_code);
      return fast;
    };
    // A field-by-field copy of group_reading, so the fast group read sees the same lists and
    // timeouts as get_pvct_group.
    f.fast_get_pvct_group = [this](std::span<const std::string> ips) {
      record(fmt::format("fast_get_pvct_group(server_ips={})", text(ips)));
      const GroupPvctReading& g = group_reading;
      return zq_mvk::FastGroupPvctReading{g.result, g.positions, g.velocities, g.currents, g.torques, g.timeouts};
    };
  }

  // Returns `answer`, so each slot written as `return record(...)` answers what the test set.
  FunctionResult record(std::string call) {
    calls.push_back(std::move(call));
    return answer;
  }
};

// Two addresses. The group cases below size their per-actuator results and timeouts to match.
const std::vector<std::string> kIps = {"10.0.0.1", "10.0.0.2"};

// Checks the adapter's defaults: comm enables, subscribe does not, single-position feed-forwards
// default to 0 with a reply requested, and group feed-forwards stay unset.
TEST(ZqMvkAdapter, ForwardsUnderTheFrontsKeywordsWithTheDefaults) {
  struct Case {
    std::function<FunctionResult(ZqMvkAdapter&)> call;
    std::string expected;
  };
  // Each case pairs one adapter call with the single front call it must produce, keywords and
  // defaults included.
  const Case cases[] = {
      {[](auto& a) { return a.zq_mvk_comm({.ip = "10.0.0.1"}); }, "comm(server_ip=10.0.0.1, enable=true)"},
      {[](auto& a) { return a.zq_mvk_subscribe({.ip = "10.0.0.1"}); }, "subscribe(server_ip=10.0.0.1, enable=false)"},
      {[](auto& a) { return a.zq_mvk_set_config({.ip = "10.0.0.1"}); },
       "set_config(server_ip=10.0.0.1, actuator_type=None, motor_max_current=None)"},
      {[](auto& a) { return a.zq_mvk_set_config({.ip = "10.0.0.1", .motor_max_current = 30.0}); },
       "set_config(server_ip=10.0.0.1, actuator_type=None, motor_max_current=30.0)"},
      {[](auto& a) { return a.zq_mvk_set_control_pid({.ip = "10.0.0.1", .velocity_control_kp = 2, .velocity_control_ki = 3}); },
       "set_pid_param_imm(server_ip=10.0.0.1, control_position_kp=None, control_velocity_kp=2, control_velocity_ki=3, "
       "control_pd_kp=None, control_pd_kd=None)"},
      {[](auto& a) { return a.zq_mvk_set_control_pd({.ip = "10.0.0.1", .pd_control_kp = 5, .pd_control_kd = 0.5}); },
       "set_pid_param_imm(server_ip=10.0.0.1, control_position_kp=None, control_velocity_kp=None, "
       "control_velocity_ki=None, control_pd_kp=5, control_pd_kd=0.5)"},
      {[](auto& a) { return a.zq_mvk_set_control_mode({.ip = "10.0.0.1", .control_mode = 7}); },
       "set_mode_of_operation(server_ip=10.0.0.1, mode_of_operation=7)"},
      {[](auto& a) { return a.zq_mvk_set_position_control({.ip = "10.0.0.1", .command_position = 1.5}); },
       "set_position_control(server_ip=10.0.0.1, position=1.5, velocity_ff=0, current_ff=0, reply_enable=true)"},
      {[](auto& a) { return a.zq_mvk_set_servo_reboot({.ip = "10.0.0.1"}); }, "reboot(server_ip=10.0.0.1)"},
      {[](auto& a) {
         // The mode group request answers an ActuatorGroupResultsAnswer, so only its overall
         // result is compared here.
         return a.zq_mvk_set_control_mode_group({.ips = kIps, .control_modes = std::vector<int>{1, 3}}).result;
       },
       "set_mode_of_operation_group(server_ips=[10.0.0.1, 10.0.0.2], mode_of_operations=[1, 3])"},
      {[](auto& a) {
         // Only positions are given, so the velocity and current feed-forward lists go to the
         // front as "None" rather than as lists of zeros.
         return a.zq_mvk_set_position_control_group({.ips = kIps, .command_positions = std::vector<double>{0.5, -1}});
       },
       "set_position_control_group(server_ips=[10.0.0.1, 10.0.0.2], positions=[0.5, -1], velocity_ffs=None, "
       "current_ffs=None)"},
      {[](auto& a) { return a.zq_mvk_set_position_control_fast({.ip = "10.0.0.1", .command_position = 1.5}); },
       "fast_set_position_control(server_ip=10.0.0.1, position=1.5, velocity_ff=0, current_ff=0)"},
      {[](auto& a) { return a.zq_mvk_set_control_mode_fast({.ip = "10.0.0.1", .control_mode = 4}); },
       "fast_set_mode_of_operation(server_ip=10.0.0.1, mode_of_operation=4)"},
      // Every gain given: the byte command; one left out: the JSON write, leaving it unchanged.
      {[](auto& a) {
         // All three gains present, so the call goes to the fast byte command and not to
         // set_pid_param_imm.
         return a.zq_mvk_set_control_pid_fast(
             {.ip = "10.0.0.1", .position_control_kp = 1, .velocity_control_kp = 2, .velocity_control_ki = 3});
       },
       "fast_set_pid_param_imm(server_ip=10.0.0.1, position_control_kp=1, velocity_control_kp=2, velocity_control_ki=3)"},
      {[](auto& a) { return a.zq_mvk_set_control_pid_fast({.ip = "10.0.0.1", .velocity_control_kp = 2, .velocity_control_ki = 3}); },
       "set_pid_param_imm(server_ip=10.0.0.1, control_position_kp=None, control_velocity_kp=2, control_velocity_ki=3, "
       "control_pd_kp=None, control_pd_kd=None)"},
      {[](auto& a) { return a.zq_mvk_set_control_pd_fast({.ip = "10.0.0.1", .pd_control_kp = 5, .pd_control_kd = 0.5}); },
       "fast_set_pd_param_imm(server_ip=10.0.0.1, pd_control_kp=5, pd_control_kd=0.5)"},
  };
  // A fresh front and adapter for every case, so `calls` holds exactly one entry when the call was
  // forwarded once.
  for (const Case& c : cases) {
    // Labels a failure with the expected call string, since the cases carry no names of their own.
    SCOPED_TRACE(c.expected);
    RecordingFront recording;
    // Two successes, one per address in kIps. Anything short of that would make a group case fail
    // for a reason unrelated to forwarding.
    recording.group = {.result = kSuccess, .results = {kSuccess, kSuccess}};
    // Two zero timeouts, because a nonzero timeout turns the group position command into FAIL (see
    // the end of the group test).
    recording.group_reading = {.result = kSuccess, .timeouts = {0, 0}};
    ZqMvkAdapter adapter(recording.front);
    EXPECT_EQ(c.call(adapter), kSuccess);
    EXPECT_EQ(recording.calls, Calls{c.expected});
  }
}

// zq_mvk_init answers SUCCESS even though the front answers FAIL, and its log line must already be
// written when the front runs.
TEST(ZqMvkAdapter, InitLogsItsLineBeforeTheFrontRunsAndDropsItsAnswer) {
  RecordingFront recording;
  // A failing front, so a SUCCESS from init can only mean the adapter dropped the front's answer.
  recording.answer = kFail;
  ZqMvkAdapter adapter(recording.front);
  LogCapture log;
  // Replaces the slot so the log can be checked at the moment the front runs, not after the
  // adapter returns.
  recording.front->init = [&](std::string_view ip) {
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO | ZQ MVK init: 10.0.0.1..."});
    return recording.record(fmt::format("init(server_ip={})", ip));
  };
  EXPECT_EQ(adapter.zq_mvk_init({.ip = "10.0.0.1"}), kSuccess);
  EXPECT_EQ(recording.calls, Calls{"init(server_ip=10.0.0.1)"});
}

// Each setter passes the front's FAIL through, whichever reply type its slot answers with.
TEST(ZqMvkAdapter, ACommandTheActuatorDidNotTakeAnswersFail) {
  RecordingFront recording;
  recording.answer = kFail;  // no usable reply
  ZqMvkAdapter adapter(recording.front);
  // Servo-on fails through set_enable's JsonReply result, not through a bare FunctionResult.
  EXPECT_EQ(adapter.zq_mvk_set_servo_on({.ip = "10.0.0.1"}), kFail);
  EXPECT_EQ(adapter.zq_mvk_set_position_control({.ip = "10.0.0.1", .command_position = 1}), kFail);
  EXPECT_EQ(adapter.zq_mvk_set_servo_reboot({.ip = "10.0.0.1"}), kFail);
  EXPECT_EQ(adapter.zq_mvk_set_control_mode({.ip = "10.0.0.1", .control_mode = 1}), kFail);
  EXPECT_EQ(adapter.zq_mvk_set_config({.ip = "10.0.0.1"}), kFail);
  // A fast setter that handed nothing over (a mode without a byte command) fails too.
  EXPECT_EQ(adapter.zq_mvk_set_control_mode_fast({.ip = "10.0.0.1", .control_mode = 0}), kFail);
}

// Cases: all actuators succeed; one fails; one gives no result; fewer results than addresses; the
// whole group fails.
TEST(ZqMvkAdapter, AGroupCommandFailsWhenAnyListedActuatorFailed) {
  struct Case {
    GroupResults group;
    FunctionResult expected;
  };
  const Case cases[] = {{{.result = kSuccess, .results = {kSuccess, kSuccess}}, kSuccess},
                        {{.result = kSuccess, .results = {kSuccess, kFail}}, kFail},
                        {{.result = kSuccess, .results = {kSuccess, std::nullopt}}, kFail},
                        {{.result = kSuccess, .results = {kSuccess}}, kFail},
                        {{.result = kFail}, kFail}};
  for (const Case& c : cases) {
    RecordingFront recording;
    recording.group = c.group;
    ZqMvkAdapter adapter(recording.front);
    // A missing per-actuator result, or a results list shorter than the address list, counts as a
    // failure, just like an explicit kFail.
    EXPECT_EQ(adapter.zq_mvk_set_servo_on_group({.ips = kIps}), c.expected);
    // The mode request hands on each actuator's own result with the one for all.
    const ActuatorGroupResultsAnswer modes =
        adapter.zq_mvk_set_control_mode_group({.ips = kIps, .control_modes = std::vector<int>{1, 1}});
    EXPECT_EQ(modes.result, c.expected);
    // Per-actuator results are passed on only when the overall result succeeded and there is one
    // entry per address. For example, {kSuccess, {kSuccess}} has size 1 against 2 addresses, so
    // has_values is false and results is empty.
    const bool whole = c.group.result == kSuccess && c.group.results.size() == kIps.size();
    EXPECT_EQ(modes.has_values, whole);
    EXPECT_EQ(modes.results, whole ? c.group.results : std::vector<std::optional<FunctionResult>>{});
  }
  // Overall success, but the second actuator's timeout is 1, so the group position command still
  // answers FAIL.
  RecordingFront silent;
  silent.group_reading = {.result = kSuccess, .timeouts = {0, 1}};
  ZqMvkAdapter adapter(silent.front);
  EXPECT_EQ(adapter.zq_mvk_set_position_control_group({.ips = kIps, .command_positions = std::vector<double>{1, 2}}),
            kFail);
}

// An empty address list answers SUCCESS without a front call; two addresses give two reboots, in
// list order.
TEST(ZqMvkAdapter, TheGroupRebootAsksOneActuatorAfterTheOther) {
  RecordingFront recording;
  ZqMvkAdapter adapter(recording.front);
  EXPECT_EQ(adapter.zq_mvk_set_servo_reboot_group({.ips = {}}), kSuccess);
  EXPECT_TRUE(recording.calls.empty());
  EXPECT_EQ(adapter.zq_mvk_set_servo_reboot_group({.ips = kIps}), kSuccess);
  EXPECT_EQ(recording.calls, (Calls{"reboot(server_ip=10.0.0.1)", "reboot(server_ip=10.0.0.2)"}));
}

// A failed, timed-out or late read answers FAIL with no torque and timeout 1 on both read paths.
// has_values stays true even then.
TEST(ZqMvkAdapter, ReadsWithoutAUsableAnswerFailWithTheTimeoutMarkOnBothPaths) {
  struct Case {
    zq_mvk::PvctReading reading;
    FunctionResult result;
    std::optional<double> torque;
    int timeout;
  };
  // The second field of each case is the expected result: a TIMEOUT from the front also becomes
  // FAIL, so callers see only SUCCESS or FAIL.
  const Case cases[] = {
      {{.result = kSuccess, .position = 1, .velocity = 2, .current = 3, .torque = 4, .timeout = false}, kSuccess, 4, 0},
      {{.result = kFail, .timeout = true}, kFail, std::nullopt, 1},
      {{.result = FunctionResult::TIMEOUT, .timeout = true}, kFail, std::nullopt, 1},
      // A reading marked late is no fresh reading, whatever values it holds.
      {{.result = kSuccess, .position = 1, .timeout = true}, kFail, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    RecordingFront recording;
    recording.reading = c.reading;
    ZqMvkAdapter adapter(recording.front);
    // The JSON path and the fast path read the same `reading`, so any difference between their
    // answers comes from the adapter.
    for (const ActuatorPvctAnswer& answer :
         {adapter.zq_mvk_get_pvct({.ip = "10.0.0.1"}), adapter.zq_mvk_get_pvct_fast({.ip = "10.0.0.1"})}) {
      EXPECT_EQ(answer.result, c.result);
      EXPECT_TRUE(answer.has_values);
      EXPECT_EQ(answer.torque, c.torque);
      EXPECT_EQ(answer.timeout, c.timeout);
    }
  }
}

// On a failed group read, the adapter builds one entry per address itself, since the front's lists
// are empty.
TEST(ZqMvkAdapter, GroupReadsWithoutAUsableAnswerGiveOneEntryPerAddress) {
  const std::vector<std::string> three = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  RecordingFront recording;
  recording.group_reading = {.result = kFail};
  ZqMvkAdapter adapter(recording.front);
  for (const ActuatorPvctGroupAnswer& answer :
       {adapter.zq_mvk_get_pvct_group({.ips = three}), adapter.zq_mvk_get_pvct_fast_group({.ips = three})}) {
    EXPECT_EQ(answer.result, kFail);
    // Three absent torques, one per address, not an empty list.
    EXPECT_EQ(answer.torques, std::vector<std::optional<double>>(3));
    EXPECT_EQ(answer.timeouts, (std::vector<std::optional<int>>{1, 1, 1}));
  }
  // A successful read passes the lists through as they are.
  recording.group_reading = {.result = kSuccess,
                             .positions = {1, 2, 3},
                             .velocities = {4, 5, 6},
                             .currents = {7, 8, 9},
                             .torques = {7, 8, 9},
                             .timeouts = {0, 1, 0}};
  const ActuatorPvctGroupAnswer answer = adapter.zq_mvk_get_pvct_group({.ips = three});
  EXPECT_EQ(answer.result, kSuccess);
  EXPECT_EQ(answer.positions, (std::vector<std::optional<double>>{1, 2, 3}));
  // One late actuator (timeout 1) leaves this read at SUCCESS and keeps its mark in its own slot.
  // The position group command, by contrast, fails on such a mark.
  EXPECT_EQ(answer.timeouts, (std::vector<std::optional<int>>{0, 1, 0}));
}

// A code of 0 is a successful answer, not a missing code. Only a failed read yields no code.
TEST(ZqMvkAdapter, ErrorReadsAnswerTheCodeOrFailWithoutOne) {
  struct Case {
    zq_mvk::ErrorCodeReading error;
    FunctionResult result;
    std::optional<long long> code;
  };
  const Case cases[] = {{{.result = kSuccess, .error_code = 5}, kSuccess, 5},
                        {{.result = kSuccess, .error_code = 0}, kSuccess, 0},
                        {{.result = kFail}, kFail, std::nullopt}};  // silent: not "no error"
  for (const Case& c : cases) {
    RecordingFront recording;
    recording.error = c.error;
    ZqMvkAdapter adapter(recording.front);
    // Both error read paths must agree, the fast one having passed through the int32 narrowing in
    // the fake.
    for (const ActuatorErrorAnswer& answer :
         {adapter.zq_mvk_get_error({.ip = "10.0.0.1"}), adapter.zq_mvk_get_error_fast({.ip = "10.0.0.1"})}) {
      EXPECT_EQ(answer.result, c.result);
      EXPECT_EQ(answer.error_code, c.code);
    }
  }
}

// The default ZqMvkFront leaves the torque-control slot and the fast pvc group-read slot unset, so
// the adapter must find them empty.
TEST(ZqMvkAdapter, AnOperationTheGenerationLacksFailsOnceLoggedAndCallsNothing) {
  RecordingFront recording;
  ZqMvkAdapter adapter(recording.front);  // no set_torque_control, no fast_get_pvc_group
  LogCapture log;
  EXPECT_EQ(adapter.zq_mvk_set_torque_control({.ip = "10.0.0.1", .command_torque = 1}), kFail);
  // A second call to the missing operation still answers FAIL, but the log below holds only one
  // torque line: the gap is logged once.
  EXPECT_EQ(adapter.zq_mvk_set_torque_control({.ip = "10.0.0.1", .command_torque = 1}), kFail);
  const ActuatorPvcGroupAnswer read = adapter.zq_mvk_get_pvc_fast_group({.ips = kIps});
  EXPECT_EQ(read.result, kFail);
  // The missing read answers FAIL with one timeout mark per address, like a failed group read.
  EXPECT_EQ(read.timeouts, (std::vector<std::optional<int>>{1, 1}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ERROR | zq_mvk_set_torque_control answers FAIL: recording front has no set_torque_control",
                                      "ERROR | zq_mvk_get_pvc_fast_group answers FAIL: recording front has no fast_get_pvc_group"}));
  // With no slot to call, nothing reaches the front.
  EXPECT_TRUE(recording.calls.empty());
}

// With the byte PD command cleared and the named PD slot set, the adapter sends a full PD pair
// through that slot.
TEST(ZqMvkAdapter, VersionOnesPdGainsGoThroughItsOwnWrite) {
  RecordingFront recording;
  // Clears the slot the adapter would otherwise pick first for a full PD pair.
  recording.front->fast_set_pd_param_imm = nullptr;
  recording.front->zq_mvk_set_control_pd_fast = [&](std::string_view ip, double p, double d) {
    return recording.record(
        fmt::format("zq_mvk_set_control_pd_fast(server_ip={}, pd_control_kp={}, pd_control_kd={})", ip, p, d));
  };
  ZqMvkAdapter adapter(recording.front);
  EXPECT_EQ(adapter.zq_mvk_set_control_pd_fast({.ip = "10.0.0.1", .pd_control_kp = 5, .pd_control_kd = 0.5}), kSuccess);
  // A gain left out cannot travel as a number: the JSON write leaves it unchanged.
  EXPECT_EQ(adapter.zq_mvk_set_control_pd_fast({.ip = "10.0.0.1", .pd_control_kp = 5}), kSuccess);
  EXPECT_EQ(recording.calls,
            (Calls{"zq_mvk_set_control_pd_fast(server_ip=10.0.0.1, pd_control_kp=5, pd_control_kd=0.5)",
                   "set_pid_param_imm(server_ip=10.0.0.1, control_position_kp=None, control_velocity_kp=None, "
                   "control_velocity_ki=None, control_pd_kp=5, control_pd_kd=None)"}));
}

// A throw from a front slot comes back as a FAIL read with timeout 1 and a log line carrying the
// exception's message; it does not escape the adapter.
TEST(ZqMvkAdapter, AnExceptionInsideTheFrontStaysInsideThePlatform) {
  RecordingFront recording;
  // An exception with the message "not registered", thrown from the single read slot.
  recording.front->get_pvct = [](std::string_view) -> zq_mvk::PvctReading { throw std::out_of_range("not registered"); };
  ZqMvkAdapter adapter(recording.front);
  LogCapture log;
  const ActuatorPvctAnswer answer = adapter.zq_mvk_get_pvct({.ip = "10.9.9.9"});
  EXPECT_EQ(answer.result, kFail);
  EXPECT_EQ(answer.timeout, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR | zq_mvk_get_pvct failed: not registered"});
}

}  // namespace
}  // namespace zq_hardware_zq_mvk_adapter_test
}  // namespace tarvic_core
