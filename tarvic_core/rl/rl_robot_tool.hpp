#pragma once
// Pose toolkit of learned-controller programs: stateless functions that build, take apart
// and convert transforms, rotation matrices, roll-pitch-yaw angles, axis-angle pairs and
// quaternions, in double precision.
//
// Conventions:
// - radian_* functions take and return angles in radians; each degree_* twin converts its
//   arguments by π/180 and angle results by 180/π around the radian form. Exceptions, kept
//   because programs rely on them: degree_xyz_to_transmatrix scales the position by π/180 and
//   degree_transmatrix_to_xyz by 180/π (the two undo each other); degree_transmatrix_to_homogeneous
//   scales its argument T, and degree_homogeneous_to_transmatrix its argument h, by π/180.
// - Roll-pitch-yaw [roll, pitch, yaw] composes as R = Rz(yaw)·Ry(pitch)·Rx(roll).
// - Quaternions are [x, y, z, w], scalar last.
// - A transform is a 4x4 matrix; radian_rpy_to_transmatrix and its degree twin return the
//   bare 3x3 rotation despite the name. Decompositions read only the blocks they need, so a
//   3x3 rotation serves where only the rotation is read.
// - A vector argument is any sequence of reals (an Eigen vector, a std::vector, a braced
//   list); elements past the ones a function reads are ignored. One that is too short, or a
//   matrix that is too small, gives FAIL and no value, never an exception.
// - Batched forms take one quaternion or vector per row of a TensorD.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "tarvic_core/algorithm/zq_algorithm_math_base.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/rl/rl_tensor.hpp"

namespace tarvic_core::rl::rl_robot_tool {

// A function's value, or FAIL with the reason and no value.
template <class T>
struct ToolResult {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<T> value;
  std::string error;  // why result is FAIL

  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

// A read-only sequence of reals, from whatever the caller holds.
class VectorArg {
 public:
  VectorArg(std::initializer_list<double> values) : values_(values) {}
  VectorArg(const std::vector<double>& values) : values_(values) {}
  VectorArg(std::span<const double> values) : values_(values.begin(), values.end()) {}
  // Any Eigen vector, row or column. A matrix of several rows and columns is no vector: it
  // is refused as one of no elements.
  template <class Derived>
  VectorArg(const Eigen::DenseBase<Derived>& values) {
    if (values.rows() != 1 && values.cols() != 1) return;
    values_.reserve(static_cast<std::size_t>(values.size()));
    for (Eigen::Index r = 0; r < values.rows(); ++r)
      for (Eigen::Index c = 0; c < values.cols(); ++c) values_.push_back(static_cast<double>(values(r, c)));
  }
  std::size_t size() const { return values_.size(); }
  double operator[](std::size_t i) const { return values_[i]; }

