// The robot model as construction leaves it, its configured switches, and the registration
// of the built-in tasks.
#include <set>

#include "robot/robot_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_qelta.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using RobotModelTest = RobotFixture;

// Defaults with no config scoped, including a period of 0.0025 and empty device lists.
TEST_F(RobotModelTest, ConstructionLeavesAnEmptyIdleRobotWithTheDefaultPeriod) {
  RobotBase robot;
  EXPECT_EQ(robot.robot_name, "BASE");
  EXPECT_EQ(robot.robot_type, 0);
  EXPECT_EQ(robot.robot_mechanism_type, "");
  EXPECT_EQ(robot.tarvic_kpz_version, "0.0.0.0");
  EXPECT_FALSE(robot.tarvic_core_version.empty());
  EXPECT_EQ(robot.robot_serial_number_1, 0);
  EXPECT_EQ(robot.robot_serial_number_2, 0);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::NONE);
  EXPECT_EQ(robot.deploy_mode, DeployMode::DEFAULT);
  // The robot's hardware is the platform that the interface currently holds.
  EXPECT_EQ(&*robot.hardware, &HardwareInterface::instance().platform());
  EXPECT_DOUBLE_EQ(robot.control_period, 0.0025);
  EXPECT_EQ(robot.flag_record, FlagState::CLEAR);
  EXPECT_EQ(robot.record_max_length, 1e10);
  EXPECT_EQ(robot.flag_use_can_communication, FlagState::CLEAR);
  EXPECT_EQ(robot.flag_use_ethernet_communication, FlagState::CLEAR);
  EXPECT_EQ(robot.number_of_actuator, 0);
  EXPECT_TRUE(robot.actuators.empty());
  EXPECT_TRUE(robot.flag_sensor_can_asu_communication_time_out.empty());
  EXPECT_TRUE(robot.sensor_can_sbus_accessible_check_count.empty());
  EXPECT_TRUE(robot.init_steps.empty());

  // TASK_IDLE stands as the command, but not as a pending one: an update switches to nothing.
  ASSERT_TRUE(robot.task_command.has_value());
  EXPECT_EQ(*robot.task_command, TaskMenuRobotBase::TASK_IDLE);
  EXPECT_EQ(robot.flag_task_command_update, FlagState::CLEAR);
  // TASK_IDLE is set without a pending update, so update() selects nothing to execute.
  robot.update();
  EXPECT_FALSE(robot.task_execute.has_value());
}

// A config document and the three switches it is expected to produce.
struct SwitchCase {
  const char* name;
  Json document;
  FlagState record, can, ethernet;
};

class RobotSwitchTest : public RobotFixture, public ::testing::WithParamInterface<SwitchCase> {};

// The integer 1 and the strings "true", "yes" and "on" all leave the switches off, and a missing
// key is off as well.
TEST_P(RobotSwitchTest, OnlyTheBooleanTrueSwitchesOn) {
  const SwitchCase& c = GetParam();
  ScopedConfig config(c.document);
  RobotBase robot;
  EXPECT_EQ(robot.flag_record, c.record);
  EXPECT_EQ(robot.flag_use_can_communication, c.can);
  EXPECT_EQ(robot.flag_use_ethernet_communication, c.ethernet);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RobotSwitchTest,
    ::testing::Values(
        SwitchCase{"true", {{"record", {{"enable", true}}}, {"hardware", {{"use_can", true}, {"use_ethernet", true}}}},
                   FlagState::SET, FlagState::SET, FlagState::SET},
        SwitchCase{"one", {{"record", {{"enable", 1}}}, {"hardware", {{"use_can", 1}, {"use_ethernet", 1}}}},
                   FlagState::CLEAR, FlagState::CLEAR, FlagState::CLEAR},
        SwitchCase{"text",
                   {{"record", {{"enable", "true"}}}, {"hardware", {{"use_can", "yes"}, {"use_ethernet", "on"}}}},
                   FlagState::CLEAR, FlagState::CLEAR, FlagState::CLEAR},
        SwitchCase{"mixed", {{"hardware", {{"use_ethernet", true}}}}, FlagState::CLEAR, FlagState::CLEAR,
                   FlagState::SET}),
    [](const auto& info) { return std::string(info.param.name); });

