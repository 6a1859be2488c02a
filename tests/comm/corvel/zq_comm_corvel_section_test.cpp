// Dictionary forms, access by name and typed access of a single section.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

// A section with no fields: every form is empty, and any dictionary succeeds because its keys
// simply match nothing, while a non-dictionary still fails.
TEST(CorvelBase, WithoutFieldsGivesEmptyFormsAndAcceptsAnyDictionary) {
  CorvelBase section;
  EXPECT_EQ(section.to_dict(), Json::object());
  EXPECT_EQ(section.read_to_dict(), Json::object());
  EXPECT_EQ(section.update_to_parent_process(), Json::object());
  const Json some = {{"anything", 1}};
  EXPECT_EQ(section.from_dict(some), FunctionResult::SUCCESS);
  EXPECT_EQ(section.update_from_children_process(some), FunctionResult::SUCCESS);
  EXPECT_EQ(section.from_dict(Json()), FunctionResult::FAIL);
}

using Apply = std::function<FunctionResult(CorvelBase&, const Json&)>;

// Each applying operation under its name, so a test can loop over all six or pick one by name.
const std::vector<std::pair<std::string, Apply>> kApplying = {
    {"from_dict", [](CorvelBase& s, const Json& d) { return s.from_dict(d); }},
    {"read_from_dict", [](CorvelBase& s, const Json& d) { return s.read_from_dict(d); }},
    {"write_from_dict", [](CorvelBase& s, const Json& d) { return s.write_from_dict(d); }},
    {"update_from_parent_process",
     [](CorvelBase& s, const Json& d) { return s.update_from_parent_process(d); }},
    {"update_from_children_process",
     [](CorvelBase& s, const Json& d) { return s.update_from_children_process(d); }},
    {"store_request", [](CorvelBase& s, const Json& d) { return s.store_request(d); }},
};

// No dictionary, or something that is not one, fails and changes nothing; so does a key
// mapped to a wrong kind of section entry.
TEST(CorvelBase, ApplyingWithoutADictionaryFailsAndChangesNothing) {
  // Null, a number, a string and an array: none of them is a dictionary.
  const std::vector<Json> not_dictionaries = {Json(), Json(3), Json("red_led_status"),
                                              Json::array({"red_led_status", 1})};
  for (const auto& [name, apply] : kApplying) {
    CorvelHardware hardware;
    const Json before = hardware.to_dict();
    for (const Json& value : not_dictionaries) {
      EXPECT_EQ(apply(hardware, value), FunctionResult::FAIL) << name << " " << value.dump();
    }
    // An empty dictionary succeeds and, like the failures, leaves every field as it was.
    EXPECT_EQ(apply(hardware, Json::object()), FunctionResult::SUCCESS) << name;
    EXPECT_EQ(hardware.to_dict(), before) << name;
  }
}

// Which fields each applying operation may set, on the section whose lists overlap.
TEST(CorvelBase, EachApplyingOperationSetsOnlyItsList) {
  // robot_command is not a hardware field and is ignored; emergent_stop_key_status is only a read
  // field, while red_led_status is both a read and a write field.
  const Json request = {{"emergent_stop_key_status", 1}, {"red_led_status", 1},
                        {"robot_command", 1}};
  struct Case {
    std::string operation;
    bool sets_key_status;  // read only
    bool sets_red;         // read and write
  };
  // Operations that follow the read list (from_dict, read_from_dict, update_from_parent_process)
  // set the key status; those that follow the write list do not.
  const std::vector<Case> cases = {{"from_dict", true, true},
                                   {"read_from_dict", true, true},
                                   {"write_from_dict", false, true},
                                   {"update_from_parent_process", true, true},
                                   {"update_from_children_process", false, true},
                                   {"store_request", false, true}};
  for (const Case& c : cases) {
    CorvelHardware hardware;
    // Each case's operation must match a name in kApplying, since the result is dereferenced
    // without a check.
    const auto apply = std::find_if(kApplying.begin(), kApplying.end(),
                                    [&](const auto& entry) { return entry.first == c.operation; });
    EXPECT_EQ(apply->second(hardware, request), FunctionResult::SUCCESS);
    EXPECT_EQ(hardware.get(CorvelHardware::emergent_stop_key_status), c.sets_key_status ? 1 : 0)
        << c.operation;
    EXPECT_EQ(hardware.get(CorvelHardware::red_led_status), c.sets_red ? 1 : 0) << c.operation;
  }
}

