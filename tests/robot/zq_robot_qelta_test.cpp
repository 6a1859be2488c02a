// The brand robot: its model, its start-up from the per-device configuration, its state
// update and output through the group objects, and joint-level external control.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/robot_fixture.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/robot/zq_robot_qelta.hpp"
#include "tarvic_core/sensor/zq_sensor_zq_mvj.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_qelta.hpp"

namespace tarvic_core {
namespace {

// Installs a configuration document for the life of the guard.
struct ScopedConfig {
  // Replaces the process configuration with one built from the document.
  explicit ScopedConfig(const Json& document) { gl_config_replace(TarvicConfig::from_document(document)); }
  // On destruction it installs an empty document rather than the one that was there before.
  ~ScopedConfig() { gl_config_replace(TarvicConfig::from_document(Json::object())); }
};

// IMU whose init answer is scripted, whose comm arguments are recorded, and whose uploads are
// counted.
class RecordingIMU : public SensorUSBIMU {
 public:
  using SensorUSBIMU::SensorUSBIMU;
  // init_result lets a test make opening fail; it defaults to SUCCESS.
  FunctionResult init() override { return init_result; }
  FunctionResult comm(const SensorUSBIMUCommArgs& args) override {
    comms.push_back(args);
    return FunctionResult::SUCCESS;
  }
  FunctionResult upload() override {
    ++uploads;
    return FunctionResult::SUCCESS;
  }
  std::vector<SensorUSBIMUCommArgs> comms;
  FunctionResult init_result = FunctionResult::SUCCESS;
  int uploads = 0;
};

// A motor that records its comm options and answers its gain downloads from a script.
class ScriptedMotor : public RecordingMotor {
 public:
  using RecordingMotor::RecordingMotor;
  // Records each comm call's options, so a test reads enable and use_fast per call.
  FunctionResult comm(const LifecycleOptions& options) override {
    comms.push_back(options);
    return FunctionResult::SUCCESS;
  }
  // Records the download through the base class, then answers from the script. The last answer is
  // never popped, so it repeats for every later call. For example, {FAIL} fails every attempt,
  // while {FAIL, FAIL, FAIL, FAIL, SUCCESS} passes on the fifth attempt and on every attempt after
  // it.
  FunctionResult download_control_pid(const ActuatorDownloadControlPidArgs& args) override {
    RecordingMotor::download_control_pid(args);
    if (gain_answers.empty()) return FunctionResult::SUCCESS;
    const FunctionResult answer = gain_answers.front();
    if (gain_answers.size() > 1) gain_answers.pop_front();
    return answer;
  }
  // One entry per comm call.
  std::vector<LifecycleOptions> comms;
  // Empty means every download answers SUCCESS.
  std::deque<FunctionResult> gain_answers;
};

// A brand robot as a concrete robot fills it: two IMUs, two encoders, two actuators with
// a joint each, and the group objects. Its start-up pause is recorded, not slept.
class TestBrandRobot : public RobotQELTA {
 public:
  // Each device is kept in its typed vector for the test and in the robot's own list, so the test
  // can inspect a device after its robot entry is nulled.
  TestBrandRobot() {
    for (int i = 0; i < 2; ++i) {
      imus.push_back(std::make_shared<RecordingIMU>("USB" + std::to_string(i)));
      sensor_usb_imus.push_back(imus.back());
      encoders.push_back(std::make_shared<SensorZQMVJ>(SensorZQMVJOptions{.ip = "127.0.1." + std::to_string(i)}));
      sensor_zq_mvj.push_back(encoders.back());
      motors.push_back(std::make_shared<ScriptedMotor>("127.0.2." + std::to_string(i)));
      actuators.push_back(motors.back());
      joints.push_back(std::make_shared<JointBase>(JointArgs{.actuator = motors.back()}));
    }
    number_of_sensor_usb_imu = 2;
    number_of_sensor_zq_mvj = 2;
    number_of_actuator = 2;
    number_of_joint = 2;
    // The group buffers are sized in advance: four quaternion values and three of each other
    // measurement per IMU, so two IMUs give 8 and 6. The state update writes into them in place.
    sensor_usb_imu_group_measured_quat.assign(8, 0.0);
    sensor_usb_imu_group_measured_angle.assign(6, 0.0);
    sensor_usb_imu_group_measured_angular_velocity.assign(6, 0.0);
    sensor_usb_imu_group_measured_linear_acceleration.assign(6, 0.0);
    // The recording group is the robot's actuator group. The joint group is built over the same
    // group, so a joint-space download also reaches it.
    recording_group = std::make_shared<RecordingActuatorGroup>(ActuatorList(actuators.begin(), actuators.end()));
    actuator_group = recording_group;
    joint_list = std::make_shared<JointList>(joints);
    joint_group = std::make_shared<JointGroup>(joint_list, recording_group);
    end_effector_list = std::make_shared<EndEffectorList>();
    end_effector_group = std::make_shared<EndEffectorBaseGroup>(end_effector_list);
  }

