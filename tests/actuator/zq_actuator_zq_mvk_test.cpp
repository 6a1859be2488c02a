// The single smart actuator driver against the recording platform.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"
#include "tarvic_core/predefine/zq_actuator_zq_mvk_control_mode.hpp"
#include "tarvic_core/tools/zq_tools_pd_conversion.hpp"

namespace tarvic_core {
namespace {

using Strings = std::vector<std::string>;
// Every ZqMvkTest actuator is built with this address, and the tests compare it with the "ip"
// argument of each recorded call and with the text of log lines.
constexpr const char* kIp = "10.0.0.5";

// Members are initialised in declaration order. The platform exists before it is installed, and
// the installer exists before the actuator is built. On teardown the actuator goes first, while
// the recording platform is still installed.
class ZqMvkTest : public testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  // Takes the shared platform by value, so it must stay declared after platform; moving it above
  // would hand it an empty pointer.
  ScopedHardwarePlatform installed{platform};
  ActuatorZQMVK actuator{kIp, ActuatorZQMVKType::MVK_TYPE_R4410};

  // One period's download with the target mode `mode`.
  void period(ActuatorControlMode mode) {
    actuator.target_control_mode = mode;
    // Counts as exactly one period with empty options. The tests count periods through this
    // helper, and any result other than SUCCESS is recorded here rather than in the caller.
    EXPECT_EQ(actuator.download({}), FunctionResult::SUCCESS);
  }
};

// --- construction and tables ---------------------------------------------------------------

TEST(ZqMvkConstructionTest, DefaultsAndTables) {
  // Built without arguments, so every default below comes from the constructor. The id follows the
  // ip when none is given.
  const ActuatorZQMVK actuator;
  EXPECT_EQ(actuator.ip, "192.168.137.100");
  EXPECT_EQ(actuator.id, "192.168.137.100");
  EXPECT_EQ(actuator.type, 0);
  EXPECT_EQ(actuator.manufactor, ActuatorManufactor::ZQMVK);
  EXPECT_TRUE(actuator.comm_enable);
  EXPECT_FALSE(actuator.flag_use_fast);
  EXPECT_EQ(actuator.flag_upload_measured_position_velocity_current, FlagState::SET);
  EXPECT_EQ(actuator.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_EQ(actuator.mode_of_operation, 0);
  EXPECT_EQ(actuator.download_control_mode, 0);
  // The test checks truthiness, so each gain passes whether it starts as an empty optional or as
  // zero.
  EXPECT_FALSE(actuator.position_control_kp || actuator.velocity_control_kp || actuator.pd_control_kp ||
               actuator.target_position_control_kp || actuator.target_pd_control_kd);
  EXPECT_EQ(actuator.output_control_mode, 0);

  // Unified number to line number, fourteen rows. Most map to themselves; 1 becomes 4, 4 and 5
  // both become 1, and 51 becomes 50. A number without a row, such as 7, gets no value from
  // lookup.
  const ActuatorZQMVK::ModeTable unified{{0, 0},   {1, 4},   {2, 2},   {3, 3},   {4, 1},   {5, 1},   {6, 7},
                                         {16, 16}, {17, 17}, {18, 18}, {19, 19}, {35, 35}, {51, 50}, {49, 49}};
  EXPECT_EQ(actuator.control_mode_mapping_from_unified_to_specified, unified);
  // Keyed by the line control mode, and the value is the mode-of-operation code sent on the wire.
  // For example, line mode 2 sends code 6, which is what the KINETIC case below expects.
  const ActuatorZQMVK::ModeTable operation{{4, 4}, {2, 6}, {3, 3}, {1, 1}, {7, 7}};
  EXPECT_EQ(actuator.mode_of_operation_mapping_from_control_mode, operation);

  // Lookups compare numbers, whatever enumeration the number came from; no row, no value.
  const auto& table = actuator.control_mode_mapping_from_unified_to_specified;
  // Both lookups land on the row {51, 50}. The unified SET_PARAM and the line SET_CONFIG share the
  // number 51, and lookup sees only that number.
  EXPECT_EQ(ActuatorZQMVK::lookup(table, enum_value(ActuatorControlMode::SET_PARAM)), 50);
  EXPECT_EQ(ActuatorZQMVK::lookup(table, enum_value(ActuatorZQMVKControlMode::SET_CONFIG)), 50);
  // The value 50 is missing here even though 50 appears as a value: lookups search keys only.
  for (int missing : {7, 33, 34, 50, 52, 53, 64}) EXPECT_FALSE(ActuatorZQMVK::lookup(table, missing)) << missing;
  // 0 has no row, so a target with no motion mode never yields a code to send.
  for (int missing : {0, 8, 16, 35, 49, 50, 64})
    EXPECT_FALSE(ActuatorZQMVK::lookup(actuator.mode_of_operation_mapping_from_control_mode, missing)) << missing;
}

// Index 4 is the fifth row, {4, 1}. Rewriting it in first leaves second's lookup at 1, so the
// tables are copied per object, not shared.
TEST(ZqMvkConstructionTest, EachObjectOwnsItsTables) {
  ActuatorZQMVK first("10.0.0.1");
  const ActuatorZQMVK second("10.0.0.2");
  first.control_mode_mapping_from_unified_to_specified[4].second = 3;
  EXPECT_EQ(ActuatorZQMVK::lookup(second.control_mode_mapping_from_unified_to_specified, 4), 1);
}

// --- start-up --------------------------------------------------------------------------------

TEST_F(ZqMvkTest, StartUpStepsPassTheirDefaultsAndResults) {
  // Queued answers are used by the next call of each operation. init and comm still report SUCCESS
  // despite their queued FAIL, while check and subscribe pass their answers through.
  platform->answer_next("zq_mvk_init", FunctionResult::FAIL);
  platform->answer_next("zq_mvk_comm", FunctionResult::FAIL);
  platform->answer_next("zq_mvk_check", FunctionResult::FAIL);
  platform->answer_next("zq_mvk_subscribe", FunctionResult::TIMEOUT);
  EXPECT_EQ(actuator.init({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.comm({.use_fast = true}), FunctionResult::SUCCESS);
  EXPECT_TRUE(actuator.flag_use_fast);
  EXPECT_EQ(actuator.check({}), FunctionResult::FAIL);
  // subscribe's arguments carry neither use_fast nor frequency (see calls[3]), and its enable
  // defaults to false, unlike comm's.
  EXPECT_EQ(actuator.subscribe({.use_fast = true, .frequency = 9}), FunctionResult::TIMEOUT);
  // A later comm without options turns the fast forms off again.
  EXPECT_EQ(actuator.comm({}), FunctionResult::SUCCESS);
  EXPECT_FALSE(actuator.flag_use_fast);
  EXPECT_EQ(actuator.comm({.enable = false}), FunctionResult::SUCCESS);
  EXPECT_FALSE(actuator.comm_enable);

  // Six calls in order: init, comm, check, subscribe, comm with no options, and comm with enable
  // false.
  const auto calls = platform->calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].operation, "zq_mvk_init");
  EXPECT_EQ(calls[0].arguments, (Json{{"ip", kIp}}));
  // The first comm sends enable true by default; use_fast only changes the actuator's flag, not
  // the arguments.
  EXPECT_EQ(calls[1].arguments, (Json{{"ip", kIp}, {"enable", true}}));
  EXPECT_EQ(calls[3].operation, "zq_mvk_subscribe");
  EXPECT_EQ(calls[3].arguments, (Json{{"ip", kIp}, {"enable", false}}));
  EXPECT_EQ(calls[5].arguments, (Json{{"ip", kIp}, {"enable", false}}));
}

// --- per-period download: unified mode to line mode, state and request ------------------------

struct ModeCase {
  // The unified mode requested for the period.
  ActuatorControlMode target;
  int output;              // output_control_mode after the translation
  int mode_of_operation;   // ActuatorModeOfOperation
  int download_mode;       // ActuatorZQMVKControlMode
  // Empty for modes that send no mode-of-operation code. When present, the set_control_mode call
  // must come first and carry this code.
  std::optional<int> operation_code;  // the mode of operation sent, when a motion mode starts
  std::string request;     // the plain operation of the row ("" for none)
  // When false, the plain operation name is expected even with the fast flag on.
  bool has_fast;           // the row's operation has a no-reply form
  // Empty when the row sends no set-point, in which case the argument check is skipped.
  std::string value_name;  // the set-point's argument
  double value;
};

// Each ModeCase runs twice, once with flag_use_fast false and once true.
class ZqMvkModeTest : public ZqMvkTest, public testing::WithParamInterface<std::tuple<ModeCase, bool>> {};

TEST_P(ZqMvkModeTest, FirstPeriodTranslatesAndSendsTheRowsRequest) {
  const auto& [c, fast] = GetParam();
  // The four targets get distinct values so the sent argument shows which one was used. For
  // example, KINETIC must send command_torque 3.5, not 1.5.
  actuator.flag_use_fast = fast;
  actuator.target_position = 1.5;
  actuator.target_velocity = 2.5;
  actuator.target_kinetic = 3.5;
  actuator.target_current = 4.5;
  period(c.target);
  EXPECT_EQ(actuator.output_control_mode, c.output);
  EXPECT_EQ(actuator.mode_of_operation, c.mode_of_operation);
  EXPECT_EQ(actuator.download_control_mode, c.download_mode);

  // The expected list has at most two entries: the mode-of-operation request first, then the row's
  // request, each with the suffix only where a fast form exists.
  const std::string suffix = fast ? "_fast" : "";
  Strings expected;
  if (c.operation_code) expected.push_back("zq_mvk_set_control_mode" + suffix);
  if (!c.request.empty()) expected.push_back(c.request + (c.has_fast ? suffix : ""));
  EXPECT_EQ(platform->operations(), expected);
  const auto calls = platform->calls();
  // Applies only when a motion mode starts, so calls.front() is then the set_control_mode request.
  if (c.operation_code) EXPECT_EQ(calls.front().arguments, (Json{{"ip", kIp}, {"control_mode", *c.operation_code}}));
  if (!c.value_name.empty()) {
    EXPECT_EQ(calls.back().arguments["ip"], kIp);
    EXPECT_EQ(calls.back().arguments[c.value_name], c.value);
  }
  // The position request always carries zero velocity and current feed-forwards.
  if (c.request == "zq_mvk_set_position_control") {
    EXPECT_EQ(calls.back().arguments["velocity_ff"], 0.0);
    EXPECT_EQ(calls.back().arguments["current_ff"], 0.0);
  }
  // With no parameters given, all three limits are sent as null instead of being left out.
  if (c.request == "zq_mvk_set_control_param")
    EXPECT_EQ(calls.back().arguments,
              (Json{{"ip", kIp}, {"motor_max_speed", nullptr}, {"motor_max_acceleration", nullptr},
                    {"motor_max_current", nullptr}}));
}

using U = ActuatorControlMode;
// POSITION and TRAPEZOIDAL both reach line mode 1 through the rows {4, 1} and {5, 1}. PD's 6
// becomes 7, which sends code 7.
INSTANTIATE_TEST_SUITE_P(
    UnifiedModes, ZqMvkModeTest,
    testing::Combine(
        testing::Values(
            ModeCase{U::NONE, 0, 0, 0, {}, "", false, "", 0},
            ModeCase{U::CURRENT, 4, 1, 4, 4, "zq_mvk_set_current_control", true, "command_current", 4.5},
            ModeCase{U::KINETIC, 2, 2, 2, 6, "zq_mvk_set_torque_control", true, "command_torque", 3.5},
            ModeCase{U::VELOCITY, 3, 3, 3, 3, "zq_mvk_set_velocity_control", true, "command_velocity", 2.5},
            ModeCase{U::POSITION, 1, 4, 1, 1, "zq_mvk_set_position_control", true, "command_position", 1.5},
            ModeCase{U::TRAPEZOIDAL, 1, 4, 1, 1, "zq_mvk_set_position_control", true, "command_position", 1.5},
            ModeCase{U::PD, 7, 6, 7, 7, "zq_mvk_set_pd_control", true, "command_position", 1.5},
            // No row: the number stays, and is handled like the other modes without one.
            ModeCase{U::TRAJECTORY, 7, 0, 0, {}, "", false, "", 0},
            ModeCase{U::GET_PARAM, 50, 0, 0, {}, "", false, "", 0},
            ModeCase{U::SET_HOME, 33, 0, 0, {}, "", false, "", 0},
            ModeCase{U::FIND_HOME, 34, 0, 0, {}, "", false, "", 0},
            ModeCase{U::GET_CONFIG, 52, 0, 0, {}, "", false, "", 0},
            ModeCase{U::SET_CONFIG, 53, 0, 0, {}, "", false, "", 0},
            // The unified ABSOLUTE_ZERO has the line's number: its row is taken.
            ModeCase{U::ABSOLUTE_ZERO, 64, 0, 64, {}, "zq_mvk_set_absolute_zero", false, "", 0},
            ModeCase{U::SERVO_ON, 16, 0, 16, {}, "zq_mvk_set_servo_on", true, "", 0},
            ModeCase{U::SERVO_OFF, 17, 0, 17, {}, "zq_mvk_set_servo_off", true, "", 0},
            ModeCase{U::SERVO_REBOOT, 18, 0, 18, {}, "zq_mvk_set_servo_reboot", false, "", 0},
            ModeCase{U::SERVO_ZERO, 19, 0, 19, {}, "zq_mvk_set_servo_zero", false, "", 0},
            ModeCase{U::SET_PID, 35, 0, 35, {}, "", false, "", 0},  // no gains given: nothing to write
            ModeCase{U::CLEAR_FAULT, 49, 0, 49, {}, "zq_mvk_set_clear_fault", true, "", 0},
            ModeCase{U::SET_PARAM, 50, 0, 50, {}, "zq_mvk_set_control_param", false, "", 0}),
        testing::Bool()),
    [](const auto& info) {
      // Parameter names such as POSITION_fast keep failures readable, since the struct holds no
      // name of its own.
      return std::string(enum_name(std::get<0>(info.param).target)) + (std::get<1>(info.param) ? "_fast" : "_plain");
    });

// The log is captured from here so the update block of the first period is the only one seen.
TEST_F(ZqMvkTest, AMotionModeLogsAndSendsItsModeOfOperationOnceThenOnlySetPoints) {
  CapturedLog log;
  actuator.target_position = 0.25;
  // Three periods, but the mode of operation goes out only in the first; the later periods send
  // just the set-point.
  for (int i = 0; i < 3; ++i) period(U::POSITION);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_mode", "zq_mvk_set_position_control",
                                             "zq_mvk_set_position_control", "zq_mvk_set_position_control"}));
  // One block of three lines per change: an opening line, one line per actuator, and a closing
  // bracket. The middle line is INFO.
  EXPECT_EQ(log.messages(), (Strings{"ActuatorZQMVK update control_modes = [", "10.0.0.5 : POSITION", "]"}));
  EXPECT_EQ(log.entries()[1].severity, "INFO");

  // A one-shot mode and back: the mode of operation is sent again, the one-shot without it.
  platform->clear_calls();
  log.clear();
  // One-shot modes send their own request every period and never a mode-of-operation code.
  period(U::SERVO_ON);
  period(U::SERVO_ON);
  // NONE sends nothing. The following POSITION re-sends the mode code because the one-shot periods
  // replaced the remembered mode.
  period(U::NONE);
  period(U::POSITION);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_servo_on", "zq_mvk_set_servo_on", "zq_mvk_set_control_mode",
                                             "zq_mvk_set_position_control"}));
  // These four periods log exactly one three-line block in total.
  EXPECT_EQ(log.messages().size(), 3u);

  // A change between motion modes: the new mode of operation before the first set-point.
  platform->clear_calls();
  period(U::VELOCITY);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_mode", "zq_mvk_set_velocity_control"}));
  // Code 3 comes from the operation row {3, 3} for line mode 3.
  EXPECT_EQ(platform->calls()[0].arguments["control_mode"], 3);
}

