// The joint's gain download: which gains each mode sends, pass_repeat, and gains that
// count as written only once the motor took them.
#include <gtest/gtest.h>

#include <string>

#include "joint_test_support.hpp"
#include "support/captured_log.hpp"

namespace tarvic_core {
namespace {

// Written gains as built: position kp 20, velocity kp 3 and ki 0.1, PD kp 40 and kd 0.5;
// the kinetic pair is wanted (5, 6) but never written.
JointOverMotor joint_with_gains() {
  // Each gain given here is set as both the written value and the wanted target. A download of an
  // unchanged set therefore finds nothing to send unless pass_repeat is false.
  JointOverMotor f({.position_control_kp = 20.0,
                    .velocity_control_kp = 3.0,
                    .velocity_control_ki = 0.1,
                    .pd_control_kp = 40.0,
                    .pd_control_kd = 0.5});
  // Only the wanted kinetic pair is set, so the written kinetic gains stay empty. A kinetic or
  // current download therefore sees a change and sends 5 and 6.
  f.joint->target_kinetic_control_kp = 5.0;
  f.joint->target_kinetic_control_ki = 6.0;
  return f;
}

// One row per mode: the mode handed to the download, the fallback output mode, the exact DEBUG
// line expected, and the gains the motor must receive.
struct ModeCase {
  std::optional<JointControlMode> assigned;
  JointControlMode output_mode;  // used when nothing is assigned
  std::string debug_line;
  ActuatorControlPidArgs sent;
};

class JointGainModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(JointGainModeTest, DownloadsTheGainSetOfTheMode) {
  const auto& c = GetParam();
  auto f = joint_with_gains();
  f.joint->output_control_mode = c.output_mode;
  CapturedLog log;
  // With pass_repeat false the set is sent even though the position gains equal what is written,
  // so every row gives exactly one motor download.
  EXPECT_EQ(f.joint->download_control_pid({.assign_control_mode = c.assigned, .pass_repeat = false}),
            FunctionResult::SUCCESS);
  ASSERT_EQ(log.entries().size(), 1U);
  EXPECT_EQ(log.entries()[0].severity, "DEBUG");
  EXPECT_EQ(log.entries()[0].message, c.debug_line);
  ASSERT_EQ(f.motor->control_pid_downloads.size(), 1U);
  EXPECT_EQ(f.motor->control_pid_downloads[0].gains, c.sent);
  // pass_repeat reaches the motor as given (false here, true in the test below). The assigned mode
  // is not passed on.
  EXPECT_FALSE(f.motor->control_pid_downloads[0].pass_repeat);
  EXPECT_FALSE(f.motor->control_pid_downloads[0].assign_control_mode);
}

// Each gain prints with one decimal place and the line ends with a space. NONE, POSITION,
// TRAPEZOIDAL, POSITION_PSEUDO_PD and OTHER all download this position set.
const std::string kPositionLine = "Joint download POSITION pid p_kp=20.0 v_kp=3.0 v_ki=0.1 ";
const ActuatorControlPidArgs kPosition{.position_control_kp = 20.0, .velocity_control_kp = 3.0,
                                       .velocity_control_ki = 0.1};
// CURRENT and KINETIC share this set and this line. The values 5 and 6 are the wanted pair,
// because the written pair is empty.
const std::string kKineticLine = "Joint download KINETIC pid c_kp=5.0 c_ki=6.0 ";
const ActuatorControlPidArgs kKinetic{.kinetic_control_kp = 5.0, .kinetic_control_ki = 6.0};

// In every row with an assigned mode, the set follows that mode rather than output_mode.
// output_mode is PD, or NONE in the PD row, so consulting it would give a different set.
INSTANTIATE_TEST_SUITE_P(
    Modes, JointGainModeTest,
    testing::Values(
        ModeCase{JointControlMode::NONE, JointControlMode::PD, kPositionLine, kPosition},
        ModeCase{JointControlMode::POSITION, JointControlMode::PD, kPositionLine, kPosition},
        ModeCase{JointControlMode::TRAPEZOIDAL, JointControlMode::PD, kPositionLine, kPosition},
        ModeCase{JointControlMode::POSITION_PSEUDO_PD, JointControlMode::PD, kPositionLine, kPosition},
        ModeCase{JointControlMode::OTHER, JointControlMode::PD, kPositionLine, kPosition},
        ModeCase{JointControlMode::CURRENT, JointControlMode::PD, kKineticLine, kKinetic},
        ModeCase{JointControlMode::KINETIC, JointControlMode::PD, kKineticLine, kKinetic},
        ModeCase{JointControlMode::VELOCITY, JointControlMode::PD, "Joint download VELOCITY pid v_kp=3.0 v_ki=0.1 ",
                 {.velocity_control_kp = 3.0, .velocity_control_ki = 0.1}},
        ModeCase{JointControlMode::PD, JointControlMode::NONE, "Joint download PD pid pd_kp=40.0 pd_kd=0.5 ",
                 {.pd_control_kp = 40.0, .pd_control_kd = 0.5}},
        // nothing assigned: the output control mode decides
        ModeCase{std::nullopt, JointControlMode::VELOCITY, "Joint download VELOCITY pid v_kp=3.0 v_ki=0.1 ",
                 {.velocity_control_kp = 3.0, .velocity_control_ki = 0.1}},
        ModeCase{std::nullopt, JointControlMode::NONE, kPositionLine, kPosition}));

// A gain with no value prints as None. Only the velocity kp was given, so p_kp and v_ki are empty.
TEST(JointGainTest, AbsentGainsShowAsNone) {
  JointOverMotor f({.velocity_control_kp = 2.0});
  CapturedLog log;
  // The argument is pass_repeat; false sends the set although nothing changed.
  f.joint->download_position_control_pid(false);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Joint download POSITION pid p_kp=None v_kp=2.0 v_ki=None "}));
}

// With the kinetic targets cleared, every wanted gain equals its written one. Under the default
// pass_repeat, each mode's download returns SUCCESS but neither calls the motor nor logs.
TEST(JointGainTest, UnchangedGainsAreNotSentAgain) {
  auto f = joint_with_gains();
  f.joint->target_kinetic_control_kp.reset();
  f.joint->target_kinetic_control_ki.reset();
  CapturedLog log;
  for (auto mode : {JointControlMode::NONE, JointControlMode::VELOCITY, JointControlMode::KINETIC,
                    JointControlMode::CURRENT, JointControlMode::PD}) {
    EXPECT_EQ(f.joint->download_control_pid({.assign_control_mode = mode}), FunctionResult::SUCCESS);
  }
  EXPECT_TRUE(f.motor->calls.empty());
  EXPECT_TRUE(log.entries().empty());
}

// The setter changes one wanted gain. The first download sends all three position gains and
// records them as written, so the second finds nothing new and sends nothing.
TEST(JointGainTest, OneChangedGainSendsTheWholeSetOnce) {
  auto f = joint_with_gains();
  f.joint->set_target_velocity_control_ki(0.2);
  EXPECT_EQ(f.joint->download_position_control_pid(), FunctionResult::SUCCESS);
  EXPECT_EQ(f.joint->download_position_control_pid(), FunctionResult::SUCCESS);
  ASSERT_EQ(f.motor->control_pid_downloads.size(), 1U);
  EXPECT_EQ(f.motor->control_pid_downloads[0].gains,
            (ActuatorControlPidArgs{.position_control_kp = 20.0, .velocity_control_kp = 3.0,
                                    .velocity_control_ki = 0.2}));
  // The default pass_repeat reaches the motor as true.
  EXPECT_TRUE(f.motor->control_pid_downloads[0].pass_repeat);
  EXPECT_EQ(f.joint->velocity_control_ki, 0.2);
}

struct RefusalCase {
  const char* name;
  // Takes pass_repeat and returns the motor's answer.
  FunctionResult (JointBase::*download)(bool);
  std::optional<double> JointBase::* target;
  // The written gain that mirrors target, and that stays empty or unchanged until the motor takes
  // the set.
  std::optional<double> JointBase::* written;
};

class JointGainRefusalTest : public testing::TestWithParam<RefusalCase> {};

// A gain set the motor did not take stays unwritten, the motor's answer is the result,
// and the next download tries again; once taken, the set is not sent again.
TEST_P(JointGainRefusalTest, RefusedGainsAreTriedAgain) {
  const auto& c = GetParam();
  auto f = joint_with_gains();
  JointBase& joint = *f.joint;
  // Assigned directly, without a setter, it still counts as a change, because the download
  // compares wanted with written.
  joint.*c.target = 9.0;
  const auto written_before = joint.*c.written;

  // FAIL and TIMEOUT are both returned unchanged as the download's result, and neither marks the
  // gain written.
  for (FunctionResult refusal : {FunctionResult::FAIL, FunctionResult::TIMEOUT}) {
    f.motor->download_control_pid_result = refusal;
    EXPECT_EQ((joint.*c.download)(true), refusal);
    EXPECT_EQ(joint.*c.written, written_before);
  }
  f.motor->download_control_pid_result = FunctionResult::SUCCESS;
  EXPECT_EQ((joint.*c.download)(true), FunctionResult::SUCCESS);
  EXPECT_EQ(joint.*c.written, 9.0);
  EXPECT_EQ((joint.*c.download)(true), FunctionResult::SUCCESS);
  // Two refused sends plus one taken make three; the last call found the set written and sent
  // nothing.
  EXPECT_EQ(f.motor->control_pid_downloads.size(), 3U);
}

// The Current row goes through the kinetic gains, the same pair the CURRENT mode downloads in the
// mode table.
INSTANTIATE_TEST_SUITE_P(
    Modes, JointGainRefusalTest,
    testing::Values(RefusalCase{"Position", &JointBase::download_position_control_pid,
                                &JointBase::target_position_control_kp, &JointBase::position_control_kp},
                    RefusalCase{"Velocity", &JointBase::download_velocity_control_pid,
                                &JointBase::target_velocity_control_ki, &JointBase::velocity_control_ki},
                    RefusalCase{"Kinetic", &JointBase::download_kinetic_control_pid,
                                &JointBase::target_kinetic_control_kp, &JointBase::kinetic_control_kp},
                    RefusalCase{"Current", &JointBase::download_current_control_pid,
                                &JointBase::target_kinetic_control_ki, &JointBase::kinetic_control_ki},
                    RefusalCase{"Pd", &JointBase::download_pd_control_pid, &JointBase::target_pd_control_kd,
                                &JointBase::pd_control_kd}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a motor the download returns FAIL, and kp keeps the written 40 though 41 is wanted.
TEST(JointGainTest, WithoutItsMotorTheGainsStayUnwritten) {
  auto f = joint_with_gains();
  f.joint->set_target_pd_control_kp(41.0);
  // Only the joint's pointer is cleared; the fixture still holds the motor.
  f.joint->actuator.reset();
  CapturedLog log;
  EXPECT_EQ(f.joint->download_pd_control_pid(), FunctionResult::FAIL);
  // The DEBUG line comes before the ERROR, so the gains are logged before the actuator is checked.
  ASSERT_EQ(log.entries().size(), 2U);
  EXPECT_EQ(log.entries()[0].severity, "DEBUG");
  EXPECT_EQ(log.entries()[1].severity, "ERROR");
  EXPECT_EQ(log.entries()[1].message, "Joint download_pd_control_pid actuator is None");
  EXPECT_EQ(f.joint->pd_control_kp, 40.0);
}

// A motor whose pseudo-PD gains differ from the pair it is given.
class ScalingMotor : public ActuatorMotor {
 public:
  // Doubles kp and triples kd, so results that come from the motor are told apart from the inputs.
  PositionPseudoPdGains calculate_position_pseudo_pd_kp_kd(double kp, double kd) override {
    return {.pseudo_kp = kp * 2.0, .pseudo_kd = kd * 3.0};
  }
};

// The joint takes the pair from its motor. The base motor returns (20, 0.5) as given; the scaling
// one gives 20*2 = 40 and 0.5*3 = 1.5.
TEST(JointGainTest, PseudoPdGainsComeFromTheMotor) {
  JointOverMotor plain;
  const auto same = plain.joint->calculate_position_pseudo_pd_kp_kd(20.0, 0.5);
  EXPECT_EQ(same.pseudo_kp, 20.0);
  EXPECT_EQ(same.pseudo_kd, 0.5);

  // ScalingMotor derives from ActuatorMotor, so the constructor accepts it.
  JointBase joint({.actuator = std::make_shared<ScalingMotor>()});
  const auto scaled = joint.calculate_position_pseudo_pd_kp_kd(20.0, 0.5);
  EXPECT_EQ(scaled.pseudo_kp, 40.0);
  EXPECT_EQ(scaled.pseudo_kd, 1.5);
}

}  // namespace
}  // namespace tarvic_core
