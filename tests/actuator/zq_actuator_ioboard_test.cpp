// The IO board actuator against the recording platform.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_ioboard_typea.hpp"

namespace tarvic_core {
namespace {

// Operation names that the recording platform counts and scripts answers by; the board's info read
// and LED write are checked through these two.
constexpr const char* kGetInfo = "ethernet_ioboard_zq_ioboard_typea_get_info";
constexpr const char* kSetLed = "ethernet_ioboard_zq_ioboard_typea_set_led";

// An information answer from `address` with values unlike the initial ones.
IoBoardInfoAnswer info_from(std::string address) {
  // has_values is true and every value differs from those expect_initial_values checks, so a
  // stored answer always shows; the address decides whether the board accepts it, as the
  // OtherAddress case shows.
  return {.result = FunctionResult::SUCCESS,
          .has_values = true,
          .address = std::move(address),
          .system_state = false,
          .emergency_state = true,
          .voltage_value = 36.5,
          .voltage_value_percent = 81.0,
          .robot_charging_level = 2,
          .robot_charging_state = 4};
}

// Members are built in declaration order, so the recording platform is installed through
// ScopedHardwarePlatform before the board exists, and each test gets a fresh platform and board.
class IoBoardTest : public testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed{platform};
  ActuatorZQIOBoardTypeA board{"10.0.0.9"};

