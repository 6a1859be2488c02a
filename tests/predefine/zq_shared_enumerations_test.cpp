// Every shared enumeration is checked against its own table of members (name, value,
// declaration order); everything is reached through the one collective header.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tarvic_core/predefine/zq_predefine.hpp"

namespace tarvic_core {
namespace {

using Members = std::vector<std::pair<std::string_view, long long>>;

// Assigns consecutive values starting at first; for example, run_from(1, {"CAN", "ETHERNET"})
// gives CAN=1 and ETHERNET=2.
Members run_from(long long first, std::initializer_list<std::string_view> names) {
  Members members;
  for (auto name : names) members.emplace_back(name, first++);
  return members;
}

// Members in declaration order with their values; each converts back from its value and
// its name, and no value occurs twice.
template <NamedEnum E>
void expect_members(const Members& expected) {
  const auto& entries = enum_entries<E>();
  // The entry count must match first, so the indexed loop below cannot run past either list.
  ASSERT_EQ(entries.size(), expected.size());
  std::set<long long> seen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(static_cast<long long>(enum_value(entries[i].value)), expected[i].second);
    EXPECT_EQ(enum_from_value<E>(expected[i].second), entries[i].value);
    EXPECT_EQ(enum_from_name<E>(expected[i].first), entries[i].value);
    EXPECT_EQ(enum_name(entries[i].value), expected[i].first);
    // insert returns false for a value already seen, which catches two members sharing a number.
    EXPECT_TRUE(seen.insert(expected[i].second).second) << "value held twice";
  }
}

// Values and names that no member holds convert to nothing.
template <NamedEnum E>
void expect_no_member(std::initializer_list<long long> values, std::initializer_list<std::string_view> names = {}) {
  for (auto value : values) EXPECT_FALSE(enum_from_value<E>(value).has_value()) << "value " << value;
  for (auto name : names) EXPECT_FALSE(enum_from_name<E>(name).has_value()) << "name '" << name << "'";
}

// SCOPED_TRACE labels every failure with the enum's name. The expected list goes through
// __VA_ARGS__ because the braced lists contain commas, and do/while(0) makes the macro a single
// statement.
#define EXPECT_MEMBERS(E, ...)    \
  do {                            \
    SCOPED_TRACE(#E);             \
    expect_members<E>(__VA_ARGS__); \
  } while (0)

#define EXPECT_NO_MEMBER(E, ...)     \
  do {                               \
    SCOPED_TRACE(#E);                \
    expect_no_member<E>(__VA_ARGS__); \
  } while (0)

// Each class is a type of its own: no implicit conversion from integers or between classes
// that share names and values.
static_assert(!std::is_convertible_v<int, FlagState>);
static_assert(!std::is_convertible_v<FlagState, int>);
static_assert(!std::is_convertible_v<FlagState, IOState>);
static_assert(!std::is_convertible_v<SwitchState, LEDState>);
static_assert(!std::is_convertible_v<RobotState, RobotErrorState>);
static_assert(!std::is_convertible_v<APPErrorCode, IAPErrorCode>);
static_assert(!std::is_convertible_v<ActuatorModeOfOperation, ActuatorControlMode>);
static_assert(!std::is_convertible_v<ActuatorYBZELKV1Type, ActuatorYBZELKV2Type>);
// RobotSerialNumber needs a signed 64-bit base because its values fill eight bytes.
static_assert(std::is_same_v<std::underlying_type_t<RobotSerialNumber>, std::int64_t>);

TEST(SharedEnumerations, ResultsFlagsAndOnOffStates) {
  EXPECT_MEMBERS(FunctionResult, {{"SUCCESS", 0}, {"FAIL", -1}, {"RUNNING", 1}, {"PREPARE", 2},
                                  {"EXECUTE", 3}, {"NOT_EXECUTE", 4}, {"TIMEOUT", 5}});
  EXPECT_MEMBERS(FlagState, run_from(0, {"CLEAR", "SET"}));
  EXPECT_MEMBERS(SwitchState, run_from(0, {"OFF", "ON"}));
  EXPECT_MEMBERS(IOState, run_from(0, {"CLEAR", "SET"}));
  EXPECT_MEMBERS(LEDState, run_from(0, {"OFF", "ON"}));
  EXPECT_MEMBERS(FlashState, run_from(0, {"NONE", "IN_PROCESS", "FREE"}));

  EXPECT_NO_MEMBER(FunctionResult, {6, -2}, {"success", "Fail", " SUCCESS"});
  EXPECT_NO_MEMBER(FlagState, {2, -1});
  EXPECT_NO_MEMBER(SwitchState, {2});
  EXPECT_NO_MEMBER(IOState, {2});
  EXPECT_NO_MEMBER(LEDState, {2});
  EXPECT_NO_MEMBER(FlashState, {3});

  // Plain integers from peers (a flag written as 1 by a client) compare with members.
  EXPECT_TRUE(FlagState::SET == 1);
  // Members of different classes can compare equal to the same plain integer, even though neither
  // class converts to the other.
  EXPECT_TRUE(IOState::SET == 1);
  EXPECT_TRUE(LEDState::OFF == 0);
  EXPECT_TRUE(FunctionResult::FAIL == -1);
  EXPECT_FALSE(FunctionResult::FAIL == 1);
}

TEST(SharedEnumerations, ActuatorEnumerations) {
  // The codes come in groups: 0x00–0x07, 0x10–0x13, 0x21–0x23, 0x31–0x35 and 0x40. The no-member
  // list below probes the gaps around each group.
  EXPECT_MEMBERS(ActuatorControlMode,
                 {{"NONE", 0x00},         {"CURRENT", 0x01},     {"KINETIC", 0x02},      {"VELOCITY", 0x03},
                  {"POSITION", 0x04},     {"TRAPEZOIDAL", 0x05}, {"PD", 0x06},           {"TRAJECTORY", 0x07},
                  {"SERVO_ON", 0x10},     {"SERVO_OFF", 0x11},   {"SERVO_REBOOT", 0x12}, {"SERVO_ZERO", 0x13},
                  {"SET_HOME", 0x21},     {"FIND_HOME", 0x22},   {"SET_PID", 0x23},      {"CLEAR_FAULT", 0x31},
                  {"GET_PARAM", 0x32},    {"SET_PARAM", 0x33},   {"GET_CONFIG", 0x34},   {"SET_CONFIG", 0x35},
                  {"ABSOLUTE_ZERO", 0x40}});
  EXPECT_MEMBERS(ActuatorModeOfOperation, run_from(0, {"NONE", "CURRENT", "KINETIC", "VELOCITY", "POSITION",
                                                       "TRAPEZOIDAL", "PD", "TRAJECTORY"}));
  EXPECT_MEMBERS(ActuatorManufactor,
                 run_from(0, {"NONE", "KINCO", "COPLEY", "TONGYI", "LAIFU", "YBZELK", "ZQMVK"}));
  // ActuatorCommType starts at 1, so 0 is not a member.
  EXPECT_MEMBERS(ActuatorCommType, run_from(1, {"CAN", "ETHERNET", "ETHERCAT", "RS485", "RS232", "USB", "SPI",
                                                "I2C", "MODBUS", "PROFINET", "POWERLINK", "IO_LINK", "OTHER"}));
  EXPECT_MEMBERS(ActuatorHomeMethod,
                 run_from(1, {"HOME_IS_CURRENT_POSITION", "HOME_IS_CURRENT_POSITION_MOVE_TO_NEW_ZERO"}));
  EXPECT_MEMBERS(ActuatorState, run_from(0, {"NONE", "NORMAL", "WARNING", "FAULT"}));

  EXPECT_NO_MEMBER(ActuatorControlMode, {8, 15, 20, 32, 36, 48, 54, 63, 65});
  // ActuatorModeOfOperation has the same names as the motion modes only, so service names such as
  // SERVO_ON are absent.
  EXPECT_NO_MEMBER(ActuatorModeOfOperation, {8, 16}, {"SERVO_ON", "SET_CONFIG", "ABSOLUTE_ZERO"});
  EXPECT_NO_MEMBER(ActuatorCommType, {0, 14});
  EXPECT_NO_MEMBER(ActuatorHomeMethod, {0, 3});
  EXPECT_NO_MEMBER(ActuatorManufactor, {7});
}

TEST(SharedEnumerations, ModeOfOperationMirrorsTheContinuousControlModes) {
  // Every mode of operation must have a same-named control mode, and the two compare equal in both
  // orders despite being distinct types.
  for (const auto& entry : enum_entries<ActuatorModeOfOperation>()) {
    SCOPED_TRACE(entry.name);
    auto control = enum_from_name<ActuatorControlMode>(entry.name);
    ASSERT_TRUE(control.has_value());
    EXPECT_TRUE(entry.value == *control);
    EXPECT_TRUE(*control == entry.value);
  }
  EXPECT_FALSE(ActuatorModeOfOperation::VELOCITY == ActuatorControlMode::POSITION);
  EXPECT_TRUE(ActuatorModeOfOperation::NONE == 0);  // an actuator's mode of operation starts as 0
}

TEST(SharedEnumerations, SmartActuatorCodes) {
  // Declaration order does not follow the numbers here: CURRENT is listed second but holds 4, and
  // expect_members checks both order and value.
  EXPECT_MEMBERS(ActuatorZQMVKControlMode,
                 {{"NONE", 0}, {"CURRENT", 4}, {"VELOCITY", 3}, {"POSITION", 1}, {"KINETIC", 2}, {"PD", 7},
                  {"BREAK", 8}, {"SERVO_ON", 16}, {"SERVO_OFF", 17}, {"SERVO_REBOOT", 18}, {"SERVO_ZERO", 19},
                  {"SET_PID", 35}, {"CLEAR_FAULT", 49}, {"SET_PARAM", 50}, {"SET_CONFIG", 51},
                  {"ABSOLUTE_ZERO", 64}});
  EXPECT_MEMBERS(ActuatorZQMVKType,
                 run_from(0, {"NONE", "MVK_TYPE_R4410", "MVK_TYPE_R3620", "MVK_TYPE_R2730", "MVK_TYPE_R2740",
                              "MVK_TYPE_R1850", "MVK_TYPE_R1860", "MVK_TYPE_R1870", "MVK_TYPE_R4480",
                              "MVK_TYPE_R0990", "MVK_TYPE_R5912", "MVK_TYPE_R3602", "MVK_TYPE_R4403",
                              "MVK_TYPE_R1804", "MVK_TYPE_R2205", "MVK_TYPE_R3306", "MVK_TYPE_R5507",
                              "MVK_TYPE_R2208", "MVK_TYPE_R4409"}));

  // Both YBZELK type classes are checked against this one shared table.
  const Members older_models =
      run_from(0, {"NONE", "ZELK_TYPE_R4410", "ZELK_TYPE_R3620", "ZELK_TYPE_R2730", "ZELK_TYPE_R1850",
                   "ZELK_TYPE_R1860", "ZELK_TYPE_R1870", "ZELK_TYPE_R4480", "ZELK_TYPE_R0990"});
  EXPECT_MEMBERS(ActuatorYBZELKV1Type, older_models);
  EXPECT_MEMBERS(ActuatorYBZELKV2Type, older_models);

  // The two generations share their codes; v2 adds TRAPEZOIDAL after CURRENT, and
  // SET_CONFIG, declared last, has a number no other member of its class holds.
  const Members motion = {{"NONE", 0}, {"POSITION", 1}, {"VELOCITY", 2}, {"KINETIC", 3}, {"TRAJECTORY", 4},
                          {"CURRENT", 5}};
  // The numbers are not ascending in declaration order: SERVO_ZERO (16) comes before CLEAR_FAULT
  // (13).
  const Members service = {{"SERVO_ON", 11},    {"SERVO_OFF", 12}, {"SERVO_REBOOT", 15}, {"SERVO_ZERO", 16},
                           {"CLEAR_FAULT", 13}, {"SET_PARAM", 14}, {"SET_CONFIG", 17}};
  Members v1 = motion;
  v1.insert(v1.end(), service.begin(), service.end());
  Members v2 = motion;
  // Appending TRAPEZOIDAL after CURRENT gives v2 fourteen members against v1's thirteen.
  v2.emplace_back("TRAPEZOIDAL", 6);
  v2.insert(v2.end(), service.begin(), service.end());
  EXPECT_MEMBERS(ActuatorYBZELKV1ControlMode, v1);
  EXPECT_MEMBERS(ActuatorYBZELKV2ControlMode, v2);

  EXPECT_NO_MEMBER(ActuatorZQMVKControlMode, {5, 6, 9, 15, 20, 34, 36, 48, 52, 63, 65});
  // run_from(0) over nineteen names gives 0 to 18, so 19 is past the end.
  EXPECT_NO_MEMBER(ActuatorZQMVKType, {19, -1});
  // v1 has no member numbered 6 and no TRAPEZOIDAL name.
  EXPECT_NO_MEMBER(ActuatorYBZELKV1ControlMode, {6, 7, 10}, {"TRAPEZOIDAL"});
  EXPECT_NO_MEMBER(ActuatorYBZELKV2ControlMode, {7, 10});
  EXPECT_NO_MEMBER(ActuatorYBZELKV1Type, {9});
}

TEST(SharedEnumerations, JointWorkSpaceAndTaskEnumerations) {
  // JointControlMode skips 7 and 8 between PD and POSITION_PSEUDO_PD.
  EXPECT_MEMBERS(JointControlMode, {{"NONE", 0}, {"CURRENT", 1}, {"KINETIC", 2}, {"VELOCITY", 3}, {"POSITION", 4},
                                    {"TRAPEZOIDAL", 5}, {"PD", 6}, {"POSITION_PSEUDO_PD", 9}, {"OTHER", 10}});
  EXPECT_MEMBERS(RobotWorkSpace, run_from(0, {"NONE", "TASK_SPACE", "JOINT_SPACE", "ACTUATOR_SPACE"}));

  std::vector<std::string> process_names;
  // The process numbers are zero-padded to two digits, STAGE_PROCESS_01 to STAGE_PROCESS_20, which
  // is why STAGE_PROCESS_1 is not a member.
  for (int i = 1; i <= 20; ++i) process_names.push_back(fmt::format("STAGE_PROCESS_{:02d}", i));
  Members stages = {{"STAGE_INIT", -1}, {"STAGE_START", 0}};
  for (int i = 1; i <= 20; ++i) stages.emplace_back(process_names[i - 1], i);
  for (auto stage : Members{{"STAGE_WARM_UP", 90}, {"STAGE_RUN", 91}, {"STAGE_ERROR", 98}, {"STAGE_SUCCESS", 99},
                            {"STAGE_FINISH", 100}}) {
    stages.push_back(stage);
  }
  // 2 leading stages plus 20 process stages plus 5 trailing stages gives 27.
  ASSERT_EQ(stages.size(), 27u);
  EXPECT_MEMBERS(AlgorithmStage, stages);

  EXPECT_MEMBERS(TaskFunctionType, run_from(1, {"LEGACY", "ZENOH"}));
  EXPECT_MEMBERS(TaskCallbackType, run_from(1, {"BEGIN", "END"}));

  EXPECT_NO_MEMBER(JointControlMode, {7, 8, 11});
  EXPECT_NO_MEMBER(RobotWorkSpace, {4, -1});
  // The probes sit just outside each run: -2, 21, 89, 92, 97 and 101.
  EXPECT_NO_MEMBER(AlgorithmStage, {-2, 21, 89, 92, 97, 101}, {"STAGE_PROCESS_1"});
  EXPECT_NO_MEMBER(TaskFunctionType, {0, 3});
  EXPECT_NO_MEMBER(TaskCallbackType, {0, 3});

  EXPECT_TRUE(AlgorithmStage::STAGE_START == 0);  // a fresh task data model's stage
}

TEST(SharedEnumerations, ControlSystemAndPlatformEnumerations) {
  EXPECT_MEMBERS(CANCommType, run_from(0, {"SDO", "PDO"}));
  EXPECT_MEMBERS(ControlSystemBootMode, run_from(0, {"NONE", "IAP", "APP", "EXE", "LINUX", "WINDOWS", "MACOS"}));
  EXPECT_MEMBERS(ControlSystemWorkState, run_from(0, {"NONE", "IAP", "APP", "EXE", "LINUX_EXE"}));
  EXPECT_MEMBERS(DeployMode, run_from(0, {"DEFAULT", "DEVELOPER_MODE", "AGV_MODE", "UPPER_BODY_MODE",
                                          "LOWER_BODY_MODE", "OPERATION_MODE", "SDK_MODE"}));
  EXPECT_MEMBERS(SensorCommType, run_from(1, {"CAN", "ETHERNET"}));

  // LINUX belongs to the boot mode and LINUX_EXE to the work state; neither name crosses over.
  EXPECT_NO_MEMBER(ControlSystemWorkState, {5, 6}, {"LINUX"});
  EXPECT_NO_MEMBER(ControlSystemBootMode, {7}, {"LINUX_EXE"});
  EXPECT_NO_MEMBER(SensorCommType, {0, 3});
  EXPECT_NO_MEMBER(CANCommType, {2});
  EXPECT_NO_MEMBER(DeployMode, {7});

  // The two sensor transports reuse the actuator transports' numbers.
  EXPECT_EQ(enum_value(SensorCommType::CAN), enum_value(ActuatorCommType::CAN));
  EXPECT_EQ(enum_value(SensorCommType::ETHERNET), enum_value(ActuatorCommType::ETHERNET));
}

TEST(SharedEnumerations, HardwareTypeComparesWithItsStringsExactly) {
  const std::vector<std::string_view> names = {"Base", "Disconnect", "RK3399", "X64"};
  const auto& entries = enum_entries<HardwareType>();
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(enum_name(entries[i].value), names[i]);
    // A HardwareType member compares equal to its exact name string.
    EXPECT_TRUE(entries[i].value == names[i]);
    EXPECT_EQ(enum_from_name<HardwareType>(names[i]), entries[i].value);
  }
  // Matching is exact, so lowercase, padded and empty strings match no member.
  for (std::string_view other : {"x64", "X64 ", " X64", "rk3399", "BASE", "disconnect", ""}) {
    SCOPED_TRACE(std::string("'") + std::string(other) + "'");
    EXPECT_FALSE(enum_from_name<HardwareType>(other).has_value());
    for (const auto& entry : entries) EXPECT_FALSE(entry.value == other);
  }
}

TEST(SharedEnumerations, ControlSystemPeriodConstants) {
  const std::vector<std::pair<std::string_view, double>> expected = {
      {"DEFAULT_CTRL_PERIOD", 0.0025}, {"DEFAULT_TASK_PERIOD", 0.01},
      {"DEFAULT_COMM_PERIOD", 0.02},   {"DEFAULT_SYNC_PERIOD", 0.02}};
  ASSERT_EQ(ControlSystemPeriod::entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ControlSystemPeriod::entries[i].name, expected[i].first);
    EXPECT_DOUBLE_EQ(ControlSystemPeriod::entries[i].value, expected[i].second);
  }
  // The reciprocal of the default control period is 400.
  EXPECT_DOUBLE_EQ(1.0 / ControlSystemPeriod::DEFAULT_CTRL_PERIOD, 400.0);
}

TEST(SharedEnumerations, RobotStateAndErrorEnumerations) {
  // One health table serves both RobotState and RobotErrorState.
  const Members health = run_from(0, {"NONE", "NORMAL", "WARNING", "FAULT"});
  EXPECT_MEMBERS(RobotState, health);
  EXPECT_MEMBERS(RobotErrorState, health);
  EXPECT_MEMBERS(RobotFenceType, run_from(0, {"NONE", "SOFT", "HARD"}));
  // The two flash error classes share these codes, and 3 is skipped between READ_FLASH_ERROR and
  // VERIFY_FAIL.
  const Members flash_errors = {{"NONE", 0}, {"WRITE_FLASH_ERROR", 1}, {"READ_FLASH_ERROR", 2}, {"VERIFY_FAIL", 4}};
  EXPECT_MEMBERS(APPErrorCode, flash_errors);
  EXPECT_MEMBERS(IAPErrorCode, flash_errors);
  EXPECT_MEMBERS(RobotErrorCode,
                 run_from(0, {"NONE", "SHORT_CURCUIT", "AMP_OVER_TEMP", "AMP_OVER_VOLTAGE", "AMP_UNDER_VOLTAGE",
                              "MOTOR_OVER_TEMP", "FEEDBACK_ERROR", "PHASING_ERROR", "CURRENT_LIMIT",
                              "VOLTAGE_LIMIT", "POSITIVE_POSITION_LIMIT", "NEGATIVE_POSITION_LIMIT",
                              "TRACKING_ERROR", "POSITIION_WRAP", "USED_FOR_FAULTS_WITH_NO_OTHER_EMERGENCY",
                              "NODE_GUARDING_ERROR", "COMMAND_ERROR", "STO_FAULT"}));

  EXPECT_NO_MEMBER(APPErrorCode, {3, 5, 8});
  EXPECT_NO_MEMBER(IAPErrorCode, {3, 5, 8});
  EXPECT_NO_MEMBER(RobotErrorCode, {18, -1}, {"SHORT_CIRCUIT", "POSITION_WRAP"});
  EXPECT_NO_MEMBER(RobotFenceType, {3});
  EXPECT_NO_MEMBER(RobotState, {4});
}

TEST(SharedEnumerations, RobotNameConstants) {
  const auto& entries = RobotName::entries;
  // RobotName has 21 string constants, from BASE to ALL.
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries.front().name, "BASE");
  EXPECT_EQ(entries[1].name, "QELTA");
  EXPECT_EQ(entries.back().name, "ALL");
  EXPECT_EQ(RobotName::BASE, "BASE");
  EXPECT_EQ(RobotName::QELTA, "QELTA");
  EXPECT_EQ(RobotName::ALL, "ALL");
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.value, entry.name);
    // Each value equals its own name and contains no lowercase letter, so "Base" does not match
    // BASE.
    EXPECT_TRUE(std::none_of(entry.value.begin(), entry.value.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
  }
  EXPECT_NE(RobotName::BASE, "Base");
}