// A full dictionary carries robot_command, but the read form applies only read fields, so the
// target keeps its 0.
TEST(CorvelBase, ReadFormOfAWholeDictionaryLeavesTheWriteFieldAlone) {
  CorvelRobot source;
  source.set(CorvelRobot::robot_command, 9);
  source.set(CorvelRobot::robot_state, 4);
  CorvelRobot target;
  EXPECT_EQ(target.read_from_dict(source.to_dict()), FunctionResult::SUCCESS);
  EXPECT_EQ(target.get(CorvelRobot::robot_state), 4);
  EXPECT_EQ(target.get(CorvelRobot::robot_command), 0);
}

// Entries are stored as they come: null empties a field, an empty list replaces a list
// whole, and a value of another kind is kept (the typed readers then refuse it).
TEST(CorvelBase, EntriesAreStoredWithoutConversion) {
  // Null, an empty list, a string, a fraction and an unknown key are each applied once below.
  CorvelRobot robot;
  robot.set(CorvelRobot::joint_position, Json::array({1.5, 2.5}));
  const Json entries = {{"joint_position", Json::array()},
                        {"robot_state", nullptr},
                        {"flag_fault", "SET"},
                        {"robot_error_codes_amount", 2.5},
                        {"no_such_field", 1}};
  EXPECT_EQ(robot.from_dict(entries), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.get(CorvelRobot::joint_position), Json::array());
  EXPECT_TRUE(robot.get(CorvelRobot::robot_state).is_null());
  EXPECT_EQ(robot.get(CorvelRobot::flag_fault), "SET");
  // The raw value is the string "SET", which the flag reader does not count as 1, so it reads
  // CLEAR.
  EXPECT_EQ(robot.get_flag(CorvelRobot::flag_fault), FlagState::CLEAR);
  // 2.5 has no integer reading, but its number reading is 2.5.
  EXPECT_EQ(robot.get_int(CorvelRobot::robot_error_codes_amount), std::nullopt);
  EXPECT_EQ(robot.get_number(CorvelRobot::robot_error_codes_amount), 2.5);
  // A key the robot section does not have is dropped, not added.
  EXPECT_FALSE(robot.to_dict().contains("no_such_field"));
}

// A flag is SET when its value equals 1, as the integer enumerations compare.
TEST(CorvelValues, FlagIntegerAndNumberReadings) {
  // One value and its expected flag, integer and number readings.
  struct Case {
    Json value;
    FlagState flag;
    std::optional<long long> integer;
    std::optional<double> number;
  };
  // 1, 1.0 and true read as SET and as 1; 2 and -5 have integer readings but are CLEAR; 3.5 and
  // infinity are numbers only; the largest unsigned 64-bit value does not fit a long long, so it
  // has only a number reading; a string, null or an array has none.
  const std::vector<Case> cases = {
      {Json(1), FlagState::SET, 1, 1.0},
      {Json(1.0), FlagState::SET, 1, 1.0},
      {Json(true), FlagState::SET, 1, 1.0},
      {Json(0), FlagState::CLEAR, 0, 0.0},
      {Json(2), FlagState::CLEAR, 2, 2.0},
      {Json(-5), FlagState::CLEAR, -5, -5.0},
      {Json(3.5), FlagState::CLEAR, std::nullopt, 3.5},
      {Json("1"), FlagState::CLEAR, std::nullopt, std::nullopt},
      {Json(), FlagState::CLEAR, std::nullopt, std::nullopt},
      {Json::array({1}), FlagState::CLEAR, std::nullopt, std::nullopt},
      {Json(std::numeric_limits<unsigned long long>::max()), FlagState::CLEAR, std::nullopt,
       static_cast<double>(std::numeric_limits<unsigned long long>::max())},
      {Json(std::numeric_limits<double>::infinity()), FlagState::CLEAR, std::nullopt,
       std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvel_flag_of(c.value), c.flag) << c.value.dump();
    EXPECT_EQ(corvel_int_of(c.value), c.integer) << c.value.dump();
    EXPECT_EQ(corvel_number_of(c.value), c.number) << c.value.dump();
  }
}

