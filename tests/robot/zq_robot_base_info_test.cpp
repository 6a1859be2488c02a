// The device inventory in the log, and the broadcasts to every actuator.
#include "robot/robot_test_support.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::ElementsAre;

using RobotInfoTest = RobotFixture;

// Each kind logs a header and then the ids of its present devices among the first count entries. A
// count of 0 logs neither header nor ids, a count longer than the list stops at its end, and the
// entry past the actuator count is left out.
TEST_F(RobotInfoTest, TheInfoLogListsThePresentDevicesOfEachCountedKind) {
  RobotBase robot;
  robot.sensor_zq_mvj = {make<FakeSensor>("10.0.0.31"), nullptr, make<FakeSensor>("10.0.0.33")};
  robot.number_of_sensor_zq_mvj = 3;
  robot.sensor_usb_imus = {make<FakeImu>("USB1")};
  robot.number_of_sensor_usb_imu = 0;  // a count of 0 logs nothing of its kind
  robot.actuators = {make<FakeActuator>("A"), make<FakeActuator>("B"), make<FakeActuator>("beyond")};
  robot.number_of_actuator = 2;
  robot.ioboard_typeas = {make<FakeIOBoard>("board")};
  robot.number_of_ioboard_typea = 4;  // longer than its list
  LogCapture log;
  EXPECT_EQ(robot.log_info(), FunctionResult::SUCCESS);
  EXPECT_THAT(log.lines(),
              ElementsAre("INFO | #################################", "INFO | Robot info: ",
                          "DEBUG | zq_robot_base sensor_zq_mvj id: ", "DEBUG | 10.0.0.31", "DEBUG | 10.0.0.33",
                          "DEBUG | zq_robot_base ioboard_typea id: ", "DEBUG | board",
                          "DEBUG | zq_robot_base actuator id: ", "DEBUG | A", "DEBUG | B"));
}

// Every broadcast goes to all present actuators, past the count of 1 and despite a refusal, and
// still reports success.
TEST_F(RobotInfoTest, BroadcastsReachEveryPresentActuatorWhateverTheCount) {
  RobotBase robot;
  auto a0 = make<FakeActuator>("a0");
  a0->answer = FunctionResult::FAIL;  // a refusing actuator stops nothing
  robot.actuators = {a0, nullptr, make<FakeActuator>("a2")};
  robot.number_of_actuator = 1;
  const std::vector<std::pair<FunctionResult (RobotBase::*)(), std::string>> broadcasts = {
      {&RobotBase::send_clear_fault_signal, "set_clear_fault"},
      {&RobotBase::send_servo_on_signal, "set_servo_on"},
      {&RobotBase::send_servo_off_signal, "set_servo_off"},
      {&RobotBase::update_receive_data, "update_receive_data"},
      {&RobotBase::update_send_data, "update_send_data"},
  };
  for (const auto& [broadcast, operation] : broadcasts) {
    // Cleared before each broadcast so that only its own calls are compared.
    calls.clear();
    EXPECT_EQ((robot.*broadcast)(), FunctionResult::SUCCESS) << operation;
    EXPECT_THAT(calls, ElementsAre("a0." + operation, "a2." + operation));
  }
  calls.clear();
  // The sync signal reaches no actuator.
  robot.send_sync_signal();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace tarvic_core::robot_test