TEST(SharedEnumerations, RobotTypeModelCodes) {
  const auto& entries = RobotType::entries;
  // There are 26 rows: BASE (0), QELTA (1), All (0x7FFFFFFF) and 23 model rows between them.
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries.front().name, "BASE");
  EXPECT_EQ(entries[1].name, "QELTA");
  EXPECT_EQ(entries.back().name, "All");
  EXPECT_EQ(RobotType::BASE, 0);
  EXPECT_EQ(RobotType::QELTA, 1);
  EXPECT_EQ(RobotType::All, 0x7FFFFFFF);

  // The 23 model rows: four ASCII-letter-led bytes, 19 distinct codes (four pairs share one),
  // none of them colliding with BASE, QELTA or All.
  std::map<std::int32_t, int> uses;
  // Skips the first two rows and the last one, so that only the 23 model rows are checked.
  for (std::size_t i = 2; i + 1 < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const auto code = static_cast<std::uint32_t>(entries[i].value);
    // The top byte must be an uppercase ASCII letter, and the next byte must equal the second
    // character of the row's name.
    const char first = static_cast<char>(code >> 24);
    EXPECT_TRUE(first >= 'A' && first <= 'Z');
    EXPECT_EQ(static_cast<char>((code >> 16) & 0xFF), entries[i].name[1]);
    ++uses[entries[i].value];
  }
  // 15 codes used once plus 4 codes used twice account for the 23 rows.
  EXPECT_EQ(uses.size(), 19u);
  EXPECT_EQ(std::count_if(uses.begin(), uses.end(), [](const auto& use) { return use.second == 2; }), 4);
  EXPECT_FALSE(uses.contains(RobotType::BASE) || uses.contains(RobotType::QELTA) || uses.contains(RobotType::All));
}