// The typed accessor and the by-name accessor reach the same stored value.
TEST(CorvelSection, TypedAndByNameAccessReachTheSameField) {
  CorvelAPP app;
  app.set_flag(CorvelAPP::debug_mode_flag, FlagState::SET);
  EXPECT_EQ(app.get_by_name("debug_mode_flag"), Json(1));
  EXPECT_EQ(app.set_by_name("control_period", 0.0025), FunctionResult::SUCCESS);
  EXPECT_EQ(app.get_number(CorvelAPP::control_period), 0.0025);
  EXPECT_EQ(CorvelAPP::field_name(CorvelAPP::control_period), "control_period");
  // A name the section does not hold is refused, not added.
  EXPECT_EQ(app.set_by_name("work_mode", 1), FunctionResult::FAIL);
  EXPECT_FALSE(app.has_field("work_mode"));
  EXPECT_EQ(app.get_by_name("work_mode"), std::nullopt);
}

// take_flag reports SET once and clears the field to 0, so a second take returns false; storing
// true counts as SET.
TEST(CorvelSection, TakeFlagTakesARequestOnce) {
  CorvelRobot robot;
  EXPECT_FALSE(robot.take_flag(CorvelRobot::flag_calibrate_emergent_stop_button));
  robot.set(CorvelRobot::flag_calibrate_emergent_stop_button, true);
  EXPECT_TRUE(robot.take_flag(CorvelRobot::flag_calibrate_emergent_stop_button));
  EXPECT_EQ(robot.get(CorvelRobot::flag_calibrate_emergent_stop_button), 0);
  EXPECT_FALSE(robot.take_flag(CorvelRobot::flag_calibrate_emergent_stop_button));
}

// set_element only overwrites an existing index: it fails on an empty list, one past the end, or a
// field that is not a list, and never changes the length.
TEST(CorvelSection, ElementWritesKeepTheListLength) {
  CorvelRobot robot;
  EXPECT_FALSE(robot.set_element(CorvelRobot::actuator_position, 0, 1.0));  // still empty
  robot.set(CorvelRobot::actuator_position, Json::array({0.0, 0.0, 0.0}));
  EXPECT_TRUE(robot.set_element(CorvelRobot::actuator_position, 2, 7.5));
  EXPECT_FALSE(robot.set_element(CorvelRobot::actuator_position, 3, 1.0));
  EXPECT_FALSE(robot.set_element(CorvelRobot::robot_state, 0, 1.0));  // no list
  EXPECT_EQ(robot.get(CorvelRobot::actuator_position), Json::array({0.0, 0.0, 7.5}));
}

