#pragma once
// Rotation, pose and spline helpers: stateless free functions over Eigen.
//
// Conventions shared by every function here:
// - Angles are radians, except in the functions whose names start with degree_.
// - An Euler triple is always [roll, pitch, yaw] (about x, y, z), whatever the name says.
//   Which composition a function uses is stated beside it: roll-pitch-yaw means
//   R = Rx(roll)·Ry(pitch)·Rz(yaw), yaw-pitch-roll means R = Rz(yaw)·Ry(pitch)·Rx(roll).
// - A quaternion is an Eigen::Vector4d [x, y, z, w], scalar last. Eigen::Quaterniond is
//   deliberately not used at the interface: its coefficient order is its own.
// - A transform is a 4x4 matrix [row][column]: rotation in rows/columns 0..2, translation in
//   rows 0..2 of column 3, bottom row 0, 0, 0, 1. Functions that read only the rotation take
//   any matrix of at least 3x3 (a bare rotation matrix included).
// - Batched forms take one vector or quaternion per row (N x 3, N x 4).
// - Non-finite values pass through; nothing is logged.
#include <optional>
#include <string>

#include <Eigen/Dense>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

using Quat = Eigen::Vector4d;                    // [x, y, z, w]
using Vector12d = Eigen::Matrix<double, 12, 1>;  // rotation row by row, then x, y, z
using MatrixRef = Eigen::Ref<const Eigen::MatrixXd>;

// ---- Euler angles and quaternions -------------------------------------------------------

Quat radian_rpy_to_quat(const Eigen::Vector3d& rpy);  // roll-pitch-yaw composition
Quat radian_ypr_to_quat(const Eigen::Vector3d& rpy);  // yaw-pitch-roll composition
// radian_ypr_to_quat, negated when that keeps the result on the hemisphere of previous_quat
// (dot product < 0), so a stream of orientations never jumps between q and -q.
Quat radian_ypr_to_quat_continuous(const Eigen::Vector3d& rpy, const std::optional<Quat>& previous_quat);
Quat degree_rpy_to_quat(const Eigen::Vector3d& rpy);
Quat degree_ypr_to_quat(const Eigen::Vector3d& rpy);

Eigen::Vector3d radian_quat_to_rpy(const Quat& quat);  // yaw-pitch-roll composition
Eigen::Vector3d radian_quat_to_ypr(const Quat& quat);  // roll-pitch-yaw composition
Eigen::Vector3d degree_quat_to_rpy(const Quat& q);

// Quaternion of the rotation block of T, with w >= 0. Any rotation, half-turns included.
// Throws std::invalid_argument for a matrix smaller than 3x3.
Quat radian_tmatrix_to_quat(const MatrixRef& T);
// 4x4 transform with zero translation; q is not normalised first.
Eigen::Matrix4d radian_quat_to_tmatrix(const Quat& q);

// ---- Transforms, poses and axis-angle ---------------------------------------------------

// Denavit-Hartenberg link transform, classic convention Rot_z(theta)·Trans_z(d)·Trans_x(a)·Rot_x(alpha).
Eigen::Matrix4d radian_tmatrix(double alpha, double a, double d, double theta);
// 3x3 rotation of the yaw-pitch-roll composition (3x3 despite the name).
Eigen::Matrix3d radian_rpy_to_tmatrix(const Eigen::Vector3d& rpy);
Eigen::Matrix4d radian_xyz_to_tmatrix(const Eigen::Vector3d& xyz);
Eigen::Vector3d radian_tmatrix_to_xyz(const MatrixRef& T);  // needs >= 3 rows, 4 columns
// [roll, pitch, yaw] of the yaw-pitch-roll composition; needs >= 3x3.
Eigen::Vector3d radian_tmatrix_to_rpy(const MatrixRef& T);

struct AxisAngle {
  Eigen::Vector3d axis;
  double theta = 0.0;  // radians, 0 to pi
};
// Axis and angle of the rotation block; axis (0, 0, 1) for theta 0. Rotations by pi included.
AxisAngle radian_tmatrix_to_axis(const MatrixRef& T);
// Rodrigues' formula; the axis is used unchanged (a unit vector is expected).
Eigen::Matrix4d radian_axis_to_tmatrix(const Eigen::Vector3d& axis, double theta);
Eigen::Matrix4d degree_axis_to_tmatrix(const Eigen::Vector3d& axis, double theta);

// The 12-value pose form: the nine rotation elements row by row, then x, y, z.
Vector12d radian_tmatrix_to_homogeneous(const MatrixRef& T);  // needs >= 3 rows, 4 columns
Vector12d degree_tmatrix_to_homogeneous(const MatrixRef& T);
Eigen::Matrix4d radian_homogeneous_to_tmatrix(const Vector12d& h);
Eigen::Matrix4d degree_homogeneous_to_tmatrix(const Vector12d& h);

// ---- Batched quaternion and vector helpers ----------------------------------------------

// Each row scaled to unit length; norms are clamped from below at eps, so a zero row stays zero.
Eigen::MatrixXd normalize(const MatrixRef& x, double eps = 1e-9);
Eigen::MatrixXd quat_unit(const MatrixRef& a);  // rows are quaternions
// Row k: the unit quaternion of a rotation by angle(k) about axis row k (any non-zero length).
// Throws std::invalid_argument unless axis is angle.size() x 3.
Eigen::MatrixXd quat_from_angle_axis(const Eigen::Ref<const Eigen::VectorXd>& angle, const MatrixRef& axis);
// vect expressed in the frame whose orientation is quat; the result is one 1x3 row.
Eigen::RowVector3d quat_rotate_inverse(const Quat& quat, const Eigen::Vector3d& vect);
// Row k of the result is quat_rotate_inverse of row k of q and of v.
// Throws std::invalid_argument unless q is N x 4 and v is N x 3.
Eigen::MatrixXd torch_quat_rotate_inverse(const MatrixRef& q, const MatrixRef& v);

/// Converts a roll-pitch vector to a horizontal sextant angle.
/// rp: A roll-pitch vector. Returns: The horizontal sextant angle in radians.
double radian_rp_to_horizontal_sextant_angle(const Eigen::Vector2d& rp);
/// Converts a roll-pitch vector to a horizontal sextant angle.
/// rp: A roll-pitch vector. Returns: The horizontal sextant angle in degrees.
double degree_rp_to_horizontal_sextant_angle(const Eigen::Vector2d& rp);

// ---- Quintic spline ---------------------------------------------------------------------

struct QuinticSplineResult {
  FunctionResult result = FunctionResult::FAIL;
  Eigen::VectorXd X;  // 6n coefficients, segment k at 6k..6k+5 as c5, c4, c3, c2, c1, c0
  Eigen::VectorXd T;  // the m point times
  int n = 0;          // number of segments
  std::string error;  // why result is FAIL
};

// Rest-to-rest quintic spline through p with segment durations h (at least p.size() - 1 of
// them; extra ones are ignored): continuous up to the fourth derivative at the inner points.
// Writes the index of each inner segment 2 .. n-1 to standard output as it assembles it.
// FAIL (nothing written) for fewer than 3 points or too few durations; FAIL for a singular
// system (a zero duration).
QuinticSplineResult wuciX(const Eigen::Ref<const Eigen::VectorXd>& p, const Eigen::Ref<const Eigen::VectorXd>& h);

}  // namespace tarvic_core
