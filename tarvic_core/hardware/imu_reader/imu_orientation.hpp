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
  const Eigen::Index n = q.rows();
  Eigen::Matrix<T, Eigen::Dynamic, 3> out(n, 3);
  for (Eigen::Index i = 0; i < n; ++i) {
    const T w = q(i, 3);
    const Eigen::Matrix<T, 1, 3> q_vec = q.row(i).template head<3>();
    const Eigen::Matrix<T, 1, 3> vi = v.row(i);
    const Eigen::Matrix<T, 1, 3> a = vi * (T(2) * w * w - T(1));
    const Eigen::Matrix<T, 1, 3> b = q_vec.cross(vi) * w * T(2);
    const Eigen::Matrix<T, 1, 3> c = q_vec * q_vec.dot(vi) * T(2);
    out.row(i) = a - b + c;
  }
  return out;
}

}  // namespace tarvic_core::imu_reader
