/*
 * Converts one roll, pitch, yaw triple in degrees into a scalar-last quaternion, using the same
 * formulas as the batch form in the header.
 */
#include "tarvic_core/hardware/imu_reader/imu_orientation.hpp"

#include <cmath>
#include <numbers>

namespace tarvic_core::imu_reader {

Eigen::Vector4d euler_angle_ypr_to_quat(const Eigen::Vector3d& euler_angle_rpy) {
  const Eigen::Vector3d radians = euler_angle_rpy * (std::numbers::pi / 180.0);
  // Half angles in radians. All zero angles give [0, 0, 0, 1].
  const double roll = radians[0] / 2, pitch = radians[1] / 2, yaw = radians[2] / 2;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  return {sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
          cr * cp * cy + sr * sp * sy};
}

}  // namespace tarvic_core::imu_reader
