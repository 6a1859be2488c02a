#pragma once
// EndEffectorBase: the measured state of one end effector over the joints it was given,
// with kinematics and dynamics as hooks for derived end effectors (here they do nothing).
// update runs the two forward hooks; the robot calls it once per period after every joint
// has read its measurements.
#include <array>
#include <memory>

#include "tarvic_core/joint/zq_joint_group.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class EndEffectorBase {
 public:
  explicit EndEffectorBase(std::shared_ptr<JointList> joints = nullptr) : joints(std::move(joints)) {}
  virtual ~EndEffectorBase() = default;

  // Fetch from the layer below; nothing to fetch here.
  virtual FunctionResult upload();
  // forward_kinematics, then forward_dynamics; their results do not stop it.
  virtual FunctionResult update();
  virtual FunctionResult forward_kinematics();
  virtual FunctionResult inverse_kinematics();
  virtual FunctionResult forward_dynamics();
  virtual FunctionResult inverse_dynamics();

  std::shared_ptr<JointList> joints;  // the robot's joints; never changed here
  std::array<double, 6> measured_posture{};
  std::array<double, 3> measured_position{};
  std::array<double, 3> measured_orientation{};
  std::array<double, 6> measured_velocity{};
  std::array<double, 6> measured_acceleration{};
  std::array<double, 6> measured_kinetic{};
  // What a task wants of the end effector; the robot reads them in its output step.
  std::array<double, 6> target_position{};
  std::array<double, 6> target_velocity{};
  std::array<double, 6> target_kinetic{};
};

}  // namespace tarvic_core
