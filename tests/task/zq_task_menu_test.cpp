/*
 * Checks the two task menus. Each key reports its work-mode number and its name, and task_key_text
 * writes a key as its decimal value, its zero-padded hex value and its name. The base menu has 22
 * entries in rising order, none above 100, and the QELTA menu starts at 101. Numbers that fall
 * between entries map to no key.
 */
#include <gtest/gtest.h>

#include "task_test_support.hpp"

namespace tarvic_core {
namespace {

TEST(TaskMenu, KeysCarryTheirWorkModeNumberAndName) {
  struct Case {
    TaskKey key;
    int value;
    std::string_view name;
  };
  // These numbers are the values that the other task tests trace through the table: for example,
  // TASK_SERVO_OFF is 36.
  const Case cases[] = {
      {TaskMenuRobotBase::TASK_IDLE, 0, "TASK_IDLE"},
      {TaskMenuRobotBase::TASK_JOINT_MIX_CONTROL, 14, "TASK_JOINT_MIX_CONTROL"},
      {TaskMenuRobotBase::TASK_END_EFFECTOR_KINETIC_CONTROL, 21, "TASK_END_EFFECTOR_KINETIC_CONTROL"},
      {TaskMenuRobotBase::TASK_SERVO_OFF, 36, "TASK_SERVO_OFF"},
      {TaskMenuRobotBase::TASK_SERVO_ZERO, 42, "TASK_SERVO_ZERO"},
      {TaskMenuRobotQELTA::TASK_TEST_ROBOT_QELTA, 101, "TASK_TEST_ROBOT_QELTA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.value(), c.value) << c.name;
    EXPECT_EQ(c.key.name(), c.name);
  }
  // 36 is 0x24, so the hex field is padded with zeros to eight digits.
  EXPECT_EQ(task_key_text(TaskMenuRobotBase::TASK_SERVO_OFF), "36 (0x00000024), name: TASK_SERVO_OFF");
  // TaskType::NORMAL and TASK_TEST_ROBOT_BASE share one number, so both can be compared through
  // enum_value.
  EXPECT_EQ(enum_value(TaskType::NORMAL), enum_value(TaskMenuRobotBase::TASK_TEST_ROBOT_BASE));
}

TEST(TaskMenu, MenusKeepToTheirRangesAndLeaveGaps) {
  EXPECT_EQ(enum_entries<TaskMenuRobotBase>().size(), 22u);
  EXPECT_EQ(enum_entries<TaskMenuRobotQELTA>().size(), 1u);
  // The check starts from -1, so TASK_IDLE at 0 passes the strictly-greater test.
  int previous = -1;
  for (const auto& entry : enum_entries<TaskMenuRobotBase>()) {
    EXPECT_GT(enum_value(entry.value), previous) << "declared in value order";
    EXPECT_LE(enum_value(entry.value), 100);
    previous = enum_value(entry.value);
  }
  for (const auto& entry : enum_entries<TaskMenuRobotQELTA>()) EXPECT_GE(enum_value(entry.value), 101);
  // None of these values has an entry in either menu: 100 is the top of the base range but is not
  // used, and 102 comes after the only QELTA entry at 101.
  for (int unused : {2, 15, 43, 100, 102}) {
    EXPECT_FALSE(enum_from_value<TaskMenuRobotBase>(unused)) << unused;
    EXPECT_FALSE(enum_from_value<TaskMenuRobotQELTA>(unused)) << unused;
  }
}

}  // namespace
}  // namespace tarvic_core