// Independent decoding of a serial-number name into its eight bytes.
std::int64_t decode_serial_name(std::string_view name) {
  static const std::map<std::string, int> models = {{"ARK", 1}, {"BEX", 2}, {"COR", 3}, {"DYN", 4}, {"HEX", 9}};
  static const std::map<std::string, int> byte3 = {{"S", 1}, {"K", 2}, {"P", 3}, {"M", 4}, {"U", 5}, {"X", 0xF1}};
  static const std::map<std::string, int> byte4 = {{"F", 1}, {"M", 2}};
  static const std::map<std::string, int> byte7 = {{"S", 1}, {"T", 2}, {"P", 3}, {"N", 4}, {"R", 5}, {"I", 1}};
  static const std::map<std::string, int> byte8 = {{"CN", 1}, {"EN", 2}};
  std::vector<std::string> fields;
  std::stringstream stream{std::string(name)};
  // Splits the name on underscores into fields.
  for (std::string field; std::getline(stream, field, '_');) fields.push_back(field);
  // Requires exactly eight fields, with the second being "V" followed by one character; otherwise
  // it returns -1, which no entry holds because every value must be positive.
  if (fields.size() != 8 || fields[1].size() != 2 || fields[1][0] != 'V') return -1;
  const int variant = fields[1][1] - '0';
  const int number = std::stoi(fields[4]);
  const int index = std::stoi(fields[5]);
  // The variant must be 1 to 4. The fifth field must be 100 or two digits from 01 to 05, and the
  // sixth must be two digits from 01 to 05.
  if (variant < 1 || variant > 4 || !(number == 100 || (fields[4].size() == 2 && number >= 1 && number <= 5)) ||
      fields[5].size() != 2 || index < 1 || index > 5) {
    return -1;
  }
  // The eight bytes are taken in field order. map::at throws std::out_of_range on field text not
  // in its table, which fails the test.
  const int bytes[8] = {models.at(fields[0]), variant,      byte3.at(fields[2]), byte4.at(fields[3]),
                        number,               index,        byte7.at(fields[6]), byte8.at(fields[7])};
  std::uint64_t value = 0;
  // Packs the bytes big-endian, so the first field ends up in the top byte; for example, bytes 1
  // then 2 give 0x0102 after two rounds.
  for (int byte : bytes) value = (value << 8) | static_cast<std::uint64_t>(byte);
  return static_cast<std::int64_t>(value);
}