 private:
  std::vector<double> values_;
};

using Matrix3 = Eigen::Matrix3d;
using Matrix4 = Eigen::Matrix4d;
using tarvic_core::AxisAngle;  // {axis, theta}
using tarvic_core::Quat;       // [x, y, z, w]
using tarvic_core::Vector12d;  // rotation row by row, then x, y, z
using MatrixArg = Eigen::Ref<const Eigen::MatrixXd>;

// ---- construction -------------------------------------------------------------------------

// Denavit-Hartenberg link transform Rot_z(theta)·Trans_z(d)·Trans_x(a)·Rot_x(alpha).
Matrix4 radian_transmatrix(double alpha, double a, double d, double theta);
Matrix4 degree_transmatrix(double alpha, double a, double d, double theta);  // alpha, theta in degrees
ToolResult<Matrix3> radian_rpy_to_transmatrix(const VectorArg& rpy);  // 3x3
ToolResult<Matrix3> degree_rpy_to_transmatrix(const VectorArg& rpy);  // 3x3
ToolResult<Matrix4> radian_xyz_to_transmatrix(const VectorArg& xyz);
ToolResult<Matrix4> degree_xyz_to_transmatrix(const VectorArg& xyz);  // translation xyz·π/180
// Rodrigues' formula; the axis is used as given (unit length expected).
ToolResult<Matrix4> radian_axisangle_to_transmatrix(const VectorArg& axis, double theta);
ToolResult<Matrix4> degree_axisangle_to_transmatrix(const VectorArg& axis, double theta);

// ---- decomposition and homogeneous forms ----------------------------------------------

ToolResult<Eigen::Vector3d> radian_transmatrix_to_xyz(const MatrixArg& T);  // needs >= 3x4
ToolResult<Eigen::Vector3d> degree_transmatrix_to_xyz(const MatrixArg& T);  // position·180/π
ToolResult<Eigen::Vector3d> radian_transmatrix_to_rpy(const MatrixArg& T);  // needs >= 3x3
ToolResult<Eigen::Vector3d> degree_transmatrix_to_rpy(const MatrixArg& T);
// Angle in [0, π] and the axis of the rotation block; axis (0, 0, 1) for the angle 0. The
// arccosine's argument is clamped to [−1, 1], and near a half-turn the axis comes from the
// symmetric part of R with unit length, so every rotation gives finite values.
ToolResult<AxisAngle> radian_transmatrix_to_axisangle(const MatrixArg& T);
ToolResult<AxisAngle> degree_transmatrix_to_axisangle(const MatrixArg& T);  // theta in degrees
ToolResult<Vector12d> radian_transmatrix_to_homogeneous(const MatrixArg& T);  // needs >= 3x4
ToolResult<Vector12d> degree_transmatrix_to_homogeneous(const MatrixArg& T);  // of T·π/180
ToolResult<Matrix4> radian_homogeneous_to_transmatrix(const VectorArg& h);     // 12 elements
ToolResult<Matrix4> degree_homogeneous_to_transmatrix(const VectorArg& h);     // of h·π/180

/// Converts a roll-pitch vector to a horizontal sextant angle.
/// rp: A roll-pitch vector. Returns: The horizontal sextant angle in radians.
ToolResult<double> radian_rp_to_horizontal_sextant_angle(const VectorArg& rp);
/// Converts a roll-pitch vector to a horizontal sextant angle.
/// rp: A roll-pitch vector. Returns: The horizontal sextant angle in degrees.
ToolResult<double> degree_rp_to_horizontal_sextant_angle(const VectorArg& rp);

// ---- quaternions --------------------------------------------------------------------------

ToolResult<Quat> radian_rpy_to_quaternion(const VectorArg& rpy);
ToolResult<Quat> degree_rpy_to_quaternion(const VectorArg& rpy);
// Trace form, w >= 0. Where 1 + trace(R) is 1e-6 or less (a half-turn, to within rounding)
// the trace form has no value or only rounding noise; the largest diagonal term's form
// gives it there, still with w >= 0.
ToolResult<Quat> transmatrix_to_quaternion(const MatrixArg& T);
ToolResult<Matrix4> quaternion_to_transmatrix(const VectorArg& q);  // q not normalised
// v expressed in the frame that q rotates to, as one 1x3 row.
ToolResult<Eigen::RowVector3d> quat_rotate_inverse(const VectorArg& q, const VectorArg& v);
// Row k: quat_rotate_inverse of row k of q (N x 4) and of v (N x 3).
ToolResult<TensorD> torch_quat_rotate_inverse(const TensorD& q, const TensorD& v);
// x over its Euclidean norm along the last axis, the norm clamped from below at eps.
TensorD normalize(const TensorD& x, double eps = 1e-9);
TensorD quat_unit(const TensorD& a);
// Unit quaternions of rotations by angle[k] (radians, a vector of N) about axis row k
// (N x 3, normalised first): N x 4.
ToolResult<TensorD> quat_from_angle_axis(const TensorD& angle, const TensorD& axis);

// The demonstration of the toolkit as a program: the downward unit vector under the identity
// orientation, batched and single, each as a "result = " line on `out`.
void run_demonstration(std::ostream& out);

}  // namespace tarvic_core::rl::rl_robot_tool
