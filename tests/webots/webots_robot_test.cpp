// Construction, device discovery and enabling, and state estimation of the simulator robot.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "webots/webots_robot_fixture.hpp"

namespace tarvic_core {
namespace {

using testing_support::printed_lines;
using testing_support::ScriptedInputBackend;
using testing_support::WebotsRobotFixture;
using wc = webots_controller::WorldCommand;
namespace controller = webots_controller;

// Tests that build WebotsRobot against a scripted input library and a fake simulator world, then
// drive its setup and state estimation. Construction opens the gamepad through the backend and
// leaves every measured field empty. prepare() then looks up world handles by the caller's name
// lists and sizes the joint vectors by the caller's counts. After that, enable() switches the
// handles on with the control period. control_loop_update_robot_state() reads them each step and
// fills base pose, velocities, joint feedback and the sliding-window means. The state tests get
// their robot from the fixture's build(); step() runs one update and keeps its printed output.
TEST(WebotsRobotConstruction, FieldsStartAtTheirFirstValues) {
  auto backend = std::make_shared<ScriptedInputBackend>();
  backend->add_joystick();
  std::unique_ptr<WebotsRobot> robot;
  printed_lines([&] { robot = std::make_unique<WebotsRobot>(4, backend); });

  EXPECT_EQ(robot->robot_name, "Robot");
  EXPECT_EQ(robot->sim_dt, 4);
  EXPECT_FALSE(robot->keyboard.flag_enable);
  EXPECT_EQ(robot->keyboard.type, WebotsKeyboardType::DESKTOP);
  EXPECT_TRUE(robot->joystick.flag_enable);
  EXPECT_EQ(robot->joystick.type, WebotsJoystickType::XBOX);
  EXPECT_FALSE(robot->webots_robot_intf.has_value());
  EXPECT_EQ(robot->node_base, nullptr);
  EXPECT_EQ(robot->num_of_joints, 0);
  EXPECT_TRUE(robot->joints.empty() && robot->joints_name.empty() && robot->joints_kp.empty());
  ASSERT_EQ(robot->tasks.size(), 1u);
  EXPECT_EQ(robot->tasks[0], WebotsRobotTask::IDLE);
  EXPECT_EQ(robot->task_selected, 0);
  EXPECT_EQ(robot->task_assigned, 0);
  EXPECT_EQ(robot->task_assigned_last, 0);
  EXPECT_EQ(robot->task_algorithm_model, nullptr);
  EXPECT_FALSE(robot->base_measured_quat_to_world.has_value());
  EXPECT_FALSE(robot->joint_measured_position_value.has_value());
  EXPECT_FALSE(robot->joint_pd_control_target_to_sim.has_value());
  EXPECT_EQ(robot->base_measured_quat_to_world_avg, Eigen::Vector4d::Zero());
  EXPECT_EQ(robot->base_measured_rpy_vel_to_self_avg, Eigen::Vector3d::Zero());
  EXPECT_EQ(robot->joint_measured_velocity_value_avg.size(), 0);
  EXPECT_EQ(robot->joint_pd_control_target.size(), 0);
  EXPECT_EQ(robot->joint_pd_control_output.size(), 0);
  ASSERT_EQ(robot->joint_pd_control_target_buffer.size(), 1u);
  EXPECT_EQ(robot->joint_pd_control_target_buffer[0].size(), 0);
  EXPECT_EQ(robot->joint_pd_control_kp.size() + robot->joint_pd_control_kd.size() +
                robot->joint_pd_control_max.size() + robot->joint_pd_control_min.size(),
            0);
  EXPECT_EQ(robot->flag_record, FlagState::CLEAR);
  EXPECT_EQ(robot->record_length, 5000);
  EXPECT_EQ(robot->base_measured_quat_to_world_buffer_length, 10);

  // The delay is read only at construction.
  robot->joint_pd_control_target_delay = 3;
  robot->control_loop_output();
  EXPECT_EQ(robot->joint_pd_control_target_buffer.size(), 1u);
}

// The three init reports are printed as "label = result" in call order. Because one joystick was
// added, the robot then asks the backend for joystick 0.
TEST(WebotsRobotConstruction, TheGamepadReaderStartsTheLibraryForBoth) {
  auto backend = std::make_shared<ScriptedInputBackend>();
  backend->add_joystick();
  auto lines = printed_lines([&] { WebotsRobot robot(1, backend); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "FakeInit() = ok");
  EXPECT_EQ(lines[1], "FakeDisplayInit() = ok");
  EXPECT_EQ(lines[2], "FakeJoystickInit() = ok");
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"init", "init_display", "init_joystick", "open_joystick 0"}));
}