TEST_F(ZqMvkTest, ASetConfigOutputSendsTheConfigurationWithoutValues) {
  // Set straight on the output mode, so the unified table is skipped and 51 stays 51. The unified
  // SET_PARAM, which is also 51, instead becomes 50.
  actuator.output_control_mode = enum_value(ActuatorZQMVKControlMode::SET_CONFIG);
  EXPECT_EQ(actuator.download_request(), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_config"}));
  EXPECT_EQ(actuator.download_control_mode, 51);
  // No configuration given, so each configuration field goes out as null.
  EXPECT_TRUE(platform->calls()[0].arguments["motor_vbus"].is_null());
}

// Mend: a mode of operation the actuator did not take is asked for again.
TEST_F(ZqMvkTest, AFailedModeRequestIsRepeatedNextPeriodWhileTheSetPointGoesOut) {
  // A fresh actuator per pass, so the second pass does not inherit a mode the first already set.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    ActuatorZQMVK motor("10.0.0.6");
    motor.flag_use_fast = fast;
    platform->clear_calls();
    const std::string suffix = fast ? "_fast" : "";
    // Only the first mode request fails; later ones take the default answer.
    platform->answer_next("zq_mvk_set_control_mode" + suffix, FunctionResult::FAIL);
    motor.target_control_mode = U::POSITION;
    motor.download({});
    // After the failed request, download_control_mode stays 0 while mode_of_operation already
    // shows 4. The zero is what makes the next period ask again.
    EXPECT_EQ(motor.download_control_mode, 0);
    EXPECT_EQ(motor.mode_of_operation, 4);
    motor.download({});
    motor.download({});
    // Five calls over three periods: mode and set-point, mode again and set-point, then the
    // set-point alone once the mode has been taken.
    EXPECT_EQ(platform->operations(),
              (Strings{"zq_mvk_set_control_mode" + suffix, "zq_mvk_set_position_control" + suffix,
                       "zq_mvk_set_control_mode" + suffix, "zq_mvk_set_position_control" + suffix,
                       "zq_mvk_set_position_control" + suffix}));
    EXPECT_EQ(motor.download_control_mode, 1);
  }
}

