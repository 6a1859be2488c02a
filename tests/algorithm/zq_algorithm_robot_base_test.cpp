/*
 * Checks the robot-base task records. Static assertions fix which records add no data to the base,
 * which named members each record has, and that no record derives from another. A typed test then
 * runs over the twenty listed record types. It checks that a fresh record starts at STAGE_START
 * with empty output lists, and that a stage written through a base-class pointer is seen through
 * the record's own type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "tarvic_core/algorithm/zq_algorithm.hpp"

namespace tarvic_core {
namespace {

// Each concept holds only when the type has a member of that name, whatever its type, so one
// concept can drive both the static assertions and the if constexpr checks below.
template <class R>
concept HasKineticOutput = requires(R r) { r.output_joint_kinetic; };
template <class R>
concept HasPositionOutput = requires(R r) { r.output_joint_position; };
template <class R>
concept HasEndEffectorMode = requires(R r) { r.output_end_effector_control_mode; };

// The records that carry nothing but the stage.
static_assert(sizeof(AlgorithmRobotBaseServoZeroDataModel) == sizeof(AlgorithmRobotBaseDataModel));
static_assert(sizeof(AlgorithmRobotBaseServoRebootDataModel) == sizeof(AlgorithmRobotBaseDataModel));
static_assert(sizeof(AlgorithmRobotBaseSensorCalibrationDataModel) == sizeof(AlgorithmRobotBaseDataModel));
static_assert(sizeof(AlgorithmRobotBaseSensorSoftwareVersionDataModel) == sizeof(AlgorithmRobotBaseDataModel));
// Members that a task must not find in the wrong record.
static_assert(!HasKineticOutput<AlgorithmRobotBaseJointPositionControlDataModel>);
static_assert(!HasKineticOutput<AlgorithmRobotBaseJointVelocityControlDataModel>);
static_assert(!HasPositionOutput<AlgorithmRobotBaseJointVelocityControlDataModel>);
static_assert(HasKineticOutput<AlgorithmRobotBaseJointMixControlDataModel>);
static_assert(HasEndEffectorMode<AlgorithmRobotBaseEndEffectorKineticControlDataModel>);
static_assert(!HasEndEffectorMode<AlgorithmRobotBaseEndEffectorPositionControlDataModel>);
static_assert(!HasEndEffectorMode<AlgorithmRobotBaseEndEffectorMixControlDataModel>);
// No record derives from another record.
static_assert(!std::is_base_of_v<AlgorithmRobotBaseJointPositionControlDataModel,
                                 AlgorithmRobotBaseJointMixControlDataModel>);
// With no base relation between them, a pointer or reference to one record never converts
// implicitly to another.
static_assert(!std::is_base_of_v<AlgorithmRobotBaseEndEffectorPositionControlDataModel,
                                 AlgorithmRobotBaseEndEffectorMixControlDataModel>);

// The fixture is empty; TYPED_TEST_SUITE runs each typed test once for every type in RecordTypes.
template <class R>
class TaskRecord : public testing::Test {};

using RecordTypes = testing::Types<
    AlgorithmRobotBaseJointKineticControlDataModel, AlgorithmRobotBaseJointVelocityControlDataModel,
    AlgorithmRobotBaseJointPositionControlDataModel, AlgorithmRobotBaseJointMixControlDataModel,
    AlgorithmRobotBaseEndEffectorKineticControlDataModel, AlgorithmRobotBaseEndEffectorVelocityControlDataModel,
    AlgorithmRobotBaseEndEffectorPositionControlDataModel, AlgorithmRobotBaseEndEffectorMixControlDataModel,
    AlgorithmRobotBaseFindHomeDataModel, AlgorithmRobotBaseSetHomeDataModel, AlgorithmRobotBaseClearAlarmDataModel,
    AlgorithmRobotBaseClearFaultDataModel, AlgorithmRobotBaseSetConfigDataModel, AlgorithmRobotBaseServoZeroDataModel,
    AlgorithmRobotBaseServoOnDataModel, AlgorithmRobotBaseServoOffDataModel, AlgorithmRobotBaseServoRebootDataModel,
    AlgorithmRobotBasePauseMotionDataModel, AlgorithmRobotBaseSensorCalibrationDataModel,
    AlgorithmRobotBaseSensorSoftwareVersionDataModel>;
TYPED_TEST_SUITE(TaskRecord, RecordTypes);

// The task manager writes the stage through the base; the task reads it through its own type.
TYPED_TEST(TaskRecord, StartsAtStageStartAndSharesTheStageWithTheTaskManager) {
  // The record is created on the heap so that ownership can later move to a base pointer while the
  // reference stays bound to the same object.
  auto owned = std::make_unique<TypeParam>();
  TypeParam& record = *owned;
  EXPECT_EQ(record.stage, AlgorithmStage::STAGE_START);
  // if constexpr drops the check for records that lack the member, so the body compiles for every
  // listed type.
  if constexpr (HasKineticOutput<TypeParam>) EXPECT_TRUE(record.output_joint_kinetic.empty());
  if constexpr (HasPositionOutput<TypeParam>) EXPECT_TRUE(record.output_joint_position.empty());

  // The move converts the pointer to a base-class unique_ptr without copying the record, so writes
  // through held reach the object that record refers to.
  std::unique_ptr<AlgorithmRobotBaseDataModel> held = std::move(owned);
  held->stage = AlgorithmStage::STAGE_INIT;
  EXPECT_EQ(record.stage, AlgorithmStage::STAGE_INIT);
  held->stage = AlgorithmStage::STAGE_FINISH;
  // A dynamic_cast to a reference throws std::bad_cast on a wrong type, and it compiles only
  // because the base is polymorphic.
  EXPECT_EQ(dynamic_cast<TypeParam&>(*held).stage, AlgorithmStage::STAGE_FINISH);
}

}  // namespace
}  // namespace tarvic_core
