#pragma once
// A robot on a fresh stand-in world and a scripted input backend: a base node "Robot",
// motors "j0".."jN-1", position sensors "p0"..  , an inertial unit, a gyro and an
// accelerometer. Standard output is captured around each helper so tests can compare lines.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tarvic_core/webots/webots.hpp"
#include "webots/webots_scripted_input.hpp"

namespace tarvic_core::testing_support {

namespace wc = tarvic_core::webots_controller;

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `body` with standard output captured and returns the printed lines.
template <class F>
std::vector<std::string> printed_lines(F&& body) {
  testing::internal::CaptureStdout();
  body();
  return split_lines(testing::internal::GetCapturedStdout());
}

struct WebotsRobotOptions {
  int joints = 2;
  int sim_dt = 1;
  bool gamepad = true;  // a joystick 0 on the scripted backend
  bool gyro = true;
};

class WebotsRobotFixture : public testing::Test {
 protected:
  // Builds the world and the robot; prepare, enable and before_control_loop have run.
  void build(WebotsRobotOptions options = {}) {
    world = std::make_shared<wc::World>();
    wc::World::make_current(world);
    base = &world->add_node("Robot");
    backend = std::make_shared<ScriptedInputBackend>();
    if (options.gamepad) pad = backend->add_joystick();
    printed_lines([&] { robot = std::make_unique<WebotsRobot>(options.sim_dt, backend); });
    for (int i = 0; i < options.joints; ++i) {
      motors.push_back(&world->add_motor("j" + std::to_string(i)));
      sensors.push_back(&world->add_position_sensor("p" + std::to_string(i)));
      robot->joints_name.push_back("j" + std::to_string(i));
      robot->joint_position_sensors_name.push_back("p" + std::to_string(i));
    }
    robot->num_of_joints = options.joints;
    robot->num_of_joint_position_sensors = options.joints;
    imu = &world->add_inertial_unit("imu");
    robot->imus_name = {"imu"};
    robot->num_of_imus = 1;
    if (options.gyro) {
      gyro = &world->add_gyro("gyro");
      robot->gyros_name = {"gyro"};
      robot->num_of_gyros = 1;
    }
    world->add_accelerometer("acc");
    robot->accelerometers_name = {"acc"};
    robot->num_of_accelerometers = 1;
    printed_lines([&] {
      EXPECT_EQ(robot->prepare(), FunctionResult::SUCCESS);
      EXPECT_EQ(robot->enable(), FunctionResult::SUCCESS);
      robot->before_control_loop();
    });
    world->clear_commands();
  }

  void TearDown() override { wc::World::make_current(nullptr); }

  std::shared_ptr<wc::World> world;
  wc::Node* base = nullptr;
  std::vector<wc::Motor*> motors;
  std::vector<wc::PositionSensor*> sensors;
  wc::InertialUnit* imu = nullptr;
  wc::Gyro* gyro = nullptr;
  std::shared_ptr<ScriptedInputBackend> backend;
  std::shared_ptr<ScriptedJoystickState> pad;
  std::unique_ptr<WebotsRobot> robot;
};

}  // namespace tarvic_core::testing_support
