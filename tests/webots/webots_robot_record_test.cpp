// Motion recording to CSV: the recorder's start, length and re-arm cases, and the files'
// exact text, in a temporary working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "support/temp_working_directory.hpp"
#include "webots/webots_robot_fixture.hpp"

namespace tarvic_core {
namespace {

using testing_support::printed_lines;
using testing_support::read_file;
using testing_support::split_lines;
using testing_support::TempWorkingDirectory;
using testing_support::WebotsRobotFixture;

// These are the fourteen files that a save writes. The unwritable-file case shows that
// record_dof_vel.csv is written before record_dof_tor.csv, and that record_base_x_vel.csv is
// written after it. No file for the base x or y position appears.
const std::vector<std::string> kFiles{
    "record_dof_pos.csv",       "record_dof_vel.csv",       "record_dof_tor.csv",     "record_base_x_vel.csv",
    "record_base_y_vel.csv",    "record_base_z_vel.csv",    "record_base_roll_vel.csv", "record_base_pitch_vel.csv",
    "record_base_yaw_vel.csv",  "record_base_z.csv",        "record_base_quat_x.csv", "record_base_quat_y.csv",
    "record_base_quat_z.csv",   "record_base_quat_w.csv"};

// This is a one-joint robot whose working directory is dir, so the CSV files it saves can be read
// back from dir.path() by their bare names.
class WebotsRecorder : public WebotsRobotFixture {
 protected:
  void SetUp() override {
    build({.joints = 1});
    // One state update fills the measured values that the recorder reads. An ASSERT inside the
    // lambda only returns from the lambda, so a failure here records a fatal failure but does not
    // stop SetUp.
    printed_lines([&] { ASSERT_EQ(robot->control_loop_update_robot_state(), FunctionResult::SUCCESS); });
    // Recording fails while target_to_sim has no value, as MissingSourceFailsAfterTheEarlierRows
    // shows, so every case starts with 0.5 for the single joint.
    robot->joint_pd_control_target_to_sim = Eigen::VectorXd::Constant(1, 0.5);
  }
  // One recording call; the lines it printed.
  std::vector<std::string> record(FunctionResult expected = FunctionResult::SUCCESS) {
    // The lambda's EXPECT checks the return code. The returned lines are whatever the call
    // printed, which is nothing for an ordinary row.
    return printed_lines([&] { EXPECT_EQ(robot->control_loop_record(), expected); });
  }
  // Armed calls until the save message; returns how many calls it took (0: none within `limit`).
  int calls_until_saved(int limit) {
    // Calls are counted from 1, so a result of 0 can only mean that no save happened within limit.
    // Any printed line counts as the save, an error line included.
    for (int call = 1; call <= limit; ++call) {
      if (!record().empty()) return call;
    }
    return 0;
  }
  std::vector<std::string> first_column(const std::string& file) const {
    std::vector<std::string> column;
    // The text before the first comma is the tick column. A line without a comma is kept whole,
    // because find gives npos and substr then takes everything.
    for (const auto& line : split_lines(read_file(dir.path() / file))) column.push_back(line.substr(0, line.find(',')));
    return column;
  }
  TempWorkingDirectory dir;
};

TEST_F(WebotsRecorder, IdleUnlessTheFlagIsOne) {
  // Only the value 1 arms the recorder. Any other value, such as 2 here, leaves it idle with
  // record_tick still at 0.
  robot->flag_record = static_cast<FlagState>(2);
  record();
  EXPECT_EQ(robot->record_tick, 0);
  robot->flag_record = static_cast<FlagState>(1);  // a plain 1 arms
  record();
  EXPECT_EQ(robot->record_tick, 1);
  EXPECT_EQ(robot->record_joint_position_buffer.size(), 1u);
  // Plotting does not advance the tick.
  robot->record_plot();
  EXPECT_EQ(robot->record_tick, 1);
}

TEST_F(WebotsRecorder, DefaultWindowSavesFiveThousandRowsOnTheLastCall) {
  robot->flag_record = FlagState::SET;
  // With the default start and length, the 5000th armed call prints the save message and sets the
  // flag back to CLEAR. Every file then holds ticks 1 through 5000.
  EXPECT_EQ(calls_until_saved(6000), 5000);
  EXPECT_EQ(robot->flag_record, FlagState::CLEAR);
  std::vector<std::string> sorted = kFiles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(dir.file_names(), sorted);
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file);
    auto column = first_column(file);
    ASSERT_EQ(column.size(), 5000u);
    EXPECT_EQ(column.front(), "1.000000000000000000e+00");
    EXPECT_EQ(column.back(), "5.000000000000000000e+03");
  }
  // Disarmed: further calls change nothing.
  record();
  // Once the recorder is disarmed, the tick stays where the save left it.
  EXPECT_EQ(robot->record_tick, 5000);
}