// A platform installed after the robot was built (and the old one gone) is the one the
// robot's classes reach; none is reached after it was replaced.
TEST_F(RobotModelTest, TheRobotReachesThePlatformInstalledAtEachUse) {
  // install returns the previous selection, which the test puts back at the end so later tests
  // reach the original platform.
  RobotBase robot;
  HardwareBase* const original = &HardwareInterface::instance().platform();
  auto replacement = std::make_shared<HardwareDisconnect>();
  const HardwareSelection previous =
      HardwareInterface::instance().install({.type = HardwareType::Disconnect, .platform = replacement});
  // The robot follows the replacement without being rebuilt, down to its IMU device.
  EXPECT_EQ(&*robot.hardware, replacement.get());
  EXPECT_EQ(&robot.hardware->usb_imu(), &replacement->usb_imu());
  HardwareInterface::instance().install(previous);
  EXPECT_EQ(&*robot.hardware, original);
}

TEST_F(RobotModelTest, ConfiguredNumbersAreTakenAsTheyStand) {
  // The period and the record length come from the config unchanged.
  ScopedConfig config({{"robot", {{"control_period", 0.01}}}, {"record", {{"max_length", 500}}}});
  RobotBase robot;
  EXPECT_DOUBLE_EQ(robot.control_period, 0.01);
  EXPECT_EQ(robot.record_max_length, 500);
}

// --- task registration -------------------------------------------------------------------------

struct Registered {
  // A task key's value and the task type it is expected to be registered with.
  int value;
  TaskType type;
};

// Listed in registration order, which is not numeric order: 42 comes before 37 to 40.
const std::vector<Registered> kBuiltInTasks = {
    {0, TaskType::IDLE},     {1, TaskType::NORMAL},   {11, TaskType::NORMAL},  {12, TaskType::NORMAL},
    {13, TaskType::NORMAL},  {14, TaskType::NORMAL},  {21, TaskType::NORMAL},  {22, TaskType::NORMAL},
    {23, TaskType::NORMAL},  {24, TaskType::NORMAL},  {31, TaskType::NORMAL},  {32, TaskType::ONESHOT},
    {33, TaskType::ONESHOT}, {34, TaskType::ONESHOT}, {35, TaskType::ONESHOT}, {36, TaskType::ONESHOT},
    {41, TaskType::ONESHOT}, {42, TaskType::NORMAL},  {37, TaskType::NORMAL},  {38, TaskType::NORMAL},
    {39, TaskType::IDLE},    {40, TaskType::ONESHOT},
};

// Key values in the order that the task table holds them.
std::vector<int> task_values(const RobotBase& robot) {
  std::vector<int> values;
  for (const auto& [key, task] : robot.tasks()) values.push_back(key.value());
  return values;
}

std::vector<int> expected_values() {
  std::vector<int> values;
  for (const auto& r : kBuiltInTasks) values.push_back(r.value);
  return values;
}

TEST_F(RobotModelTest, BuiltInTasksAreRegisteredInTheirOrderWithTheirTypes) {
  RobotBase robot;
  ASSERT_THAT(task_values(robot), ElementsAreArray(expected_values()));
  for (std::size_t i = 0; i < kBuiltInTasks.size(); ++i) {
    EXPECT_EQ(robot.tasks()[i].second.type, kBuiltInTasks[i].type) << "task " << kBuiltInTasks[i].value;
    // Each registered task carries the name of its key.
    EXPECT_EQ(robot.tasks()[i].second.name, std::string(robot.tasks()[i].first.name()));
  }
}

TEST_F(RobotModelTest, EachTaskHoldsTheRobotsOwnDataModel) {
  RobotBase robot;
  // Looks up a registered task and returns its model pointer, which is null for tasks without a
  // model.
  const auto model_of = [&robot](TaskMenuRobotBase key) { return robot.find_task(key)->model.get(); };
  EXPECT_EQ(robot.algorithm_idle_model, nullptr);
  EXPECT_EQ(robot.algorithm_test_robot_base_model, nullptr);
  EXPECT_EQ(model_of(TaskMenuRobotBase::TASK_IDLE), nullptr);
  EXPECT_EQ(model_of(TaskMenuRobotBase::TASK_TEST_ROBOT_BASE), nullptr);
  EXPECT_EQ(model_of(TaskMenuRobotBase::TASK_JOINT_POSITION_CONTROL),
            robot.algorithm_joint_position_control_data_model.get());
  EXPECT_EQ(model_of(TaskMenuRobotBase::TASK_SERVO_REBOOT), robot.algorithm_servo_reboot_data_model.get());
  EXPECT_EQ(model_of(TaskMenuRobotBase::TASK_SENSOR_SOFTWARE_VERSION),
            robot.algorithm_sensor_software_version.get());

  std::set<const void*> models;
  for (const auto& [key, task] : robot.tasks()) {
    // No two tasks may share a model; the key value is streamed to point at the duplicate.
    if (task.model) EXPECT_TRUE(models.insert(task.model.get()).second) << "shared model at " << key.value();
  }
  // Twenty of the 22 built-in tasks hold a model, each one distinct; idle and the robot-base test
  // hold none.
  EXPECT_EQ(models.size(), 20u);
}