// --- plain or fast form per operation --------------------------------------------------------

struct FormCase {
  std::string name;
  std::function<FunctionResult(ActuatorZQMVK&)> call;
  std::string plain;
  // Operations without a fast form repeat the plain name here, so both passes expect the same
  // call.
  std::string fast;  // the same as plain where there is no fast form
};

// Each call reads flag_use_fast when it is made, so flipping the flag between calls switches the
// form with no other step.
TEST_F(ZqMvkTest, EachOperationTakesItsFormFromTheFlagPerCall) {
  actuator.flag_upload_measured_error = FlagState::SET;
  const std::vector<FormCase> cases{
      {"pvct", [](auto& a) { return a.upload_measured_position_velocity_current_torque(); }, "zq_mvk_get_pvct",
       "zq_mvk_get_pvct_fast"},
      {"control_mode", [](auto& a) { return a.download_command_control_mode(1); }, "zq_mvk_set_control_mode",
       "zq_mvk_set_control_mode_fast"},
      {"servo_on", [](auto& a) { return a.download_command_servo_on(); }, "zq_mvk_set_servo_on",
       "zq_mvk_set_servo_on_fast"},
      {"servo_off", [](auto& a) { return a.download_command_servo_off(); }, "zq_mvk_set_servo_off",
       "zq_mvk_set_servo_off_fast"},
      {"clear_fault", [](auto& a) { return a.download_command_clear_fault(); }, "zq_mvk_set_clear_fault",
       "zq_mvk_set_clear_fault_fast"},
      {"reboot", [](auto& a) { return a.download_command_servo_reboot(); }, "zq_mvk_set_servo_reboot",
       "zq_mvk_set_servo_reboot"},
      {"zero", [](auto& a) { return a.download_command_servo_zero(); }, "zq_mvk_set_servo_zero",
       "zq_mvk_set_servo_zero"},
      {"absolute_zero", [](auto& a) { return a.download_command_absolute_zero(); }, "zq_mvk_set_absolute_zero",
       "zq_mvk_set_absolute_zero"},
      {"set_param", [](auto& a) { return a.download_command_set_param(); }, "zq_mvk_set_control_param",
       "zq_mvk_set_control_param"},
      {"set_config", [](auto& a) { return a.download_command_set_config(); }, "zq_mvk_set_config",
       "zq_mvk_set_config"},
      {"absolute_position", [](auto& a) { return a.upload_absolute_position(); }, "zq_mvk_get_absolute_position",
       "zq_mvk_get_absolute_position"},
      {"download_absolute_zero", [](auto& a) { return a.download_absolute_zero(); }, "zq_mvk_set_absolute_zero",
       "zq_mvk_set_absolute_zero"},
      {"position", [](auto& a) { return a.download_command_position_control(); }, "zq_mvk_set_position_control",
       "zq_mvk_set_position_control_fast"},
      {"velocity", [](auto& a) { return a.download_command_velocity_control(); }, "zq_mvk_set_velocity_control",
       "zq_mvk_set_velocity_control_fast"},
      {"torque", [](auto& a) { return a.download_command_torque_control(); }, "zq_mvk_set_torque_control",
       "zq_mvk_set_torque_control_fast"},
      {"current", [](auto& a) { return a.download_command_current_control(); }, "zq_mvk_set_current_control",
       "zq_mvk_set_current_control_fast"},
      {"pd", [](auto& a) { return a.download_command_pd_control(); }, "zq_mvk_set_pd_control",
       "zq_mvk_set_pd_control_fast"},
  };
  for (const auto& c : cases) {
    for (bool fast : {false, true}) {
      SCOPED_TRACE(c.name + (fast ? " fast" : " plain"));
      platform->clear_calls();
      // The same actuator serves every case, so only the flag changes between the plain and fast
      // passes.
      actuator.flag_use_fast = fast;
      c.call(actuator);
      EXPECT_EQ(platform->operations(), (Strings{fast ? c.fast : c.plain}));
      // at(0) fails the test with an exception if the call made no platform request, rather than
      // reading past an empty list.
      EXPECT_EQ(platform->calls().at(0).arguments["ip"], kIp);
    }
  }
  // The error read, once per request.
  for (bool fast : {false, true}) {
    platform->clear_calls();
    actuator.flag_use_fast = fast;
    // Set again on every pass because a read clears the flag; without this the fast pass would
    // send nothing.
    actuator.flag_upload_measured_error = FlagState::SET;
    actuator.upload_measured_error();
    EXPECT_EQ(platform->operations(), (Strings{fast ? "zq_mvk_get_error_fast" : "zq_mvk_get_error"}));
  }
}

