/*
 * Checks that corvel_init writes the five identity values into the app section of a
 * CorvelInterface, and that corvel_init_multiprocess also writes the version and chip serial
 * values. Every other field must keep the value a freshly constructed CorvelInterface has. Calling
 * either form again must leave the section equal to its to_dict snapshot. The call without
 * arguments writes into CorvelInterface::instance().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvic_core/main/zq_main_identity.hpp"

namespace tarvic_core {
namespace {

// One field with the value get_int must return for it; the value is held as long long so it
// compares directly with get_int.
struct Expected {
  CorvelAPP::Field field;
  long long value;
};

// The fields that each form writes, with their decimal values as clients read them.
const std::vector<Expected> kShortForm = {
    {CorvelAPP::robot_type, 1295253504},
    {CorvelAPP::robot_mechanism_type, 1376911},
    {CorvelAPP::robot_serial_number_1, 67240194},
    {CorvelAPP::robot_serial_number_2, 1711407361},
    {CorvelAPP::robot_sensor_can_asu_calibrate_flag, 1},
};
const std::vector<Expected> kVersionAndChip = {
    {CorvelAPP::hardware_version, 10},
    {CorvelAPP::software_version, 35062274},
    {CorvelAPP::release_version, 2},
    {CorvelAPP::chip_serial_number_1, 535947264},
    {CorvelAPP::chip_serial_number_2, 535947268},
    {CorvelAPP::chip_serial_number_3, 535947272},
};

// Everything else of the section must stay as the blackboard created it.
void expect_untouched_except(const CorvelInterface& corvel, const std::vector<Expected>& written) {
  // A default-constructed CorvelInterface is the baseline, so the check holds whatever defaults
  // the blackboard gives a field.
  const CorvelInterface fresh;
  // Walks every index below kFieldCount cast to Field, which reaches each field only if the
  // enumerators run from 0 without gaps.
  for (std::size_t i = 0; i < CorvelAPP::kFieldCount; ++i) {
    const auto field = static_cast<CorvelAPP::Field>(i);
    bool is_written = false;
    // Linear search over at most eleven entries; a field listed twice is simply skipped once.
    for (const auto& entry : written) is_written = is_written || entry.field == field;
    if (is_written) continue;
    EXPECT_EQ(corvel.corvel_app.get(field), fresh.corvel_app.get(field)) << CorvelAPP::field_name(field);
  }
}

TEST(MainIdentity, ShortFormWritesTheFiveIdentityValuesAndNothingElse) {
  CorvelInterface corvel;
  corvel_init(corvel);
  for (const auto& entry : kShortForm) {
    EXPECT_EQ(corvel.corvel_app.get_int(entry.field), entry.value) << CorvelAPP::field_name(entry.field);
  }
  // Versions stay 0 and no update flag is raised, so the robot keeps its own identity.
  expect_untouched_except(corvel, kShortForm);
  EXPECT_EQ(corvel.corvel_app.get_flag(CorvelAPP::flag_robot_mechanism_type_update), FlagState::CLEAR);
  EXPECT_EQ(corvel.corvel_app.get_flag(CorvelAPP::flag_robot_serial_number_update), FlagState::CLEAR);
  EXPECT_EQ(corvel.corvel_app.get_int(CorvelAPP::software_version), 0);
}

TEST(MainIdentity, MultiprocessFormAddsVersionsAndChipSerialNumbers) {
  CorvelInterface corvel;
  corvel_init_multiprocess(corvel);
  // Six version and chip entries followed by the five identity ones give eleven fields, and all of
  // them are also excluded from the untouched check.
  std::vector<Expected> all = kVersionAndChip;
  all.insert(all.end(), kShortForm.begin(), kShortForm.end());
  for (const auto& entry : all) {
    EXPECT_EQ(corvel.corvel_app.get_int(entry.field), entry.value) << CorvelAPP::field_name(entry.field);
  }
  expect_untouched_except(corvel, all);
}

TEST(MainIdentity, SecondCallChangesNothing) {
  CorvelInterface corvel;
  corvel_init_multiprocess(corvel);
  // Snapshot after the first call; a following short-form call must not reset the versions it does
  // not write.
  const Json once = corvel.corvel_app.to_dict();
  corvel_init_multiprocess(corvel);
  corvel_init(corvel);
  EXPECT_EQ(corvel.corvel_app.to_dict(), once);
}

TEST(MainIdentity, DefaultsToTheProcessBlackboard) {
  // Writes the process-wide instance, which other tests in the same process may also touch, so
  // only a written field is checked.
  corvel_init();
  EXPECT_EQ(CorvelInterface::instance().corvel_app.get_int(CorvelAPP::robot_type), 1295253504);
}

}  // namespace
}  // namespace tarvic_core