TEST_F(WebotsRecorder, StartOffsetAndLengthDecideWhenAndHowMuch) {
  struct Case {
    int start, length;
    int save_call;  // max(s + 1, length - s)
    std::size_t rows;  // max(1, length - 2s)
  };
  // Tracing the formulas: {2, 10} saves on call max(3, 8) = 8 with max(1, 10 - 4) = 6 rows. {5,
  // 10} saves on call max(6, 5) = 6 with max(1, 0) = 1 row. {3, 0} saves on call 4 with one row. A
  // zero length still writes a single row.
  const std::vector<Case> cases{{0, 5, 5, 5}, {2, 10, 8, 6}, {100, 300, 200, 100}, {5, 10, 6, 1},
                                {0, 1, 1, 1}, {0, 0, 1, 1},  {3, 0, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
    // Calling SetUp again rebuilds the world and the robot, so record_tick restarts at 0. dir is
    // the same member throughout, so each case overwrites the files of the case before it.
    SetUp();
    robot->record_start = c.start;
    robot->record_length = c.length;
    robot->flag_record = FlagState::SET;
    EXPECT_EQ(calls_until_saved(1000), c.save_call);
    auto column = first_column("record_base_z.csv");
    ASSERT_EQ(column.size(), c.rows);
    // Whatever the start offset, the first tick written is 1.
    EXPECT_EQ(column.front(), "1.000000000000000000e+00");
  }
}

// After a save with length 3, arming again does not start a fresh window. The next call appends
// tick 4 to the rows already kept and saves at once.
TEST_F(WebotsRecorder, ArmingAgainAppendsOneRowAndSavesAtOnce) {
  robot->record_length = 3;
  robot->flag_record = FlagState::SET;
  ASSERT_EQ(calls_until_saved(10), 3);
  robot->flag_record = FlagState::SET;
  EXPECT_EQ(record(), std::vector<std::string>{"Info: record saved."});
  EXPECT_EQ(robot->record_tick, 4);
  auto column = first_column("record_dof_vel.csv");
  ASSERT_EQ(column.size(), 4u);
  EXPECT_EQ(column.back(), "4.000000000000000000e+00");
}

// Joint values are rounded to three decimals, while base values are written unrounded: 0.3 appears
// as 2.999999999999999889e-01. Numbers are written in exponent form with 18 digits after the
// point. Infinities print as inf and -inf, and a NaN prints as nan even when its sign bit is set.
TEST_F(WebotsRecorder, FilesHoldTheExactText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  robot->joint_measured_position_value = Eigen::VectorXd::Constant(1, 0.0125);
  robot->joint_pd_control_target_to_sim = Eigen::VectorXd::Constant(1, 0.0135);
  robot->joint_measured_velocity_value = Eigen::VectorXd::Constant(1, -0.0004);
  robot->joint_measured_torque_value = Eigen::VectorXd::Constant(1, 0.25);
  robot->base_measured_xyz_vel_to_self = Eigen::Vector3d(nan, inf, -inf);
  robot->base_measured_rpy_vel_to_self = Eigen::Vector3d(-nan, 0.3, -1.5);
  robot->base_measured_xyz_to_world = Eigen::Vector3d(7, 8, 0.3);
  robot->base_measured_quat_to_world = Eigen::Vector4d(0, 0, -0.0, 1);
  robot->record_length = 2;
  robot->flag_record = FlagState::SET;
  EXPECT_TRUE(record().empty());
  // The output is set only after the first row, so only the second torque row gets the extra
  // column. The rows of one file need not have equal length.
  robot->joint_pd_control_output = Eigen::VectorXd::Constant(1, 0.123);  // rows of unequal length
  EXPECT_EQ(record(), std::vector<std::string>{"Info: record saved."});

  const std::string one = "1.000000000000000000e+00";
  const std::string two = "2.000000000000000000e+00";
  auto both = [&](const std::string& rest) { return one + "," + rest + "\n" + two + "," + rest + "\n"; };
  // Each dof_pos row holds the measured position and then the target sent to the simulator. These
  // are 0.0125 and 0.0135 after rounding to 0.012 and 0.014.
  EXPECT_EQ(read_file(dir.path() / "record_dof_pos.csv"), both("1.200000000000000025e-02,1.400000000000000029e-02"));
  EXPECT_EQ(read_file(dir.path() / "record_dof_vel.csv"), both("-0.000000000000000000e+00"));
  // The torque 0.25 is exact. The output 0.123 is unchanged by rounding and is printed as its
  // nearest double.
  EXPECT_EQ(read_file(dir.path() / "record_dof_tor.csv"),
            one + ",2.500000000000000000e-01\n" + two + ",2.500000000000000000e-01,1.229999999999999982e-01\n");
  EXPECT_EQ(read_file(dir.path() / "record_base_x_vel.csv"), both("nan"));
  EXPECT_EQ(read_file(dir.path() / "record_base_y_vel.csv"), both("inf"));
  EXPECT_EQ(read_file(dir.path() / "record_base_z_vel.csv"), both("-inf"));
  EXPECT_EQ(read_file(dir.path() / "record_base_roll_vel.csv"), both("nan"));
  EXPECT_EQ(read_file(dir.path() / "record_base_pitch_vel.csv"), both("2.999999999999999889e-01"));
  EXPECT_EQ(read_file(dir.path() / "record_base_yaw_vel.csv"), both("-1.500000000000000000e+00"));
  EXPECT_EQ(read_file(dir.path() / "record_base_z.csv"), both("2.999999999999999889e-01"));
  // A quaternion component of -0.0 keeps its sign in the text.
  EXPECT_EQ(read_file(dir.path() / "record_base_quat_z.csv"), both("-0.000000000000000000e+00"));
  EXPECT_EQ(read_file(dir.path() / "record_base_quat_w.csv"), both("1.000000000000000000e+00"));
  // The base x and y position buffers are never filled.
  EXPECT_TRUE(robot->record_base_x_buffer.empty() && robot->record_base_y_buffer.empty());
}

TEST_F(WebotsRecorder, JointRoundingMultipliesRoundsHalfToEvenAndDivides) {
  struct Case {
    double value, stored;
  };
  const std::vector<Case> cases{{0.0125, 0.012}, {0.0135, 0.014}, {-0.0004, -0.0}, {1.2345, 1.234}, {0.0025, 0.002}, {-0.0035, -0.004}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    robot->joint_measured_velocity_value = Eigen::VectorXd::Constant(1, c.value);
    robot->flag_record = FlagState::SET;
    record();
    // Index 0 of a row is the tick and index 1 is the joint. Each case appends one more row, since
    // the recorder stays armed within its window.
    const double stored = robot->record_joint_velocity_buffer.back()[1];
    EXPECT_EQ(stored, c.stored);
    // Equality alone cannot tell -0.0 from 0.0, so the sign bit is checked separately.
    EXPECT_EQ(std::signbit(stored), std::signbit(c.stored));
  }
}

TEST_F(WebotsRecorder, MissingSourceFailsAfterTheEarlierRows) {
  // Without the target, the call prints one error and returns FAIL. The tick has already moved to
  // 1, but the joint-position row, which includes the target, was not pushed.
  robot->joint_pd_control_target_to_sim.reset();
  robot->flag_record = FlagState::SET;
  auto lines = record(FunctionResult::FAIL);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Error: control_loop_record_stack: joint_pd_control_target_to_sim has no value"}));
  EXPECT_EQ(robot->record_tick, 1);
  EXPECT_TRUE(robot->record_joint_position_buffer.empty());

  robot->joint_pd_control_target_to_sim = Eigen::VectorXd::Constant(1, 0.5);
  // Buffers are stacked field by field. Those filled before the missing roll velocity, such as the
  // z velocity, keep their new row, and the roll buffer gets none.
  robot->base_measured_rpy_vel_to_self.reset();
  record(FunctionResult::FAIL);
  EXPECT_EQ(robot->record_base_z_vel_buffer.size(), 1u);  // rows before the missing field stay
  EXPECT_TRUE(robot->record_base_roll_vel_buffer.empty());
}

TEST_F(WebotsRecorder, UnwritableFileKeepsTheRecorderArmedAndRetries) {
  // A directory with the file's name makes that one write fail. Files earlier in the save exist
  // afterwards, later ones do not, and the recorder stays armed.
  std::filesystem::create_directory(dir.path() / "record_dof_tor.csv");
  robot->record_length = 2;
  robot->flag_record = FlagState::SET;
  record();
  auto lines = record(FunctionResult::FAIL);
  ASSERT_EQ(lines.size(), 1u);
  // rfind at position 0 works as a starts-with check. The rest of the message comes from the
  // failed write and is not compared.
  EXPECT_EQ(lines[0].rfind("Error: control_loop_record_save: cannot write record_dof_tor.csv: ", 0), 0u) << lines[0];
  EXPECT_EQ(robot->flag_record, FlagState::SET);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "record_dof_vel.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "record_base_x_vel.csv"));

  std::filesystem::remove(dir.path() / "record_dof_tor.csv");
  // The recorder is still armed, so this call appends a third row and repeats the whole save,
  // which now succeeds.
  EXPECT_EQ(record(), std::vector<std::string>{"Info: record saved."});
  EXPECT_EQ(first_column("record_base_quat_w.csv").size(), 3u);
}

}  // namespace
}  // namespace tarvic_core