// No joystick is added, so the fake's open_joystick(0) is out of range and returns nullptr.
// Construction still finishes, with the gamepad disabled.
TEST(WebotsRobotConstruction, NoGamepadStillBuildsTheRobotWithTheKeyboardUsable) {
  auto backend = std::make_shared<ScriptedInputBackend>();
  std::unique_ptr<WebotsRobot> robot;
  auto lines = printed_lines([&] { robot = std::make_unique<WebotsRobot>(1, backend); });
  ASSERT_NE(robot, nullptr);
  EXPECT_EQ(lines.back(), "No gamepad found, gamepad input disabled.");
  EXPECT_FALSE(robot->joystick.flag_enable);

  // The library was started, so the keyboard reader's snapshots still reach the robot.
  backend->hold({WebotsInputKey::SPACE});
  // A second task is added so that index 1 is a valid selection; holding SPACE is expected to copy
  // task_selected into task_assigned.
  robot->tasks.push_back(static_cast<WebotsRobotTask>(5));
  robot->task_selected = 1;
  printed_lines([&] {
    EXPECT_EQ(robot->control_loop_update_keyboard_state(), FunctionResult::SUCCESS);
    // The joystick update returns SUCCESS even without a pad and leaves its button values at zero.
    EXPECT_EQ(robot->control_loop_update_joystick_state(), FunctionResult::SUCCESS);
  });
  EXPECT_EQ(robot->keyboard_space_value, 1);
  EXPECT_EQ(robot->task_assigned, 1);
  EXPECT_EQ(robot->joystick_button_logo_value, 0);
}

class WebotsRobotPrepare : public WebotsRobotFixture {};

// Only the base node exists and every name list is left empty, so each printed list is " []". The
// measured joint vectors are sized zero, and enable() has nothing to switch on.
TEST_F(WebotsRobotPrepare, EmptyRobotFindsOnlyTheBaseAndSizesNothing) {
  world = std::make_shared<controller::World>();
  controller::World::make_current(world);
  base = &world->add_node("Robot");
  auto backend = std::make_shared<ScriptedInputBackend>();
  std::unique_ptr<WebotsRobot> robot;
  printed_lines([&] { robot = std::make_unique<WebotsRobot>(1, backend); });

  FunctionResult prepared{};
  auto lines = printed_lines([&] { prepared = robot->prepare(); });
  EXPECT_EQ(prepared, FunctionResult::SUCCESS);
  // Each handle list prints as two lines, its label and then its contents; the task list ends the
  // output.
  EXPECT_EQ(lines, (std::vector<std::string>{"links = ", " []", "joints = ", " []", "joint_position_sensors = ", " []",
                                             "imus = ", " []", "gyros = ", " []", "accelerometers = ", " []",
                                             "tasks = ", " [WebotsRobotTask.IDLE]"}));
  EXPECT_EQ(robot->node_base, base);
  EXPECT_EQ(robot->joint_measured_position_value->size(), 0);
  EXPECT_EQ(robot->joint_measured_torque_value->size(), 0);
  EXPECT_EQ(robot->joint_position_sensors_value->size(), 0);
  EXPECT_EQ(robot->enable(), FunctionResult::SUCCESS);
  EXPECT_TRUE(world->commands().empty());
}