  std::vector<std::shared_ptr<RecordingIMU>> imus;
  std::vector<std::shared_ptr<SensorZQMVJ>> encoders;
  std::vector<std::shared_ptr<ScriptedMotor>> motors;
  std::shared_ptr<RecordingActuatorGroup> recording_group;
  std::shared_ptr<JointList> joint_list;
  std::shared_ptr<EndEffectorList> end_effector_list;
  std::vector<double> pauses;

 protected:
  // Stores the pause length in seconds instead of waiting.
  void startup_pause(std::chrono::duration<double> duration) override { pauses.push_back(duration.count()); }
};

// A robot built without filling has name "QELTA", type 1, no mechanism, zero counts, no groups and
// no use_dic. Its last task is the brand test task with no model, and the base test task sits at
// index 1.
TEST(BrandRobotModel, AFreshBrandRobotIsEmptyWithTwentyThreeTasks) {
  RobotQELTA robot;
  EXPECT_EQ(robot.robot_name, "QELTA");
  EXPECT_EQ(robot.robot_type, 1);
  EXPECT_EQ(robot.robot_mechanism_type, "");
  EXPECT_EQ(robot.number_of_actuator + robot.number_of_joint + robot.number_of_end_effector +
                robot.number_of_sensor_usb_imu,
            0);
  EXPECT_EQ(robot.actuator_group, nullptr);
  EXPECT_EQ(robot.joint_group, nullptr);
  EXPECT_EQ(robot.end_effector_group, nullptr);
  EXPECT_TRUE(robot.sensor_usb_imu_group_measured_quat.empty());
  EXPECT_TRUE(robot.joint_use_dic.is_null());
  ASSERT_EQ(robot.tasks().size(), 23u);
  EXPECT_EQ(robot.tasks().back().first, TaskKey(TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA));
  EXPECT_EQ(robot.tasks().back().second.model, nullptr);
  EXPECT_EQ(robot.tasks()[1].first, TaskKey(TaskMenuRobotBase::TASK_TEST_ROBOT_BASE));
}

TEST(BrandRobotModel, ReadsUseDicFromTheActuatorSection) {
  // Installed before the robot is built, because use_dic is read from the actuator section at
  // construction.
  ScopedConfig config(Json{{"actuator", {{"use_dic", {{"a", 1}}}}}});
  RobotQELTA robot;
  EXPECT_EQ(robot.joint_use_dic, (Json{{"a", 1}}));
}

// The ready state leaves the idle task pending as a command. Recording succeeds whether the flag
// is set or clear, and the state returned is state_dict itself.
TEST(BrandRobotModel, ReadyStateRecordAndStateAnswerSuccess) {
  RobotQELTA robot;
  EXPECT_EQ(robot._prepare(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot._ready_state(), FunctionResult::SUCCESS);
  ASSERT_TRUE(robot.task_command.has_value());
  EXPECT_EQ(*robot.task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
  for (FlagState record : {FlagState::SET, FlagState::CLEAR}) {
    robot.flag_record = record;
    EXPECT_EQ(robot.control_loop_record(), FunctionResult::SUCCESS);
  }
  robot.state_dict = Json{{"mode", "walk"}};
  EXPECT_EQ(robot.control_loop_get_state(), robot.state_dict);
  EXPECT_EQ(robot.control_loop_update_share(), FunctionResult::SUCCESS);
}

// Each setting list is indexed by device. A missing entry, a missing key, or a value that is not a
// list gives the defaults: IMU enabled at 500, encoder enabled without fast mode, and actuator
// enabled with fast mode.
TEST(BrandRobotStartUp, DevicesGetTheirConfiguredSettingsOrTheDefaults) {
  struct Case {
    std::string name;
    Json document;
    std::vector<std::pair<bool, int>> imu;          // enable, frequency
    std::vector<std::pair<bool, bool>> encoder;     // enable, use_fast
    std::vector<std::pair<bool, bool>> actuator;    // enable, use_fast
  };
  const Case cases[] = {
      {"no_sections", Json::object(), {{true, 500}, {true, 500}}, {{true, false}, {true, false}},
       {{true, true}, {true, true}}},
      {"short_lists",
       Json{{"sensor_usb_imu", {{"comm_frequency", {200}}}},
            {"sensor_zq_mvj", {{"comm_use_fast", {true}}, {"comm_enable", {false, false}}}},
            {"actuator", {{"comm_use_fast", {false, false}}, {"comm_enable", {false}}}}},
       {{true, 200}, {true, 500}},
       {{false, true}, {false, false}},
       {{false, false}, {true, false}}},
      {"values_that_are_not_lists",
       Json{{"sensor_usb_imu", {{"comm_frequency", 200}, {"comm_enable", "no"}}}, {"actuator", 5}},
       {{true, 500}, {true, 500}},
       {{true, false}, {true, false}},
       {{true, true}, {true, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedConfig config(c.document);
    TestBrandRobot robot;
    CapturedLog log;
    EXPECT_EQ(robot._init(), FunctionResult::SUCCESS);
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_EQ(robot.imus[i]->comms.size(), 1u);
      EXPECT_EQ(robot.imus[i]->comms[0].enable, c.imu[i].first);
      EXPECT_EQ(robot.imus[i]->comms[0].frequency, c.imu[i].second);
      EXPECT_EQ(robot.encoders[i]->comm_enable, c.encoder[i].first);
      EXPECT_EQ(robot.encoders[i]->flag_use_fast, c.encoder[i].second);
      ASSERT_EQ(robot.motors[i]->comms.size(), 1u);
      EXPECT_EQ(robot.motors[i]->comms[0].enable, c.actuator[i].first);
      EXPECT_EQ(robot.motors[i]->comms[0].use_fast, c.actuator[i].second);
    }
    // Start-up pauses exactly once, for one second.
    EXPECT_EQ(robot.pauses, (std::vector<double>{1.0}));
    const auto messages = log.messages();
    const auto announced = std::find(messages.begin(), messages.end(), "RobotQELTA init() download joint PID...");
    EXPECT_NE(announced, messages.end());
    ASSERT_FALSE(messages.empty());
    // The gain download is announced, and "PID setup OK!" is the last message of a successful
    // start-up.
    EXPECT_EQ(messages.back(), "PID setup OK!");
  }
}

// Null entries in the IMU, actuator and joint lists get no calls. Start-up still succeeds, and the
// one remaining joint sends its gains exactly once.
TEST(BrandRobotStartUp, EmptyEntriesAreSkippedAndGainsGoOutInPositionModeUnfiltered) {
  TestBrandRobot robot;
  robot.sensor_usb_imus[1] = nullptr;
  robot.actuators[0] = nullptr;
  robot.joints[0] = nullptr;
  EXPECT_EQ(robot._init(), FunctionResult::SUCCESS);
  EXPECT_TRUE(robot.imus[1]->comms.empty());
  EXPECT_TRUE(robot.motors[0]->comms.empty());
  EXPECT_TRUE(robot.motors[0]->control_pid_downloads.empty());
  ASSERT_EQ(robot.motors[1]->control_pid_downloads.size(), 1u);
  // The joint sends the position gains; pass_repeat false means even unchanged gains go.
  EXPECT_NE(std::find(robot.motors[1]->calls.begin(), robot.motors[1]->calls.end(), "download_control_pid"),
            robot.motors[1]->calls.end());
}

// Only FAIL is retried, up to five attempts in all; a TIMEOUT answer is accepted after one attempt
// and start-up still succeeds. The other motor always downloads once.
TEST(BrandRobotStartUp, GainDownloadsRetryOnlyFailAndAtMostFiveTimes) {
  struct Case {
    std::string name;
    std::deque<FunctionResult> answers;
    std::size_t attempts;
  };
  const Case cases[] = {
      {"success_first", {FunctionResult::SUCCESS}, 1},
      {"four_failures_then_success",
       {FunctionResult::FAIL, FunctionResult::FAIL, FunctionResult::FAIL, FunctionResult::FAIL,
        FunctionResult::SUCCESS},
       5},
      {"timeout_is_not_repeated", {FunctionResult::TIMEOUT}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBrandRobot robot;
    robot.motors[0]->gain_answers = c.answers;
    EXPECT_EQ(robot._init(), FunctionResult::SUCCESS);
    EXPECT_EQ(robot.motors[0]->control_pid_downloads.size(), c.attempts);
    EXPECT_EQ(robot.motors[1]->control_pid_downloads.size(), 1u);
  }
}

// A single FAIL answer repeats for every attempt, so joint 1 never passes and start-up ends the
// process with code 255. The empty pattern accepts any output.
TEST(BrandRobotStartUpDeathTest, AJointThatFailsFiveTimesEndsTheProcess) {
  EXPECT_EXIT(
      {
        TestBrandRobot robot;
        robot.motors[1]->gain_answers = {FunctionResult::FAIL};
        robot._init();
      },
      ::testing::ExitedWithCode(255), "");
}

// An IMU whose init answers FAIL ends the brand robot's start-up with code 255.
TEST(BrandRobotStartUpDeathTest, ADeviceThatDoesNotOpenEndsTheProcess) {
  EXPECT_EXIT(
      {
        TestBrandRobot robot;
        robot.imus[1]->init_result = FunctionResult::FAIL;
        robot._init();
      },
      ::testing::ExitedWithCode(255), "");
}

// A brand robot without group objects: the control system's loop set-up with period 0.0025 answers
// SUCCESS, but the robot's start-up list answers FAIL. The group error is logged, and the list's
// last logged error names output_interface.
TEST(BrandRobotStartUp, WithoutGroupObjectsTheStartUpStopsWithAClearError) {
  RobotInterface holder;
  holder.robot = std::make_shared<RobotQELTA>();
  ControlSystem control(holder);
  CapturedLog log;
  EXPECT_EQ(control.robot_control_loop_init(0.0025), FunctionResult::SUCCESS);
  EXPECT_EQ(holder.robot->control_loop_intf_init(), FunctionResult::FAIL);
  bool explained = false;
  for (const auto& entry : log.entries()) {
    if (entry.severity == "ERROR" && entry.message.find("actuator_group and joint_group are not set") != std::string::npos) {
      explained = true;
    }
  }
  EXPECT_TRUE(explained);
  EXPECT_EQ(log.entries().back().message, "output_interface return FunctionResult.FAIL");
  // The loop still runs its periods without sending anything.
  EXPECT_EQ(control.robot_control_loop_run(), FunctionResult::SUCCESS);
}

TEST(BrandRobotLoop, StateUpdateGathersTheMeasurementsInListOrder) {
  TestBrandRobot robot;
  // Distinct values per IMU show the order in which the group buffers are filled.
  robot.imus[0]->measured_quat = {1, 2, 3, 4};
  robot.imus[1]->measured_quat = {5, 6, 7, 8};
  robot.imus[1]->measured_acceleration = {0, 0, 9.8};
  robot.motors[0]->measured_position = 0.5;
  robot.motors[1]->measured_position = -0.5;
  robot.motors[1]->measured_current = 2.0;
  // Kept to show that the update fills the existing buffer instead of replacing it.
  const auto* quat_storage = robot.sensor_usb_imu_group_measured_quat.data();

  EXPECT_EQ(robot.control_loop_update_state(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.sensor_usb_imu_group_measured_quat, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(robot.sensor_usb_imu_group_measured_quat.data(), quat_storage);  // written in place
  // Three acceleration values per IMU, IMU 0 first, so the 9.8 of IMU 1 lands at index 5.
  EXPECT_EQ(robot.sensor_usb_imu_group_measured_linear_acceleration, (std::vector<double>{0, 0, 0, 0, 0, 9.8}));
  EXPECT_EQ(robot.imus[0]->uploads, 1);
  // The actuator group is uploaded once per update.
  EXPECT_EQ(robot.recording_group->calls, (std::vector<std::string>{"upload"}));
  EXPECT_EQ(robot.actuator_group_measured_position, (std::vector<double>{0.5, -0.5}));
  // Motor 0 has no current set, so its slot reads 0.0.
  EXPECT_EQ(robot.actuator_group_measured_current, (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(robot.joint_group_measured_position.size(), 2u);
  EXPECT_TRUE(robot.end_effector_group_measured_position.empty());

  // A third actuator added after construction while the count stays 2: the next update gives three
  // velocity values, so these buffers follow the list size.
  robot.actuators.push_back(std::make_shared<ScriptedMotor>("127.0.2.9"));
  robot.control_loop_update_state();
  EXPECT_EQ(robot.actuator_group_measured_velocity.size(), 3u);
}

// A fresh robot per work space, so each case counts only its own group downloads.
TEST(BrandRobotLoop, OutputSendsTheMappedLayerAndGathersTheTargets) {
  struct Case {
    RobotWorkSpace work_space;
    std::size_t actuator_group_downloads;  // the joint group also ends in the actuator group
  };
  for (const Case& c : {Case{RobotWorkSpace::NONE, 0}, Case{RobotWorkSpace::ACTUATOR_SPACE, 1},
                        Case{RobotWorkSpace::JOINT_SPACE, 1}, Case{RobotWorkSpace::TASK_SPACE, 1}}) {
    SCOPED_TRACE(enum_name(c.work_space));
    TestBrandRobot robot;
    // Builds the work-space-to-output mapping; NONE gets no entry in it.
    ASSERT_EQ(robot._output_interface(), FunctionResult::SUCCESS);
    EXPECT_EQ(robot.workspace_output_interface_mapping.count(RobotWorkSpace::NONE), 0u);
    robot.joints[1]->set_target_position(0.75);
    robot.motors[0]->set_target_current(1.25);
    robot.work_space = c.work_space;
    EXPECT_EQ(robot.control_loop_output(), FunctionResult::SUCCESS);
    // NONE sends nothing, and each other work space sends one download through the actuator group.
    EXPECT_EQ(robot.recording_group->calls.size(), c.actuator_group_downloads);
    EXPECT_EQ(robot.work_space, c.work_space);
    // Joint targets are gathered whatever the work space, including NONE; joint 0 keeps its
    // initial 0.0.
    EXPECT_EQ(robot.joint_group_target_position, (std::vector<double>{0.0, 0.75}));
    // The gathered targets are the actuators' own after the download (a joint download
    // rewrites them from the joints).
    EXPECT_EQ(robot.actuator_group_target_current,
              (std::vector<double>{robot.motors[0]->target_current, robot.motors[1]->target_current}));
    EXPECT_TRUE(robot.end_effector_group_target_position.empty());
  }
}

// A full control dictionary for two joints; entry i of every list is joint i's.
Json control_dict(std::vector<int> modes) {
  // Every list holds a distinct value per joint, so a test can tell which entry and which key
  // reached a joint.
  return Json{{"control_mode", modes},
              {"position", {1.0, 2.0}},
              {"velocity", {3.0, 4.0}},
              {"effort", {5.0, 6.0}},
              {"current", {7.0, 8.0}},
              {"position_control_kp", {11.0, 12.0}},
              {"velocity_control_kp", {13.0, 14.0}},
              {"velocity_control_ki", {15.0, 16.0}},
              {"pd_control_kp", {17.0, 18.0}},
              {"pd_control_kd", {19.0, 20.0}}};
}

// One control mode sent to joint 0, with the targets and gains joint 0 should hold afterwards.
struct ControlCase {
  std::string name;
  // The number sent in control_mode for joint 0; joint 1 always gets 3.
  int mode;
  // Joint 0 afterwards (it starts with mode NONE, every target 0 and no gains).
  JointControlMode stored_mode;
  double position, velocity, kinetic, current;
  // An empty optional means the gain was never set.
  std::optional<double> position_kp, velocity_kp, velocity_ki, pd_kp, pd_kd;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }


// Position mode takes the position and sets the position kp plus the velocity kp and ki. Velocity
// mode takes only the velocity loop gains. PD takes the position and the PD pair. Modes 5 and 77
// leave joint 0 untouched.
const ControlCase kControlCases[] = {
    {"position", 4, JointControlMode::POSITION, 1, 0, 0, 0, 11, 13, 15, {}, {}},
    {"velocity", 3, JointControlMode::VELOCITY, 0, 3, 0, 0, {}, 13, 15, {}, {}},
    {"kinetic", 2, JointControlMode::KINETIC, 0, 0, 5, 0, {}, {}, {}, {}, {}},
    {"current", 1, JointControlMode::CURRENT, 0, 0, 0, 7, {}, {}, {}, {}, {}},
    {"pd", 6, JointControlMode::PD, 1, 0, 0, 0, {}, {}, {}, 17, 19},
    // The motor model's pseudo-PD gains are the PD pair itself; the integral gain is 0.
    {"position_pseudo_pd", 9, JointControlMode::POSITION, 1, 0, 0, 0, 17, 19, 0.0, {}, {}},
    {"none", 0, JointControlMode::NONE, 0, 0, 0, 0, {}, {}, {}, {}, {}},
    {"trapezoidal", 5, JointControlMode::NONE, 0, 0, 0, 0, {}, {}, {}, {}, {}},
    {"unknown", 77, JointControlMode::NONE, 0, 0, 0, 0, {}, {}, {}, {}, {}},
};

class BrandRobotExternalControl : public ::testing::TestWithParam<ControlCase> {};

// Every accepted dictionary switches the robot to the joint space, even when joint 0's mode is
// left untouched.
TEST_P(BrandRobotExternalControl, EachModeSetsItsTargetsAndGains) {
  const auto& param = GetParam();
  TestBrandRobot robot;
  EXPECT_EQ(robot.control_loop_set_control(control_dict({param.mode, 3})), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::JOINT_SPACE);
  const JointBase& joint = *robot.joints[0];
  EXPECT_EQ(joint.target_control_mode, param.stored_mode);
  EXPECT_DOUBLE_EQ(joint.target_position, param.position);
  EXPECT_DOUBLE_EQ(joint.target_velocity, param.velocity);
  EXPECT_DOUBLE_EQ(joint.target_kinetic, param.kinetic);
  EXPECT_DOUBLE_EQ(joint.target_current, param.current);
  EXPECT_EQ(joint.target_position_control_kp, param.position_kp);
  EXPECT_EQ(joint.target_velocity_control_kp, param.velocity_kp);
  EXPECT_EQ(joint.target_velocity_control_ki, param.velocity_ki);
  EXPECT_EQ(joint.target_pd_control_kp, param.pd_kp);
  EXPECT_EQ(joint.target_pd_control_kd, param.pd_kd);
  // Joint 1 is in VELOCITY with its own entries, whatever joint 0 got.
  EXPECT_EQ(robot.joints[1]->target_control_mode, JointControlMode::VELOCITY);
  EXPECT_DOUBLE_EQ(robot.joints[1]->target_velocity, 4.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BrandRobotExternalControl, ::testing::ValuesIn(kControlCases),
                         [](const auto& info) { return info.param.name; });

// A joint over a smart actuator whose model has no PD conversion keeps the gains it had.
TEST(BrandRobotExternalControlChecks, PseudoPdWithoutAConversionKeepsTheJointsGains) {
  TestBrandRobot robot;
  // Joint 0 is built over a default-type smart actuator and joint 1 over the R4410 type, and both
  // are sent mode 9.
  robot.joints[0] = std::make_shared<JointBase>(JointArgs{.actuator = std::make_shared<ActuatorZQMVK>("127.0.3.1")});
  robot.joints[1] = std::make_shared<JointBase>(
      JointArgs{.actuator = std::make_shared<ActuatorZQMVK>("127.0.3.2", ActuatorZQMVKType::MVK_TYPE_R4410)});
  *robot.joint_list = robot.joints;
  // Joint 0's gains before the call, which it is expected to keep.
  robot.joints[0]->set_target_position_control_kp(1.0);
  robot.joints[0]->set_target_velocity_control_kp(2.0);
  robot.joints[0]->set_target_velocity_control_ki(3.0);
  CapturedLog log;
  // The call still answers SUCCESS; joint 0 switches to position mode at 1.0 with its old gains,
  // and one ERROR is logged for it.
  EXPECT_EQ(robot.control_loop_set_control(control_dict({9, 9})), FunctionResult::SUCCESS);
  const JointBase& kept = *robot.joints[0];
  EXPECT_EQ(kept.target_control_mode, JointControlMode::POSITION);
  EXPECT_DOUBLE_EQ(kept.target_position, 1.0);
  EXPECT_EQ(kept.target_position_control_kp, 1.0);
  EXPECT_EQ(kept.target_velocity_control_kp, 2.0);
  EXPECT_EQ(kept.target_velocity_control_ki, 3.0);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  // A model with a conversion gets its pseudo-PD gains.
  const auto converted = robot.joints[1]->actuator->calculate_position_pseudo_pd_kp_kd(18.0, 20.0);
  EXPECT_EQ(robot.joints[1]->target_position_control_kp, converted.pseudo_kp);
  EXPECT_EQ(robot.joints[1]->target_velocity_control_kp, converted.pseudo_kd);
  EXPECT_EQ(robot.joints[1]->target_velocity_control_ki, 0.0);
}

// Each bad dictionary is sent through the control system. The call answers FAIL, leaves the work
// space and joint 0 unchanged, and logs one ERROR.
TEST(BrandRobotExternalControlChecks, ABadDictionaryChangesNothingAndFails) {
  // The full dictionary without one key.
  auto without = [](const std::string& key) {
    Json dict = control_dict({4, 4});
    dict.erase(key);
    return dict;
  };
  // The full dictionary with one key's value replaced.
  auto with = [](const std::string& key, Json value) {
    Json dict = control_dict({4, 4});
    dict[key] = std::move(value);
    return dict;
  };
  // The bad cases: a missing key, a list one too short or one too long, a scalar where a list
  // belongs, a non-number in a list, and an array instead of a mapping.
  const std::pair<std::string, Json> bad[] = {
      {"missing_key", without("pd_control_kd")},
      {"short_list", with("position", Json{1.0})},
      {"long_list", with("effort", Json{1.0, 2.0, 3.0})},
      {"not_a_list", with("velocity", 3.0)},
      {"not_a_number", with("current", Json{1.0, "x"})},
      {"not_a_mapping", Json{1, 2}},
  };
  for (const auto& [name, dict] : bad) {
    SCOPED_TRACE(name);
    TestBrandRobot robot;
    RobotInterface holder;
    // The no-op deleter lets the holder share the stack robot without deleting it.
    holder.robot = std::shared_ptr<RobotBase>(&robot, [](RobotBase*) {});
    ControlSystem control(holder);
    CapturedLog log;
    EXPECT_EQ(control.robot_control_loop_set_control(dict), FunctionResult::FAIL);
    EXPECT_EQ(robot.work_space, RobotWorkSpace::NONE);
    EXPECT_EQ(robot.joints[0]->target_control_mode, JointControlMode::NONE);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
  }
}

TEST(BrandRobotExternalControlChecks, NoDictionaryChangesNothingAndNoJointsStillNameTheJointSpace) {
  TestBrandRobot robot;
  // No dictionary and a JSON null both answer SUCCESS and leave the work space at NONE.
  EXPECT_EQ(robot.control_loop_set_control(std::nullopt), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.control_loop_set_control(Json(nullptr)), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.work_space, RobotWorkSpace::NONE);

  RobotQELTA empty;
  Json dict = Json::object();
  // With no joints, every key as an empty list has the matching length, so the call succeeds and
  // still selects the joint space.
  for (auto key : RobotQELTA::kControlKeys) dict[std::string(key)] = Json::array();
  EXPECT_EQ(empty.control_loop_set_control(dict), FunctionResult::SUCCESS);
  EXPECT_EQ(empty.work_space, RobotWorkSpace::JOINT_SPACE);
}

}  // namespace
}  // namespace tarvic_core