TEST_F(RobotModelTest, ShortcutsAreServoOffOnLogoAndClearFaultOnCross) {
  RobotBase robot;
  // Of the 10 shortcut names, only logo and cross are bound.
  for (const auto& [name, key] : robot.task_shortcuts) {
    if (name == "logo") {
      EXPECT_EQ(key, std::optional<TaskKey>(TaskMenuRobotBase::TASK_SERVO_OFF));
    } else if (name == "cross") {
      EXPECT_EQ(key, std::optional<TaskKey>(TaskMenuRobotBase::TASK_CLEAR_FAULT));
    } else {
      EXPECT_FALSE(key.has_value()) << name;
    }
  }
  EXPECT_EQ(robot.task_shortcuts.size(), 10u);
}

TEST_F(RobotModelTest, RegisteringAgainKeepsTheOrderAndRenewsTheModels) {
  RobotBase robot;
  const auto* old_model = robot.algorithm_servo_on_data_model.get();
  // Binding a shortcut before registering again shows that registration resets the shortcuts.
  robot.task_shortcuts["triangle"] = TaskMenuRobotBase::TASK_SERVO_ON;
  robot._init_task();
  EXPECT_THAT(task_values(robot), ElementsAreArray(expected_values()));
  // Registering again builds a new servo-on model and the task table points at it, while the key
  // order stays the same.
  EXPECT_NE(robot.algorithm_servo_on_data_model.get(), old_model);
  EXPECT_EQ(robot.find_task(TaskMenuRobotBase::TASK_SERVO_ON)->model.get(),
            robot.algorithm_servo_on_data_model.get());
  EXPECT_FALSE(robot.task_shortcuts["triangle"].has_value());
}

// A robot class: its own registration adds behind the built-in tasks, and its bodies
// replace the built-in ones in the task table.
class ProductRobot : public RobotBase {
 public:
  // Called explicitly because a virtual call during RobotBase's construction runs the base
  // version, never this override.
  ProductRobot() { ProductRobot::_init_task(); }

  FunctionResult _init_task() override {
    own_registrations += 1;
    // Adds a task with no model whose body records "own", behind the built-in tasks.
    return add_task(TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA, nullptr, [this] { bodies.push_back("own"); });
  }
  FunctionResult task_servo_on() override {
    bodies.push_back("servo_on override");
    return FunctionResult::SUCCESS;
  }

  int own_registrations = 0;
  std::vector<std::string> bodies;
};

TEST_F(RobotModelTest, ARobotClassAddsItsTasksBehindAndOverridesBodies) {
  ProductRobot robot;
  // A count of 1 shows that only the explicit call in the ProductRobot constructor ran the
  // override.
  EXPECT_EQ(robot.own_registrations, 1);  // the base construction did not call the override
  std::vector<int> expected = expected_values();
  // The added task's key has the value 101 and must come after every built-in task.
  expected.push_back(101);
  EXPECT_THAT(task_values(robot), ElementsAreArray(expected));

  robot.set_task_command(TaskMenuRobotBase::TASK_SERVO_ON);
  robot.update();
  robot.execute();
  robot.set_task_command(TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA);
  robot.update();
  robot.execute();
  // The servo-on task runs the overriding body, and the added task runs its own.
  EXPECT_THAT(robot.bodies, ElementsAre("servo_on override", "own"));
}

class SilentRegistrationRobot : public RobotBase {
 public:
  // An override that registers nothing.
  FunctionResult _init_task() override { return FunctionResult::SUCCESS; }
};

TEST_F(RobotModelTest, ARegistrationThatAddsNothingStillHasTheBuiltInTasks) {
  SilentRegistrationRobot robot;
  robot._init_task();
  // The built-in tasks remain, so an override that adds nothing does not empty the table.
  EXPECT_EQ(robot.tasks().size(), 22u);
}

}  // namespace
}  // namespace tarvic_core::robot_test