// Range replacement as the per-IMU copies use it: the quaternion list starts empty and
// grows by four per IMU on the first pass, then keeps its length.
TEST(CorvelSection, RangeReplacementGrowsThenReplacesInPlace) {
  // replace_range swaps the elements in [begin, end) for the given array. Starting from [], 0..4
  // appends four values and 4..8 appends four more, giving eight.
  CorvelRobot robot;
  const auto quat = CorvelRobot::sensor_usb_imus_quat_value;
  EXPECT_EQ(robot.replace_range(quat, 0, 4, Json::array({1, 0, 0, 0})), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.replace_range(quat, 4, 8, Json::array({0, 1, 0, 0})), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.get(quat), Json::array({1, 0, 0, 0, 0, 1, 0, 0}));
  // Once the list has its length, the same range overwrites in place.
  EXPECT_EQ(robot.replace_range(quat, 0, 4, Json::array({0, 0, 1, 0})), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.get(quat), Json::array({0, 0, 1, 0, 0, 1, 0, 0}));
  // A value of another length makes the list grow or shrink by the difference.
  EXPECT_EQ(robot.replace_range(quat, 4, 8, Json::array({9})), FunctionResult::SUCCESS);
  // Replacing 4..8 with one element shrinks 8 elements to 8 - 4 + 1 = 5.
  EXPECT_EQ(robot.get(quat), Json::array({0, 0, 1, 0, 9}));
  // A value that is not an array fails, as does a field that is not a list, which keeps its 0.
  EXPECT_EQ(robot.replace_range(quat, 0, 1, Json(5)), FunctionResult::FAIL);
  EXPECT_EQ(robot.replace_range(CorvelRobot::robot_state, 0, 1, Json::array({1})),
            FunctionResult::FAIL);
  EXPECT_EQ(robot.get(CorvelRobot::robot_state), 0);
}

// Inside transact the view reads back the stores it has just made, and transact returns the
// lambda's result.
TEST(CorvelSection, TransactionSeesItsOwnStores) {
  CorvelRobot robot;
  const auto result = robot.transact([](CorvelRobot::View& view) {
    view.set(CorvelRobot::joint_position, Json::array({0.0, 0.0}));
    view.set_element(CorvelRobot::joint_position, 1, 3.0);
    return view.get(CorvelRobot::joint_position);
  });
  EXPECT_EQ(result, Json::array({0.0, 3.0}));
}

// A client's read request: the read fields named with a value other than null, in the
// order of read_fields; 0, false, "" and [] all ask.
TEST(CorvelSection, AnswerRequestFollowsTheReadList) {
  // The answer comes in read-list order, not request order: error_code, hardware_version,
  // control_period, robot_type. inited_flag is skipped because it is null, and work_mode because
  // it is not an app field.
  CorvelAPP app;
  app.set(CorvelAPP::control_period, 0.01);
  const Json request = {{"robot_type", Json::array()}, {"control_period", 0},
                        {"error_code", false},          {"inited_flag", nullptr},
                        {"hardware_version", ""},       {"work_mode", 1}};
  const Json answer = app.answer_request(request);
  // hardware_version answers its stored 0; the "" in the request only asks for it.
  EXPECT_EQ(answer.dump(),
            R"({"error_code":0,"hardware_version":0,"control_period":0.01,"robot_type":0})");
  // A non-dictionary request gets an empty answer instead of failing.
  EXPECT_EQ(app.answer_request(Json()), Json::object());
  EXPECT_EQ(app.answer_request(Json::array()), Json::object());
}

// store_request skips null entries, so send_can_id keeps its 5, and skips odl_io_status because it
// is not a write field, so it stays null.
TEST(CorvelSection, StoreRequestSkipsNullAndFieldsOutsideTheWriteList) {
  CorvelHardware hardware;
  hardware.set(CorvelHardware::send_can_id, 5);
  EXPECT_EQ(hardware.store_request({{"send_can_id", nullptr},
                                    {"blue_led_status", 1},
                                    {"odl_io_status", 1}}),
            FunctionResult::SUCCESS);
  EXPECT_EQ(hardware.get(CorvelHardware::send_can_id), 5);
  EXPECT_EQ(hardware.get(CorvelHardware::blue_led_status), 1);
  EXPECT_TRUE(hardware.get(CorvelHardware::odl_io_status).is_null());
}

}  // namespace
}  // namespace tarvic_core