TEST_F(ZqMvkTest, SetPointResultsAndArguments) {
  actuator.output_position = 1.25;
  // output_kinetic is what the torque request sends, as calls[4] shows.
  actuator.output_kinetic = -0.5;
  // The plain form reports a failure, the no-reply form never does; nothing is measured.
  platform->answer_next("zq_mvk_set_position_control", FunctionResult::FAIL);
  EXPECT_EQ(actuator.download_command_position_control(), FunctionResult::FAIL);
  platform->answer_next("zq_mvk_set_position_control", FunctionResult::TIMEOUT);
  EXPECT_EQ(actuator.download_command_position_control(), FunctionResult::FAIL);
  EXPECT_EQ(actuator.download_command_position_control(), FunctionResult::SUCCESS);
  actuator.flag_use_fast = true;
  platform->answer_next("zq_mvk_set_position_control_fast", FunctionResult::FAIL);
  EXPECT_EQ(actuator.download_command_position_control(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.download_command_torque_control(), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.download_command_pd_control(), FunctionResult::SUCCESS);
  // Set-point requests never touch the measured values.
  EXPECT_EQ(actuator.measured_position, 0.0);
  const auto calls = platform->calls();
  // Indexes 0 to 2 are the three plain position calls, so index 3 is the first fast one.
  EXPECT_EQ(calls[3].arguments, (Json{{"ip", kIp}, {"command_position", 1.25}, {"velocity_ff", 0.0}, {"current_ff", 0.0}}));
  EXPECT_EQ(calls[4].arguments, (Json{{"ip", kIp}, {"command_torque", -0.5}}));
  EXPECT_EQ(calls[5].operation, "zq_mvk_set_pd_control_fast");
  // The PD request carries only the output position, without the feed-forwards of the position
  // request.
  EXPECT_EQ(calls[5].arguments, (Json{{"ip", kIp}, {"command_position", 1.25}}));
}

TEST_F(ZqMvkTest, ModeOfOperationCommandRefusesModesWithoutACode) {
  CapturedLog log;
  // None of 16, 0, 8 or 64 is a key of the operation table. Each is refused before any platform
  // call, and each logs one ERROR line, four in all.
  for (int mode : {16, 0, 8, 64}) EXPECT_EQ(actuator.download_command_control_mode(mode), FunctionResult::FAIL);
  EXPECT_TRUE(platform->calls().empty());
  ASSERT_EQ(log.entries().size(), 4u);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  EXPECT_EQ(log.entries()[0].message, "ActuatorZQMVK 10.0.0.5 control mode not supported");
  log.clear();
  platform->answer_next("zq_mvk_set_control_mode", FunctionResult::FAIL);
  // A mode with a code passes the platform's FAIL back unchanged and logs nothing. Line mode 2
  // sends code 6.
  EXPECT_EQ(actuator.download_command_control_mode(2), FunctionResult::FAIL);  // logs nothing
  EXPECT_EQ(actuator.download_command_control_mode(7), FunctionResult::SUCCESS);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(platform->calls()[0].arguments["control_mode"], 6);
  EXPECT_EQ(platform->calls()[1].arguments["control_mode"], 7);
  // The other one-shot commands do not look at the answer.
  platform->answer_next("zq_mvk_set_servo_on", FunctionResult::FAIL);
  // servo_on reports SUCCESS whatever the platform answers.
  EXPECT_EQ(actuator.download_command_servo_on(), FunctionResult::SUCCESS);
}

TEST_F(ZqMvkTest, ParameterAndConfigurationDebugLines) {
  CapturedLog log;
  // The call with no arguments sends the parameter request with every field null.
  actuator.download_command_set_param();
  actuator.download_command_set_param({.motor_max_speed = 10, .motor_max_acceleration = 20.5, .motor_max_current = 3e-05});
  actuator.download_command_set_config({.actuator_type = 1, .motor_vbus = 48});
  // Unset fields print as None. Numbers print as decimals even when given as integers (10 becomes
  // 10.0), small values use exponent form (3e-05), and every line ends with a space.
  EXPECT_EQ(log.messages(),
            (Strings{"Actuator 10.0.0.5 Param: motor_max_speed=None motor_max_acceleration=None motor_max_current=None ",
                     "Actuator 10.0.0.5 Param: motor_max_speed=10.0 motor_max_acceleration=20.5 "
                     "motor_max_current=3e-05 ",
                     "Actuator 10.0.0.5 Config: actuator_type=1.0 actuator_comm_hardware_type=None "
                     "actuator_direction=None actuator_reduction_ratio=None motor_type=None motor_hardware_type=None "
                     "motor_vbus=48.0 motor_direction=None motor_max_speed=None motor_max_acceleration=None "
                     "motor_max_current=None "}));
  // Parameter and configuration lines are DEBUG, unlike the INFO mode update.
  EXPECT_EQ(log.entries()[0].severity, "DEBUG");
  const auto calls = platform->calls();
  EXPECT_EQ(calls[1].arguments["motor_max_speed"], 10.0);
  EXPECT_EQ(calls[2].arguments["motor_vbus"], 48.0);
}

// --- gains -------------------------------------------------------------------------------------

TEST_F(ZqMvkTest, GainsAreWrittenOnlyWhenTheyChange) {
  CapturedLog log;
  // Only the three-line mode update is logged here; with no gain given, no gain line appears.
  period(U::POSITION);  // no gain given yet: nothing written
  EXPECT_EQ(platform->count("zq_mvk_set_control_pid"), 0u);
  EXPECT_TRUE(log.entries().size() == 3u);
  log.clear();
  platform->clear_calls();

  // The position gain changes, so it is written once.
  EXPECT_EQ(actuator.download_control_pid({.gains = {.position_control_kp = 10.0}}), FunctionResult::SUCCESS);
  // Empty options change no gain and repeats are passed over, so neither this call nor the next
  // period writes.
  EXPECT_EQ(actuator.download_control_pid({}), FunctionResult::SUCCESS);
  period(U::POSITION);
  // The current-loop gains always print as Protected, whatever was given.
  EXPECT_EQ(log.messages(), (Strings{"Actuator 10.0.0.5 PID: p_kp=10.0 v_kp=None v_ki=None c_kp=Protected c_ki=Protected "}));
  EXPECT_EQ(log.entries()[0].severity, "DEBUG");
  EXPECT_EQ(platform->calls_of("zq_mvk_set_control_pid").size(), 1u);
  // Of the position and velocity gains, only the position gain was given, so the velocity gains go
  // out as null.
  EXPECT_EQ(platform->calls()[0].arguments,
            (Json{{"ip", kIp}, {"position_control_kp", 10.0}, {"velocity_control_kp", nullptr}, {"velocity_control_ki", nullptr}}));

  // pass_repeat false writes again; its result is the platform's.
  platform->answer_next("zq_mvk_set_control_pid", FunctionResult::FAIL);
  // Forces a write of unchanged gains, and the platform's FAIL becomes the result.
  EXPECT_EQ(actuator.download_control_pid({.pass_repeat = false}), FunctionResult::FAIL);
  EXPECT_EQ(platform->count("zq_mvk_set_control_pid"), 2u);

  // The velocity set: its two gains only, the message shows the written position gain.
  log.clear();
  platform->clear_calls();
  // Switching the output mode to VELOCITY picks the velocity gain set for the next write.
  period(U::VELOCITY);
  actuator.download_control_pid({.gains = {.velocity_control_kp = 0.00005, .velocity_control_ki = 2.0}});
  // Only the velocity set is filled and the position gain is null. The log still shows the
  // position gain written earlier.
  EXPECT_EQ(platform->calls().back().arguments,
            (Json{{"ip", kIp}, {"position_control_kp", nullptr}, {"velocity_control_kp", 5e-05}, {"velocity_control_ki", 2.0}}));
  EXPECT_EQ(log.messages().back(), "Actuator 10.0.0.5 PID: p_kp=10.0 v_kp=5e-05 v_ki=2.0 c_kp=Protected c_ki=Protected ");
}

TEST_F(ZqMvkTest, TheSelectingModePicksTheGainSet) {
  struct Case {
    ActuatorControlMode target;
    std::optional<int> assign;
    std::string written;  // "" for nothing
  };
  // TRAJECTORY reaches output 7 like PD, yet gets the PID set, so the output number alone does not
  // decide which set is written.
  for (const Case& c : {Case{U::CURRENT, {}, ""}, Case{U::KINETIC, {}, ""}, Case{U::NONE, {}, "zq_mvk_set_control_pid"},
                        Case{U::SERVO_ON, {}, "zq_mvk_set_control_pid"},
                        Case{U::ABSOLUTE_ZERO, {}, "zq_mvk_set_control_pid"},
                        Case{U::TRAJECTORY, {}, "zq_mvk_set_control_pid"}, Case{U::PD, {}, "zq_mvk_set_control_pd"},
                        Case{U::POSITION, 7, "zq_mvk_set_control_pd"}}) {
    SCOPED_TRACE(enum_name(c.target));
    ActuatorZQMVK motor("10.0.0.7");
    motor.target_control_mode = c.target;
    // These two steps build the output mode without downloading, so the modes are selected here
    // without any requests.
    motor.target_to_command();
    motor.command_to_output();
    platform->clear_calls();
    motor.download_control_pid(
        {.assign_control_mode = c.assign, .gains = {.position_control_kp = 1.0, .pd_control_kp = 2.0, .pd_control_kd = 3.0}});
    EXPECT_EQ(platform->operations(), c.written.empty() ? Strings{} : Strings{c.written});
  }
  // The PD set: its message, the fast form and its result.
  CapturedLog log;
  actuator.flag_use_fast = true;
  platform->clear_calls();
  // The fast PD write passes the platform's FAIL through, unlike the fast set-point requests.
  platform->answer_next("zq_mvk_set_control_pd_fast", FunctionResult::FAIL);
  EXPECT_EQ(actuator.download_control_pid({.assign_control_mode = 7, .gains = {.pd_control_kp = 20.0}}),
            FunctionResult::FAIL);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_pd_fast"}));
  // pd_control_kd was never given, so it goes out as null.
  EXPECT_EQ(platform->calls()[0].arguments, (Json{{"ip", kIp}, {"pd_control_kp", 20.0}, {"pd_control_kd", nullptr}}));
  EXPECT_EQ(log.messages(), (Strings{"Actuator 10.0.0.5 PD: pd_kp=20.0 pd_kd=None "}));
  // The current-loop sets write nothing.
  EXPECT_EQ(actuator.download_kinetic_control_pid(false), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.download_current_control_pid(false), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->calls().size(), 1u);
}

TEST_F(ZqMvkTest, SetPidSendsTheChangedGainsOfTheOutputMode) {
  actuator.target_position_control_kp = 4.0;
  // target_position_control_kp 4.0 differs from the unset gain, so it is written in the first
  // period. The second period finds no change and writes nothing.
  period(U::SET_PID);
  period(U::SET_PID);
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_pid"}));
}

TEST(ZqMvkPseudoPdTest, RoundsTiesToEven) {
  // Four decimals, with ties to even. 0.03125 is exactly 1/32 in binary, so it is a true tie, and
  // the fourth digit 2 is even, giving 0.0312. 0.09375 (3/32) has an odd 7 and rounds up to
  // 0.0938.
  EXPECT_EQ(ActuatorZQMVK::round_pseudo_pd_gain(0.03125), 0.0312);
  EXPECT_EQ(ActuatorZQMVK::round_pseudo_pd_gain(0.09375), 0.0938);
  // Not a tie: the fifth digit 6 rounds up to 1.2346.
  EXPECT_EQ(ActuatorZQMVK::round_pseudo_pd_gain(1.23456), 1.2346);
}

TEST(ZqMvkPseudoPdTest, ConvertsForTheModel) {
  ActuatorZQMVK actuator("10.0.0.8", ActuatorZQMVKType::MVK_TYPE_R4410);
  // The result should equal pd_conversion for the model, with position_kp and velocity_kp each
  // rounded to four decimals.
  const auto gains = actuator.calculate_position_pseudo_pd_kp_kd(20.0, 0.5);
  const auto expected = pd_conversion(ActuatorZQMVKType::MVK_TYPE_R4410, 20.0, 0.5);
  ASSERT_TRUE(expected.gains);
  EXPECT_EQ(gains.result, FunctionResult::SUCCESS);
  EXPECT_EQ(gains.pseudo_kp, round_half_even(expected.gains->position_kp, 4));
  EXPECT_EQ(gains.pseudo_kd, round_half_even(expected.gains->velocity_kp, 4));
}

// Mend: a model without a conversion answers FAIL with one error line.
TEST(ZqMvkPseudoPdTest, AModelWithoutAConversionFails) {
  // Both NONE and R5912 have no conversion, and each must fail with exactly one ERROR line naming
  // the model.
  for (ActuatorZQMVKType model : {ActuatorZQMVKType::NONE, ActuatorZQMVKType::MVK_TYPE_R5912}) {
    ActuatorZQMVK actuator("10.0.0.9", model);
    CapturedLog log;
    EXPECT_EQ(actuator.calculate_position_pseudo_pd_kp_kd(20.0, 0.5).result, FunctionResult::FAIL);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
    EXPECT_EQ(log.entries()[0].message,
              "ActuatorZQMVK 10.0.0.9 calculate_position_pseudo_pd_kp_kd: no PD conversion for " +
                  std::string(enum_name(model)));
  }
}

// --- feedback ----------------------------------------------------------------------------------

ActuatorPvctAnswer pvct(std::optional<int> timeout, double base = 1.5) {
  // The four values differ by one each. With base 10 the reading is position 10, velocity 11,
  // current 12 and torque 13.
  return {.has_values = true, .position = base, .velocity = base + 1, .current = base + 2, .torque = base + 3,
          .timeout = timeout};
}

TEST_F(ZqMvkTest, FeedbackWithTimeoutMarks) {
  struct Case {
    std::string name;
    ActuatorPvctAnswer answer;
    FunctionResult result;
    FlagState timeout;
    double position;  // measured_position afterwards (it starts at 9.0)
  };
  // A mark of 0 or none counts as fresh: the values are stored and flag_timeout is cleared. A mark
  // of 1 sets the flag and keeps the old position, 9.0. An answer without values or with FAIL
  // returns FAIL.
  const std::vector<Case> cases{
      {"fresh", pvct(0), FunctionResult::SUCCESS, FlagState::CLEAR, 1.5},
      {"mark 1", pvct(1), FunctionResult::SUCCESS, FlagState::SET, 9.0},
      {"mark true", pvct(true), FunctionResult::SUCCESS, FlagState::SET, 9.0},
      {"no mark", pvct(std::nullopt), FunctionResult::SUCCESS, FlagState::CLEAR, 1.5},
      {"bare result", ActuatorPvctAnswer{}, FunctionResult::FAIL, FlagState::SET, 9.0},
      {"not offered", ActuatorPvctAnswer{.result = FunctionResult::FAIL}, FunctionResult::FAIL, FlagState::SET, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actuator.measured_position = 9.0;
    // Set before each case so that a case which leaves the flag untouched reads as SET.
    actuator.flag_timeout = FlagState::SET;  // a bare result keeps it
    platform->answer_next("zq_mvk_get_pvct", c.answer);
    EXPECT_EQ(actuator.upload_measured_position_velocity_current_torque(), c.result);
    EXPECT_EQ(actuator.flag_timeout, c.timeout);
    EXPECT_EQ(actuator.measured_position, c.position);
  }
  // The four values in their places; a value without one keeps the last.
  ActuatorPvctAnswer partial = pvct(0, 10.0);
  // Without a velocity, measured_velocity keeps its last value, -1.0, while the other three are
  // replaced.
  partial.velocity.reset();
  actuator.measured_velocity = -1.0;
  platform->answer_next("zq_mvk_get_pvct", partial);
  // The position read runs on upload because flag_upload_measured_position_velocity_current starts
  // SET.
  actuator.upload({});
  EXPECT_EQ(actuator.measured_position, 10.0);
  EXPECT_EQ(actuator.measured_velocity, -1.0);
  EXPECT_EQ(actuator.measured_current, 12.0);
  EXPECT_EQ(actuator.measured_kinetic, 13.0);
  // upload succeeds whatever its reads bring.
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
}

TEST_F(ZqMvkTest, TheErrorReadIsOneShot) {
  // The flag starts CLEAR, so nothing is read and the result is still SUCCESS.
  EXPECT_EQ(actuator.upload_measured_error(), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->count("zq_mvk_get_error"), 0u);

  actuator.flag_upload_measured_error = FlagState::SET;
  platform->answer_next("zq_mvk_get_error", ActuatorErrorAnswer{.has_values = true, .error_code = 0x21});
  actuator.upload({});
  // A successful read clears the request, so the second upload makes no further read and the count
  // stays at one.
  EXPECT_EQ(actuator.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_EQ(std::get<long long>(actuator.measured_error_value), 0x21);
  actuator.upload({});
  EXPECT_EQ(platform->count("zq_mvk_get_error"), 1u);

  // A read without a code fails, keeps the value and still uses the request up.
  for (const ActuatorErrorAnswer& answer :
       {ActuatorErrorAnswer{}, ActuatorErrorAnswer{.has_values = true}, ActuatorErrorAnswer{.result = FunctionResult::FAIL}}) {
    actuator.flag_upload_measured_error = FlagState::SET;
    platform->answer_next("zq_mvk_get_error", answer);
    EXPECT_EQ(actuator.upload_measured_error(), FunctionResult::FAIL);
    EXPECT_EQ(actuator.flag_upload_measured_error, FlagState::CLEAR);
    EXPECT_EQ(std::get<long long>(actuator.measured_error_value), 0x21);
  }
}

TEST_F(ZqMvkTest, AbsoluteEncoderAnswersPassThrough) {
  platform->answer_next("zq_mvk_get_absolute_position", ActuatorPositionAnswer{.has_values = true, .position = 0.75});
  // The reading is returned as the platform gave it.
  const auto reading = actuator.upload_absolute_position_reading();
  EXPECT_TRUE(reading.has_values);
  EXPECT_EQ(reading.position, 0.75);
  platform->answer_next("zq_mvk_set_absolute_zero", FunctionResult::FAIL);
  EXPECT_EQ(actuator.download_absolute_zero(), FunctionResult::FAIL);
  // Neither call changes the measured position.
  EXPECT_EQ(actuator.measured_position, 0.0);
}

// --- target setters ----------------------------------------------------------------------------

TEST_F(ZqMvkTest, TargetSettersAndTheNextPeriod) {
  actuator.set_target_velocity_control(2.0, 0.5);
  // The empty optionals keep the velocity and acceleration left by the velocity setter.
  actuator.set_target_position_control(1.5, std::nullopt, std::nullopt);
  EXPECT_EQ(actuator.target_control_mode, U::POSITION);
  EXPECT_EQ(actuator.target_velocity, 2.0);
  EXPECT_EQ(actuator.target_acceleration, 0.5);
  // The PD setter sets the position to 0.5 and overwrites the velocity with 0.0.
  actuator.set_target_pd_control(0.5, 0.0);
  EXPECT_EQ(actuator.target_velocity, 0.0);
  actuator.set_target_kinetic_control(3.0);
  // The kinetic setter leaves the position from the PD setter in place.
  EXPECT_EQ(actuator.target_position, 0.5);
  EXPECT_EQ(actuator.set_target_current_control(1.25), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.target_control_mode, U::CURRENT);
  // The current setter's target produces mode code 4 first, then the current request with 1.25.
  actuator.download({});
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_mode", "zq_mvk_set_current_control"}));
  EXPECT_EQ(platform->calls()[1].arguments["command_current"], 1.25);
}

TEST(ZqMvkDeviceFreeTest, EveryPeriodStepSucceedsWithoutReadings) {
  // A plain TEST, so no recording platform is installed by a fixture.
  ActuatorZQMVK actuator;  // the tests' configuration runs without devices
  for (auto step : {&ActuatorZQMVK::init, &ActuatorZQMVK::comm, &ActuatorZQMVK::check, &ActuatorZQMVK::subscribe,
                    &ActuatorZQMVK::upload, &ActuatorZQMVK::download})
    EXPECT_EQ((actuator.*step)({}), FunctionResult::SUCCESS);
  // The position read fails here, yet flag_timeout stays CLEAR. The "bare result" case above only
  // showed SET because that test set it first.
  EXPECT_EQ(actuator.upload_measured_position_velocity_current_torque(), FunctionResult::FAIL);
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);
}

}  // namespace
}  // namespace tarvic_core
