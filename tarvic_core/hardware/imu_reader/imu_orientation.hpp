#pragma once
// Orientation helpers of the IMU readers' self-tests: Euler angles to a quaternion, and the
// rotation of a batch of vectors by the inverse of a batch of quaternions (scalar last).
#include <Eigen/Dense>

namespace tarvic_core::imu_reader {

// The quaternion [X, Y, Z, W] of yaw about Z, then pitch about Y, then roll about X
// (R = Rz(yaw) Ry(pitch) Rx(roll)); the angles are roll, pitch, yaw in degrees.
Eigen::Vector4d euler_angle_ypr_to_quat(const Eigen::Vector3d& euler_angle_rpy);

// The same for many angle triples at once: row 0 of `euler_angle_rpy` holds the rolls, row 1
// the pitches, row 2 the yaws (degrees, one column per triple; rows past the third are not
// read). Row k of the result is component k (X, Y, Z, W) of every triple's quaternion.
template <class Derived>
Eigen::Array<double, 4, Eigen::Dynamic> euler_angle_ypr_to_quat(const Eigen::ArrayBase<Derived>& euler_angle_rpy) {
  const Eigen::Array<double, 3, Eigen::Dynamic> half =
      euler_angle_rpy.template topRows<3>().template cast<double>() * (EIGEN_PI / 180.0) / 2.0;
  const Eigen::ArrayXXd cr = half.row(0).cos(), sr = half.row(0).sin();
  const Eigen::ArrayXXd cp = half.row(1).cos(), sp = half.row(1).sin();
  const Eigen::ArrayXXd cy = half.row(2).cos(), sy = half.row(2).sin();
  Eigen::Array<double, 4, Eigen::Dynamic> quat(4, half.cols());
  quat.row(0) = sr * cp * cy - cr * sp * sy;
  quat.row(1) = cr * sp * cy + sr * cp * sy;
  quat.row(2) = cr * cp * sy - sr * sp * cy;
  quat.row(3) = cr * cp * cy + sr * sp * sy;
  return quat;
}

// Each row of `v` rotated by the inverse of the same row of `q` (X, Y, Z, W): for a unit
// quaternion R(q)^T v. Not normalised: a zero quaternion gives -v.
template <class T>
Eigen::Matrix<T, Eigen::Dynamic, 3> quat_rotate_inverse(const Eigen::Matrix<T, Eigen::Dynamic, 4>& q,
                                                        const Eigen::Matrix<T, Eigen::Dynamic, 3>& v) {
  // Whole columns at a time: a fixed number of array operations for any batch size.
  using Column = Eigen::Array<T, Eigen::Dynamic, 1>;
  const Column w = q.col(3).array();
  const Column qx = q.col(0).array(), qy = q.col(1).array(), qz = q.col(2).array();
  const Column vx = v.col(0).array(), vy = v.col(1).array(), vz = v.col(2).array();
  const Column a_scale = T(2) * w * w - T(1);
  const Column b_scale = T(2) * w;
  const Column c_scale = T(2) * (qx * vx + qy * vy + qz * vz);
  Eigen::Matrix<T, Eigen::Dynamic, 3> out(q.rows(), 3);
  out.col(0) = (vx * a_scale - (qy * vz - qz * vy) * b_scale + qx * c_scale).matrix();
  out.col(1) = (vy * a_scale - (qz * vx - qx * vz) * b_scale + qy * c_scale).matrix();
  out.col(2) = (vz * a_scale - (qx * vy - qy * vx) * b_scale + qz * c_scale).matrix();
  return out;
}

}  // namespace tarvic_core::imu_reader
