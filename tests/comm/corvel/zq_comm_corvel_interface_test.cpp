// The aggregate: the whole-state map and the exchange steps of the two processes.
#include <gtest/gtest.h>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

const std::vector<std::string> kMapKeys = {"comm", "app", "hardware", "robot", "task"};

// Every listed field of every section of the map set to a value no field starts with.
void mark_every_field(CorvelInterface& blackboard, const Json& mark) {
  for (const auto& key : kMapKeys) {
    CorvelBase* section = blackboard.section(key);
    for (auto name : section->dict_fields()) section->set_by_name(name, mark);
  }
}

bool contains(const std::vector<std::string_view>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(CorvelInterface, ProcessWideInstanceHoldsTheProcessWideSections) {
  EXPECT_EQ(&CorvelInterface::instance(), &CorvelInterface::instance());
  EXPECT_EQ(&CorvelAPP::instance(), &CorvelInterface::instance().corvel_app);
  EXPECT_EQ(&CorvelTask::instance(), &CorvelInterface::instance().corvel_task);
  EXPECT_EQ(&CorvelOTA::instance(), &CorvelInterface::instance().corvel_ota);
  CorvelInterface other;
  EXPECT_NE(&other.corvel_app, &CorvelInterface::instance().corvel_app);
}

TEST(CorvelInterface, SectionKeys) {
  CorvelInterface blackboard;
  EXPECT_EQ(blackboard.section("app"), &blackboard.corvel_app);
  EXPECT_EQ(blackboard.section("error"), &blackboard.corvel_error);
  EXPECT_EQ(blackboard.section("ota"), nullptr);
  EXPECT_EQ(blackboard.section("App"), nullptr);
  for (const Json& map : {blackboard.to_dict(), blackboard.read_to_dict(),
                          blackboard.write_to_dict(), blackboard.update_to_parent_process(),
                          blackboard.update_to_children_process()}) {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : map.items()) keys.push_back(key);
    EXPECT_EQ(keys, kMapKeys);
  }
}

// No map fails and touches nothing; a null or non-map section entry only skips its section;
// keys outside the map ("error" included) are ignored.
TEST(CorvelInterface, ApplyingTheWholeStateMap) {
  CorvelInterface blackboard;
  const Json before = blackboard.to_dict();
  for (const Json& not_a_map : {Json(), Json(1), Json::array({before})}) {
    EXPECT_EQ(blackboard.from_dict(not_a_map), FunctionResult::FAIL);
    EXPECT_EQ(blackboard.update_from_children_process(not_a_map), FunctionResult::FAIL);
    EXPECT_EQ(blackboard.update_from_parent_process(not_a_map), FunctionResult::FAIL);
  }
  EXPECT_EQ(blackboard.from_dict(Json::object()), FunctionResult::SUCCESS);
  EXPECT_EQ(blackboard.to_dict(), before);

  const Json map = {{"hardware", nullptr},
                    {"robot", Json::array({1})},
                    {"app", {{"robot_type", 7}}},
                    {"error", {{"error_code", 3}}}};
  EXPECT_EQ(blackboard.from_dict(map), FunctionResult::SUCCESS);
  EXPECT_EQ(blackboard.corvel_app.get(CorvelAPP::robot_type), 7);
  EXPECT_EQ(blackboard.corvel_hardware.to_dict(), before["hardware"]);
  EXPECT_EQ(blackboard.corvel_robot.to_dict(), before["robot"]);
  EXPECT_EQ(blackboard.corvel_error.get(CorvelError::error_code), 0);
}

// Applying a whole map with the read or the write form changes exactly the fields of that
// list in every section.
TEST(CorvelInterface, ReadAndWriteFormsOfTheWholeMapChangeOnlyTheirFields) {
  CorvelInterface source;
  mark_every_field(source, "marked");
  const Json whole = source.to_dict();
  ASSERT_EQ(whole["task"]["work_mode"], "marked");
  struct Case {
    std::string name;
    std::function<FunctionResult(CorvelInterface&, const Json&)> apply;
    std::function<const std::vector<std::string_view>&(const CorvelBase&)> list;
  };
  const std::vector<Case> cases = {
      {"read", [](CorvelInterface& b, const Json& m) { return b.read_from_dict(m); },
       [](const CorvelBase& s) -> const auto& { return s.read_fields(); }},
      {"write", [](CorvelInterface& b, const Json& m) { return b.write_from_dict(m); },
       [](const CorvelBase& s) -> const auto& { return s.write_fields(); }},
  };
  for (const Case& c : cases) {
    CorvelInterface target;
    const Json fresh = target.to_dict();
    EXPECT_EQ(c.apply(target, whole), FunctionResult::SUCCESS);
    const Json after = target.to_dict();
    for (const auto& key : kMapKeys) {
      const auto& list = c.list(*target.section(key));
      for (const auto& [name, value] : after[key].items()) {
        // (The task section's update flags follow its waiting commands, so they read 0 in
        // the source too.)
        const Json expected = contains(list, name) ? whole[key][name] : fresh[key][name];
        EXPECT_EQ(value, expected) << c.name << " " << key << "." << name;
      }
    }
  }
}

// State flows parent to child, whole entries at a time; commands flow back.
TEST(CorvelInterface, ExchangeStepsCarryStateDownAndCommandsUp) {
  CorvelInterface parent;
  CorvelInterface child;
  Json request = parent.to_dict();
  Json response = parent.to_dict();

  parent.corvel_robot.set(CorvelRobot::joint_position, Json::array({0.5, -0.5}));
  parent.corvel_app.set(CorvelAPP::control_period, 0.0025);
  parent.corvel_hardware.set(CorvelHardware::red_led_status, 1);
  // Writes in the child: a hardware write field and an app request flag.
  child.corvel_hardware.set(CorvelHardware::yellow_led_status, 1);
  child.corvel_app.set_flag(CorvelAPP::flag_robot_serial_number_update, FlagState::SET);
  child.corvel_robot.set(CorvelRobot::robot_command, 3);

  parent.parent_exchange_step(request, response);
  child.child_exchange_step(request, response);
  parent.parent_exchange_step(request, response);

  // Every read field of the child equals the parent's.
  const Json parent_state = parent.read_to_dict();
  const Json child_state = child.read_to_dict();
  for (const auto& key : {"comm", "app", "hardware", "robot"}) {
    EXPECT_EQ(child_state[key], parent_state[key]) << key;
  }
  // The hardware write fields are read fields too: the child's own write is replaced by the
  // parent's value before it is pushed, and what it pushes is what it pulled.
  EXPECT_EQ(child.corvel_hardware.get(CorvelHardware::yellow_led_status), 0);
  EXPECT_EQ(request["hardware"], child.corvel_hardware.write_to_dict());
  EXPECT_EQ(request["hardware"].size(), 12u);
  EXPECT_EQ(parent.corvel_hardware.get(CorvelHardware::red_led_status), 1);
  // An app request flag has no way up; robot_command does.
  EXPECT_EQ(parent.corvel_app.get(CorvelAPP::flag_robot_serial_number_update), 0);
  EXPECT_EQ(child.corvel_app.get(CorvelAPP::flag_robot_serial_number_update), 0);
  EXPECT_EQ(parent.corvel_robot.get(CorvelRobot::robot_command), 3);
  // Entries were replaced whole: no field of the seed that does not travel is left over.
  EXPECT_EQ(request["app"], Json::object());
  EXPECT_FALSE(request["robot"].contains("robot_state"));
  EXPECT_FALSE(response["robot"].contains("robot_command"));
}

}  // namespace
}  // namespace tarvic_core