  // The values a board reports before it has accepted any answer: system on, no emergency, and
  // zero battery and charging fields.
  void expect_initial_values() const {
    EXPECT_TRUE(board.system_state);
    EXPECT_FALSE(board.emergency_state);
    EXPECT_EQ(board.battery_voltage, 0.0);
    EXPECT_EQ(board.battery_voltage_percent, 0.0);
    EXPECT_EQ(board.robot_charging_level, 0);
    EXPECT_EQ(board.robot_charging_state, 0);
  }
};

// Without an address the board uses its default one as both ip and id, reads info on upload, and
// has no LED request pending.
TEST(IoBoardConstructionTest, DefaultsToTheFactoryAddress) {
  const ActuatorZQIOBoardTypeA board;
  EXPECT_EQ(board.ip, "192.168.137.131");
  EXPECT_EQ(board.id, "192.168.137.131");
  EXPECT_TRUE(board.system_state);
  EXPECT_FALSE(board.emergency_state);
  EXPECT_TRUE(board.data.empty());
  EXPECT_EQ(board.flag_enable_upload_get_info, FlagState::SET);
  EXPECT_EQ(board.flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(board.flag_enable_download_set_LED_strip, FlagState::CLEAR);
}

// No recording platform is installed here; the read still answers SUCCESS and leaves every value
// and the timeout flag as they were built.
TEST(IoBoardDeviceFreeTest, UploadKeepsTheInitialValues) {
  ActuatorZQIOBoardTypeA board;  // the tests' configuration runs without devices
  EXPECT_EQ(board.upload_get_info(), FunctionResult::SUCCESS);
  EXPECT_EQ(board.upload({}), FunctionResult::SUCCESS);
  EXPECT_TRUE(board.system_state);
  EXPECT_EQ(board.battery_voltage, 0.0);
  EXPECT_EQ(board.flag_timeout, FlagState::CLEAR);
}

// The timeout flag is set first to show that a matching answer clears it; the request carries the
// board's ip as its "ip" argument, and voltage_value lands in battery_voltage.
TEST_F(IoBoardTest, OwnAnswerIsStoredAndClearsTheTimeout) {
  board.flag_timeout = FlagState::SET;
  platform->answer_next(kGetInfo, info_from("10.0.0.9"));
  EXPECT_EQ(board.upload_get_info(), FunctionResult::SUCCESS);
  ASSERT_EQ(platform->count(kGetInfo), 1U);
  EXPECT_EQ(platform->calls_of(kGetInfo).at(0).arguments["ip"], "10.0.0.9");
  EXPECT_FALSE(board.system_state);
  EXPECT_TRUE(board.emergency_state);
  EXPECT_EQ(board.battery_voltage, 36.5);
  EXPECT_EQ(board.battery_voltage_percent, 81.0);
  EXPECT_EQ(board.robot_charging_level, 2);
  EXPECT_EQ(board.robot_charging_state, 4);
  EXPECT_EQ(board.flag_timeout, FlagState::CLEAR);
}

// One scripted info answer, what upload_get_info must return for it, and the timeout flag
// afterwards.
struct InfoCase {
  const char* name;
  IoBoardInfoAnswer answer;
  FunctionResult result;
  FlagState timeout_after;  // flag_timeout starts CLEAR
};

class IoBoardInfoTest : public IoBoardTest, public testing::WithParamInterface<InfoCase> {};

// Nothing but the board's own answer changes a reported value; upload itself always
// succeeds.
TEST_P(IoBoardInfoTest, StoresNothingButTheBoardsOwnAnswer) {
  // The second half shows that upload returns SUCCESS whatever the info read returned, and asks
  // for info once per call, so two calls give a count of 2.
  const auto& c = GetParam();
  platform->answer_next(kGetInfo, c.answer);
  EXPECT_EQ(board.upload_get_info(), c.result);
  expect_initial_values();
  EXPECT_EQ(board.flag_timeout, c.timeout_after);

  platform->answer_next(kGetInfo, c.answer);
  EXPECT_EQ(board.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->count(kGetInfo), 2U);
}

// An answer from another address succeeds but stores nothing; TIMEOUT passes through and sets the
// flag; FAIL passes through; any other bare result such as RUNNING becomes FAIL; SUCCESS without
// values stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, IoBoardInfoTest,
    testing::Values(InfoCase{"OtherAddress", info_from("10.0.0.10"), FunctionResult::SUCCESS,
                             FlagState::CLEAR},
                    InfoCase{"Timeout", {.result = FunctionResult::TIMEOUT}, FunctionResult::TIMEOUT, FlagState::SET},
                    InfoCase{"Fail", {.result = FunctionResult::FAIL}, FunctionResult::FAIL, FlagState::CLEAR},
                    InfoCase{"OtherBareResult", {.result = FunctionResult::RUNNING}, FunctionResult::FAIL,
                             FlagState::CLEAR},
                    InfoCase{"DeviceFree", {.result = FunctionResult::SUCCESS}, FunctionResult::SUCCESS,
                             FlagState::CLEAR}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripted answers are used in order: the first is stored, TIMEOUT sets the flag, the following
// FAIL neither clears it nor touches stored values, and only the next own answer clears it and
// stores 35.
TEST_F(IoBoardTest, TimeoutHoldsUntilTheBoardAnswersAgain) {
  platform->answer_next(kGetInfo, info_from("10.0.0.9"));
  platform->answer_next(kGetInfo, IoBoardInfoAnswer{.result = FunctionResult::TIMEOUT});
  platform->answer_next(kGetInfo, IoBoardInfoAnswer{.result = FunctionResult::FAIL});
  board.upload({});
  board.upload({});
  EXPECT_EQ(board.flag_timeout, FlagState::SET);
  EXPECT_EQ(board.battery_voltage, 36.5);  // the last stored answer stays
  board.upload({});
  EXPECT_EQ(board.flag_timeout, FlagState::SET);

  auto later = info_from("10.0.0.9");
  later.voltage_value = 35.0;
  platform->answer_next(kGetInfo, later);
  board.upload({});
  EXPECT_EQ(board.flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(board.battery_voltage, 35.0);
}

// With the info read switched off, upload makes no request at all and still reports SUCCESS.
TEST_F(IoBoardTest, UploadAsksNothingWhileInfoReadIsSwitchedOff) {
  board.flag_enable_upload_get_info = FlagState::CLEAR;
  EXPECT_EQ(board.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->count(kGetInfo), 0U);
}

// A clear flag sends nothing; once set, one download sends one LED request and clears the flag
// even though that request timed out, so the next download sends nothing; download answers SUCCESS
// each time.
TEST_F(IoBoardTest, LedStripRequestIsOneShot) {
  EXPECT_EQ(board.download({}), FunctionResult::SUCCESS);
  EXPECT_TRUE(platform->operations().empty());

  board.flag_enable_download_set_LED_strip = FlagState::SET;
  platform->answer_next(kSetLed, IoBoardLedAnswer{.result = FunctionResult::TIMEOUT});
  EXPECT_EQ(board.download({}), FunctionResult::SUCCESS);
  EXPECT_EQ(board.download({}), FunctionResult::SUCCESS);
  ASSERT_EQ(platform->operations(), (std::vector<std::string>{kSetLed}));
  EXPECT_EQ(platform->calls_of(kSetLed).at(0).arguments["ip"], "10.0.0.9");
  EXPECT_EQ(board.flag_enable_download_set_LED_strip, FlagState::CLEAR);
}

// Each of these five commands issues one generic set_xxx request and func1 one get_xxx request;
// none of them changes a reported value or the timeout flag.
TEST_F(IoBoardTest, PlaceholderCommandsChangeNothing) {
  using Operation = FunctionResult (ActuatorZQIOBoardTypeA::*)();
  for (Operation operation : {&ActuatorZQIOBoardTypeA::download_set_relay_5V,
                              &ActuatorZQIOBoardTypeA::download_set_relay_38V,
                              &ActuatorZQIOBoardTypeA::download_set_ota_updata,
                              &ActuatorZQIOBoardTypeA::download_set_reboot, &ActuatorZQIOBoardTypeA::func2}) {
    EXPECT_EQ((board.*operation)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(board.func1(), FunctionResult::SUCCESS);
  EXPECT_EQ(platform->count("ethernet_ioboard_zq_ioboard_typea_set_xxx"), 5U);
  EXPECT_EQ(platform->count("ethernet_ioboard_zq_ioboard_typea_get_xxx"), 1U);
  expect_initial_values();
  EXPECT_EQ(board.flag_timeout, FlagState::CLEAR);
}

// The four start-up steps answer SUCCESS without any platform call for this board.
TEST_F(IoBoardTest, StartUpStepsSendNothing) {
  for (auto step : {&ActuatorBase::init, &ActuatorBase::comm, &ActuatorBase::check, &ActuatorBase::subscribe}) {
    EXPECT_EQ((board.*step)({}), FunctionResult::SUCCESS);
  }
  EXPECT_TRUE(platform->operations().empty());
}

}  // namespace
}  // namespace tarvic_core
