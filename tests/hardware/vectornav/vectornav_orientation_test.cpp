// The orientation helpers of the VectorNav self-test: Euler angles to quaternions, one triple
// or many at once, and the rotation of gravity by the inverse of a quaternion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tarvic_core/hardware/imu_reader/imu_orientation.hpp"

namespace tarvic_core::imu_reader {
namespace {

TEST(VectorNavOrientationTest, EulerAnglesToQuaternion) {
  const Eigen::Vector4d q = euler_angle_ypr_to_quat({10, 20, 30});
  const Eigen::Vector4d expected(0.038135, 0.189308, 0.239298, 0.951549);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], expected[i], 5e-7) << i;
  EXPECT_EQ(euler_angle_ypr_to_quat({0, 0, 0}), Eigen::Vector4d(0, 0, 0, 1));
  // cos 90 degrees in doubles is not quite 0.
  const Eigen::Vector4d roll180 = euler_angle_ypr_to_quat({180, 0, 0});
  EXPECT_EQ(roll180, Eigen::Vector4d(1, 0, 0, std::cos(std::numbers::pi / 2)));
  EXPECT_NEAR(roll180[3], 6.1e-17, 1e-18);
}

TEST(VectorNavOrientationTest, ManyTriplesAtOnceMatchOneAtATime) {
  Eigen::Array<double, 3, Eigen::Dynamic> angles(3, 4);
  angles.col(0) << 10, 20, 30;
  angles.col(1) << 0, 0, 0;
  angles.col(2) << 180, 0, 0;
  angles.col(3) << -170.5, 45.25, -90;
  const Eigen::Array<double, 4, Eigen::Dynamic> quats = euler_angle_ypr_to_quat(angles);
  ASSERT_EQ(quats.cols(), 4);
  for (Eigen::Index k = 0; k < angles.cols(); ++k) {
    const Eigen::Vector4d one = euler_angle_ypr_to_quat(Eigen::Vector3d(angles.col(k).matrix()));
    EXPECT_EQ(Eigen::Vector4d(quats.col(k).matrix()), one) << k;
  }
  // Rows past the third are not read.
  Eigen::Array<double, 4, Eigen::Dynamic> with_extra(4, 1);
  with_extra << 10, 20, 30, 99;
  EXPECT_TRUE((euler_angle_ypr_to_quat(with_extra) == quats.col(0)).all());
}

TEST(VectorNavOrientationTest, RotatesGravityByTheInverse) {
  const Eigen::Vector4d q = euler_angle_ypr_to_quat({10, 20, 30});
  // Three rows, each rotated by its own quaternion.
  Eigen::Matrix<float, Eigen::Dynamic, 4> quats(3, 4);
  quats.row(0) = q.cast<float>().transpose();
  quats.row(1) << 0, 0, 0, 1;
  quats.row(2) << 0, 0, 0, 0;
  Eigen::Matrix<float, Eigen::Dynamic, 3> gravity(3, 3);
  gravity.rowwise() = Eigen::RowVector3f(0, 0, -1);
  const auto out = quat_rotate_inverse<float>(quats, gravity);
  const Eigen::RowVector3f expected(0.342020f, -0.163176f, -0.925417f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out(0, i), expected[i], 1e-6) << i;
  EXPECT_EQ(Eigen::RowVector3f(out.row(1)), Eigen::RowVector3f(0, 0, -1));  // the unit quaternion
  EXPECT_EQ(Eigen::RowVector3f(out.row(2)), Eigen::RowVector3f(0, 0, 1));   // the zero quaternion gives -v
}

}  // namespace
}  // namespace tarvic_core::imu_reader
