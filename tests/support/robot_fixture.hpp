#pragma once
// Small robots for tests of the robot, its tasks and the control system: a robot base (or
// brand robot) with recording motors and joints over them, held by a holder of its own so
// the process's robot is never touched.
//
//   RobotUnderTest<RobotBase> fixture(/*actuators=*/2, /*joints=*/2);
//   ControlSystem control(fixture.holder);
//   control.robot_control_loop_init(0.0025);
//   fixture.robot->set_task_command(TaskMenuRobotBase::TASK_SERVO_ON);
//   control.robot_control_loop_run();
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_actuator.hpp"
#include "tarvic_core/joint/zq_joint_base.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"

namespace tarvic_core {

template <class Robot>
struct RobotUnderTest {
  explicit RobotUnderTest(int number_of_actuators = 0, int number_of_joints = 0,
                          std::shared_ptr<Robot> built = nullptr)
      : robot(built ? std::move(built) : std::make_shared<Robot>()) {
    for (int i = 0; i < number_of_actuators; ++i) {
      auto motor = std::make_shared<RecordingMotor>("127.0.0." + std::to_string(i + 1));
      motors.push_back(motor);
      robot->actuators.push_back(motor);
    }
    robot->number_of_actuator = number_of_actuators;
    for (int i = 0; i < number_of_joints; ++i) {
      auto motor = i < number_of_actuators ? motors[i] : std::make_shared<RecordingMotor>("joint-motor");
      robot->joints.push_back(std::make_shared<JointBase>(JointArgs{.actuator = motor}));
    }
    robot->number_of_joint = number_of_joints;
    holder.robot = robot;
  }

  // How many times motor `i` was downloaded so far.
  long downloads(std::size_t i) const {
    return std::count(motors[i]->calls.begin(), motors[i]->calls.end(), "download");
  }

  std::shared_ptr<Robot> robot;
  std::vector<std::shared_ptr<RecordingMotor>> motors;
  RobotInterface holder;
};

}  // namespace tarvic_core