TEST(SharedEnumerations, RobotSerialNumbersFollowTheirNames) {
  const auto& entries = enum_entries<RobotSerialNumber>();
  // There are 194 entries: NONE plus 193 serial numbers, all distinct as checked after the loop.
  ASSERT_EQ(entries.size(), 194u);
  EXPECT_EQ(entries.front().name, "NONE");
  EXPECT_TRUE(RobotSerialNumber::NONE == 0);

  std::set<std::int64_t> values;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const std::int64_t value = enum_value(entries[i].value);
    EXPECT_EQ(value, decode_serial_name(entries[i].name));
    EXPECT_GT(value, 0);
    // A nonzero model byte keeps every value positive and apart from NONE.
    EXPECT_NE(value >> 56, 0);  // the model byte is never zero
    EXPECT_EQ(enum_from_value<RobotSerialNumber>(value), entries[i].value);
    values.insert(value);
  }
  EXPECT_EQ(values.size(), 193u);
  // 1 has a zero model byte, so no serial number can hold it.
  EXPECT_FALSE(enum_from_value<RobotSerialNumber>(1).has_value());
}

// The collective header must bring every class header of the directory, so a class added
// later cannot be left out of it.
TEST(SharedEnumerations, CollectiveHeaderIncludesEveryClassHeader) {
  // The build's cache names the source tree the tests were built from.
  std::ifstream cache(std::filesystem::path(TARVIC_TEST_BINARY_DIR) / "CMakeCache.txt");
  ASSERT_TRUE(cache.good());
  std::filesystem::path source_root;
  // CMAKE_HOME_DIRECTORY holds the source root. If the key is missing, the root stays empty and
  // the later good() assertion fails.
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key)) source_root = line.substr(key.size());
  }
  const auto directory = source_root / "tarvic_core" / "predefine";
  std::ifstream collective(directory / "zq_predefine.hpp");
  ASSERT_TRUE(collective.good()) << directory;
  std::stringstream text;
  text << collective.rdbuf();
  int headers = 0;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    const auto name = file.path().filename().string();
    // Counts only .hpp files other than the collective header itself and zq_enum.hpp.
    if (name == "zq_predefine.hpp" || name == "zq_enum.hpp" || file.path().extension() != ".hpp") continue;
    ++headers;
    // The include must use the full tarvic_core/predefine/ path in double quotes.
    EXPECT_NE(text.str().find("#include \"tarvic_core/predefine/" + name + "\""), std::string::npos) << name;
  }
  // Fixing the count at 37 makes adding or removing a header fail this test until the count is
  // updated.
  EXPECT_EQ(headers, 37);
}

}  // namespace
}  // namespace tarvic_core