// The world adds hip before knee, but joints_name lists knee first; the handles follow the name
// list, not the order of insertion into the world.
TEST_F(WebotsRobotPrepare, HandlesAreFoundInNameOrderAndEnabledWithTheControlPeriod) {
  world = std::make_shared<controller::World>();
  controller::World::make_current(world);
  world->add_node("Robot");
  world->add_node("LEG");
  world->add_motor("hip");
  world->add_motor("knee");
  world->add_position_sensor("hip_sensor");
  world->add_inertial_unit("imu");
  world->add_gyro("gyro");
  world->add_accelerometer("acc");
  auto backend = std::make_shared<ScriptedInputBackend>();
  std::unique_ptr<WebotsRobot> robot;
  printed_lines([&] { robot = std::make_unique<WebotsRobot>(8, backend); });
  robot->links_name = {"LEG"};
  robot->joints_name = {"knee", "hip"};
  robot->joint_position_sensors_name = {"hip_sensor"};
  robot->imus_name = {"imu"};
  robot->gyros_name = {"gyro"};
  robot->accelerometers_name = {"acc"};
  robot->num_of_joints = 3;  // the counts are the caller's, not the lists' lengths
  robot->num_of_joint_position_sensors = 1;
  robot->tasks.push_back(static_cast<WebotsRobotTask>(7));

  auto lines = printed_lines([&] { EXPECT_EQ(robot->prepare(), FunctionResult::SUCCESS); });
  EXPECT_EQ(lines, (std::vector<std::string>{"links = ", " [Node('LEG')]", "joints = ", " [Motor('knee'), Motor('hip')]",
                                             "joint_position_sensors = ", " [PositionSensor('hip_sensor')]", "imus = ",
                                             " [InertialUnit('imu')]", "gyros = ", " [Gyro('gyro')]",
                                             "accelerometers = ", " [Accelerometer('acc')]", "tasks = ",
                                             " [WebotsRobotTask.IDLE, 7]"}));
  // Three entries, from num_of_joints, although only two joint names were given.
  EXPECT_EQ(robot->joint_measured_velocity_value->size(), 3);
  EXPECT_EQ(robot->joint_position_sensors_value->size(), 1);

  EXPECT_EQ(robot->enable(), FunctionResult::SUCCESS);
  // Each motor gets force then torque feedback, in joints order, before the sensors, IMUs, gyros
  // and accelerometers. Every command carries sim_dt, here 8.
  EXPECT_EQ(world->commands(),
            (std::vector<wc>{{"knee", "enableForceFeedback", 8}, {"knee", "enableTorqueFeedback", 8},
                             {"hip", "enableForceFeedback", 8}, {"hip", "enableTorqueFeedback", 8},
                             {"hip_sensor", "enable", 8}, {"imu", "enable", 8}, {"gyro", "enable", 8},
                             {"acc", "enable", 8}}));

  // prepare appends: a second call doubles the handle lists.
  printed_lines([&] { robot->prepare(); });
  // Two joints from the first call plus two from the second give four.
  EXPECT_EQ(robot->joints.size(), 4u);
}

// No node is named BASE, and "not_a_motor" exists only as a gyro, so the motor lookup fails for
// it. The warning for each missing name is printed before the label of the list it belongs to.
TEST_F(WebotsRobotPrepare, MissingNamesArePrintedAndTheStepThatNeedsThemFails) {
  world = std::make_shared<controller::World>();
  controller::World::make_current(world);
  world->add_motor("j0");
  world->add_gyro("not_a_motor");
  auto backend = std::make_shared<ScriptedInputBackend>();
  std::unique_ptr<WebotsRobot> robot;
  printed_lines([&] { robot = std::make_unique<WebotsRobot>(1, backend); });
  robot->robot_name = "BASE";
  robot->joints_name = {"j0", "not_a_motor"};
  robot->num_of_joints = 2;

  FunctionResult prepared{};
  auto lines = printed_lines([&] { prepared = robot->prepare(); });
  EXPECT_EQ(prepared, FunctionResult::FAIL);
  EXPECT_EQ(lines[0], "Warning: no node with DEF name 'BASE' in the world");
  EXPECT_EQ(lines[3], "Warning: no motor named 'not_a_motor' in the world");
  // The output runs: base warning, "links = ", " []", motor warning, "joints = ", and then this
  // list, with the missing motor shown as None.
  EXPECT_EQ(lines[5], " [Motor('j0'), None]");

  lines = printed_lines([&] { EXPECT_EQ(robot->enable(), FunctionResult::FAIL); });
  // enable() switches on j0's force and torque feedback and only then fails on the missing motor.
  EXPECT_EQ(world->commands().size(), 2u);  // j0 is still switched on
  lines = printed_lines([&] { EXPECT_EQ(robot->control_loop_update_robot_state(), FunctionResult::FAIL); });
  // The update stops at the missing base node and prints a single error line.
  EXPECT_EQ(lines, (std::vector<std::string>{"Error: control_loop_update_robot_state: no base node"}));
}

// before_control_loop() resets the stored previous input values and the stick and trigger readings
// to zero.
TEST_F(WebotsRobotPrepare, BeforeControlLoopPutsTheInputStateBack) {
  build();
  robot->keyboard_up_value_last = 1;
  robot->joystick_button_L2_value_last = 1;
  robot->joystick_axis_left_value = {0.5, -0.5};
  robot->joystick_axis_R2_value = 0.7;
  robot->before_control_loop();
  EXPECT_EQ(robot->keyboard_up_value_last, 0);
  EXPECT_EQ(robot->joystick_button_L2_value_last, 0);
  EXPECT_EQ(robot->joystick_axis_left_value, (WebotsStickValue{0.0, 0.0}));
  EXPECT_EQ(robot->joystick_axis_R2_value, 0.0);
}

// ---- state estimation ------------------------------------------------------------------

class WebotsRobotState : public WebotsRobotFixture {
 protected:
  // Runs one state update and keeps whatever it printed in last_lines, so tests can check error
  // output.
  FunctionResult step() {
    FunctionResult result{};
    last_lines = printed_lines([&] { result = robot->control_loop_update_robot_state(); });
    return result;
  }
  std::vector<std::string> last_lines;
};

// The base rotation is left at identity, so the base-frame velocities equal the world ones. The
// IMU quaternion and gyro triple are stored as read, while the base quaternion comes from the
// node's rotation. That quaternion is stored as (x, y, z, w): identity is (0, 0, 0, 1).
TEST_F(WebotsRobotState, BaseAtIdentityKeepsWorldVelocitiesInTheBaseFrame) {
  build();
  base->set_position({1, 2, 0.5});
  base->set_velocity({0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
  imu->set_quaternion({0.1, 0.2, 0.3, 0.9});
  gyro->set_values({7, 8, 9});
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  EXPECT_EQ(*robot->base_measured_xyz_to_world, Eigen::Vector3d(1, 2, 0.5));
  EXPECT_EQ(*robot->base_measured_rm_to_world, Eigen::Matrix3d::Identity());
  EXPECT_EQ(*robot->base_measured_rpy_to_world, Eigen::Vector3d::Zero());
  EXPECT_EQ(*robot->base_measured_quat_to_world, Eigen::Vector4d(0, 0, 0, 1));
  EXPECT_TRUE(robot->base_measured_xyz_vel_to_self->isApprox(Eigen::Vector3d(0.1, 0.2, 0.3)));
  EXPECT_TRUE(robot->base_measured_rpy_vel_to_self->isApprox(Eigen::Vector3d(0.4, 0.5, 0.6)));
  EXPECT_EQ(*robot->imu_measured_quat_to_world, Eigen::Vector4d(0.1, 0.2, 0.3, 0.9));
  EXPECT_EQ(*robot->gyro_measured_rpy_vel_to_self, Eigen::Vector3d(7, 8, 9));
}

// The row-major matrix maps x onto y, a yaw of +90°. The quaternion is (0, 0, sin 45°, cos 45°).
// The world velocity (1, 0, 0) becomes (0, -1, 0) in the base frame, and the spin about z is
// unchanged.
TEST_F(WebotsRobotState, BaseYawedNinetyDegrees) {
  build();
  base->set_orientation({0, -1, 0, 1, 0, 0, 0, 0, 1});
  base->set_velocity({1, 0, 0, 0, 0, 1});
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  EXPECT_TRUE(robot->base_measured_rpy_to_world->isApprox(Eigen::Vector3d(0, 0, std::numbers::pi / 2)));
  EXPECT_TRUE(robot->base_measured_quat_to_world->isApprox(Eigen::Vector4d(0, 0, std::sqrt(0.5), std::sqrt(0.5))));
  EXPECT_LT((*robot->base_measured_xyz_vel_to_self - Eigen::Vector3d(0, -1, 0)).norm(), 1e-12);
  EXPECT_LT((*robot->base_measured_rpy_vel_to_self - Eigen::Vector3d(0, 0, 1)).norm(), 1e-12);
}

// With sim_dt = 1 the step is 0.001 s. Motor 1's force is never set, so it reads 0. Positions are
// rounded to eight decimals: 0.123456789 becomes 0.12345679.
TEST_F(WebotsRobotState, JointFeedbackPositionsRoundedAndVelocitiesPerSecond) {
  build({.joints = 2, .sim_dt = 1});
  motors[0]->set_force_feedback(1.5);
  motors[0]->set_torque_feedback(-2.5);
  motors[1]->set_torque_feedback(3.0);
  sensors[0]->set_value(0.123456789);
  sensors[1]->set_value(0.5);
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  EXPECT_EQ(*robot->joint_measured_force_value, Eigen::Vector2d(1.5, 0));
  EXPECT_EQ(*robot->joint_measured_torque_value, Eigen::Vector2d(-2.5, 3.0));
  EXPECT_EQ((*robot->joint_measured_position_value)[0], 0.12345679);
  EXPECT_EQ(*robot->joint_position_sensor_value, 0.5);  // the last sensor's reading
  // First step: the difference from the zero start.
  EXPECT_DOUBLE_EQ((*robot->joint_measured_velocity_value)[1], 500.0);

  sensors[0]->set_value(0.25);
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  sensors[0]->set_value(0.5);
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  // (0.5 - 0.25) / 0.001 = 250. The "_last" fields hold the values from the step before.
  EXPECT_DOUBLE_EQ((*robot->joint_measured_velocity_value)[0], 250.0);
  EXPECT_DOUBLE_EQ((*robot->joint_measured_position_value_last)[0], 0.25);
  EXPECT_DOUBLE_EQ((*robot->joint_measured_velocity_value_last)[0], (0.25 - 0.12345679) / 0.001);
}

// Each reading is stored rounded to eight decimals. The sign is kept even when the result is zero,
// so -1e-9 gives -0.0, and the signbit check catches a lost sign.
TEST_F(WebotsRobotState, PositionRoundingUsesTheExactValueTiesToEven) {
  struct Case {
    double reading;
    double stored;
  };
  // 1.000000005 and 0.000000125 lie just below their ties as doubles; 2^-9 and 3 * 2^-9 are
  // exact ties at the eighth place and go to the even digit.
  const std::vector<Case> cases{{0.123456789, 0.12345679}, {-0.123456785, -0.12345678}, {1.000000005, 1.0},
                                {0.000000125, 0.00000012}, {0.001953125, 0.00195312},   {0.005859375, 0.00585938},
                                {1e-9, 0.0},               {-1e-9, -0.0}};
  build({.joints = 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    sensors[0]->set_value(c.reading);
    ASSERT_EQ(step(), FunctionResult::SUCCESS);
    EXPECT_EQ((*robot->joint_measured_position_value)[0], c.stored);
    EXPECT_EQ(std::signbit((*robot->joint_measured_position_value)[0]), std::signbit(c.stored));
  }
}

// sim_dt = 4 means 0.004 s per step: (0.11 - 0.1) / 0.004 = 2.5.
TEST_F(WebotsRobotState, VelocityScalesWithTheControlPeriod) {
  build({.joints = 1, .sim_dt = 4});
  sensors[0]->set_value(0.1);
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  sensors[0]->set_value(0.11);
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  EXPECT_NEAR((*robot->joint_measured_velocity_value)[0], 2.5, 1e-9);
}

// Each step moves the joint by 0.001 over 0.001 s, a velocity of 1.0, and sets the base roll rate
// to k. The windows hold ten samples, so after step 11 the roll-rate window covers 2 to 11, with
// mean 6.5.
TEST_F(WebotsRobotState, WindowsFillThenSlide) {
  build({.joints = 1, .sim_dt = 1});
  auto sample = [](int k) { return 0.001 * k; };
  for (int k = 1; k <= 11; ++k) {
    sensors[0]->set_value(sample(k));
    base->set_velocity({0, 0, 0, double(k), 0, 0});
    ASSERT_EQ(step(), FunctionResult::SUCCESS);
    if (k == 3) {
      EXPECT_EQ(robot->joint_measured_velocity_value_buffer.size(), 3u);
      EXPECT_DOUBLE_EQ(robot->base_measured_rpy_vel_to_self_avg[0], 2.0);  // mean of 1, 2, 3
    }
  }
  ASSERT_EQ(robot->base_measured_rpy_vel_to_self_buffer.size(), 10u);
  EXPECT_EQ(robot->base_measured_rpy_vel_to_self_buffer.front()[0], 2.0);  // steps 2 to 11
  EXPECT_DOUBLE_EQ(robot->base_measured_rpy_vel_to_self_avg[0], 6.5);
  EXPECT_EQ(robot->base_measured_quat_to_world_buffer.size(), 10u);
  // Joint velocity: step 1 is 1.0 (from zero), the later ones 1.0 too; the mean of ten.
  EXPECT_NEAR(robot->joint_measured_velocity_value_avg[0], 1.0, 1e-9);

  // A shorter window shrinks by one entry per step.
  robot->base_measured_rpy_vel_to_self_buffer_length = 5;
  std::vector<std::size_t> sizes;
  for (int k = 12; k <= 18; ++k) {
    ASSERT_EQ(step(), FunctionResult::SUCCESS);
    sizes.push_back(robot->base_measured_rpy_vel_to_self_buffer.size());
  }
  // Starting from ten entries, the window reaches the new length of 5 after five steps and then
  // stays there.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{9, 8, 7, 6, 5, 5, 5}));
}

// Yaw just below +π and just above -π gives quaternions near (0, 0, 1, 0) and (0, 0, -1, 0). Both
// w parts are sin(eps/2). A plain mean would cancel to about (0, 0, 0, 0.005).
TEST_F(WebotsRobotState, QuaternionMeanAlignsSignsAcrossTheYawWrap) {
  build({.joints = 1});
  auto yaw_orientation = [](double yaw) {
    const double c = std::cos(yaw), s = std::sin(yaw);
    return std::array<double, 9>{c, -s, 0, s, c, 0, 0, 0, 1};
  };
  const double eps = 0.01;
  base->set_orientation(yaw_orientation(std::numbers::pi - eps));
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  const Eigen::Vector4d first = *robot->base_measured_quat_to_world;
  base->set_orientation(yaw_orientation(-std::numbers::pi + eps));
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  const Eigen::Vector4d second = *robot->base_measured_quat_to_world;
  ASSERT_LT(first.dot(second), 0);  // the two samples sit on opposite hemispheres

  // The buffer keeps the samples as measured; the mean takes the first as -first.
  EXPECT_EQ(robot->base_measured_quat_to_world_buffer[0], first);
  EXPECT_EQ(robot->base_measured_quat_to_world_buffer[1], second);
  const Eigen::Vector4d expected = (second - first) / 2;
  // (second - first) / 2 = (0, 0, -cos(eps/2), 0), whose norm is about 0.99999.
  EXPECT_TRUE(robot->base_measured_quat_to_world_avg.isApprox(expected));
  EXPECT_GT(robot->base_measured_quat_to_world_avg.norm(), 0.99);  // near unit, not towards zero
}

// The mean of identity (0, 0, 0, 1) and a 90° yaw (0, 0, √0.5, √0.5) is stored without
// normalising. Its norm is √(0.125 + 0.7286), about 0.924.
TEST_F(WebotsRobotState, QuaternionMeanStaysUnnormalised) {
  build({.joints = 1});
  base->set_orientation({1, 0, 0, 0, 1, 0, 0, 0, 1});
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  base->set_orientation({0, -1, 0, 1, 0, 0, 0, 0, 1});
  ASSERT_EQ(step(), FunctionResult::SUCCESS);
  const Eigen::Vector4d expected(0, 0, std::sqrt(0.5) / 2, (1 + std::sqrt(0.5)) / 2);
  EXPECT_TRUE(robot->base_measured_quat_to_world_avg.isApprox(expected));
  EXPECT_LT(robot->base_measured_quat_to_world_avg.norm(), 0.93);
}

// The update reads the IMU and then stops at the missing gyro. The joint position stays at the
// zero it was sized with, not 0.3. Nothing has been pushed into the quaternion window.
TEST_F(WebotsRobotState, NoGyroFailsAfterTheInertialUnitAndKeepsJointFields) {
  build({.joints = 1, .gyro = false});
  imu->set_quaternion({0, 0, 1, 0});
  sensors[0]->set_value(0.3);
  EXPECT_EQ(step(), FunctionResult::FAIL);
  EXPECT_EQ(last_lines, (std::vector<std::string>{"Error: control_loop_update_robot_state: no gyro"}));
  EXPECT_EQ(*robot->imu_measured_quat_to_world, Eigen::Vector4d(0, 0, 1, 0));
  EXPECT_FALSE(robot->gyro_measured_rpy_vel_to_self.has_value());
  EXPECT_EQ((*robot->joint_measured_position_value)[0], 0.0);
  EXPECT_TRUE(robot->base_measured_quat_to_world_buffer.empty());
}

// Two joints but one declared position sensor. After prepare() runs again, the count mismatch
// makes the state update return FAIL.
TEST_F(WebotsRobotState, UnequalSensorAndJointCountsFailInsteadOfMisreading) {
  build({.joints = 2});
  robot->num_of_joint_position_sensors = 1;
  printed_lines([&] { robot->prepare(); });
  EXPECT_EQ(step(), FunctionResult::FAIL);
}

}  // namespace
}  // namespace tarvic_core
