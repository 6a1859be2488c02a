/*
 * Implements the header's conversions between Euler triples, [x, y, z, w] quaternions, 4x4
 * transforms, axis-angle and the 12-value pose form. It also holds batched row-wise quaternion
 * helpers and a quintic spline solver. Most conversions are closed-form; degree_ variants convert
 * whatever angles they take or return and call the radian form. The single-pose readers of a
 * matrix call require_block first, so they throw before touching an element. The spline fills one
 * dense 6n x 6n system from segment_pair_block rows, solves it by full-pivot LU and reports
 * failure in the returned record instead of throwing.
 */
#include "tarvic_core/algorithm/zq_algorithm_math_base.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

namespace tarvic_core {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreeToRadian = kPi / 180.0;
constexpr double kRadianToDegree = 180.0 / kPi;
// Below this sine of a rotation angle beyond 90 degrees, the axis is taken from the
// symmetric part of the rotation (the skew part has cancelled to rounding noise).
constexpr double kNearHalfTurnSine = 1e-3;

// Rounding can push the argument of asin/acos just past +-1 near +-90 degrees or a
// half-turn; clamping keeps those angles finite. NaN stays NaN (clamp returns it unchanged).
double clamp_unit(double value) { return std::clamp(value, -1.0, 1.0); }

// Any matrix of at least rows x cols passes, and callers read only its top-left block, so a 4x4
// pose and a bare 3x3 rotation both pass a 3x3 check. A smaller matrix throws with the caller's
// name, e.g. "radian_tmatrix_to_xyz: needs a matrix of at least 3x4, got 3x3".
void require_block(const MatrixRef& T, Eigen::Index rows, Eigen::Index cols, const char* function) {
  if (T.rows() < rows || T.cols() < cols) {
    throw std::invalid_argument(fmt::format("{}: needs a matrix of at least {}x{}, got {}x{}", function, rows,
                                            cols, T.rows(), T.cols()));
  }
}

// Cosine and sine of half of each angle. Callers unpack this with structured bindings by position,
// not by name, so the field order is part of the contract.
struct HalfAngles {
  double cy, sy, cr, sr, cp, sp;
};

// Reads roll, pitch and yaw from indices 0, 1 and 2, and returns them in field order cy, sy, cr,
// sr, cp, sp; changing this order would silently swap axes in both quaternion builders.
HalfAngles half_angles(const Eigen::Vector3d& rpy) {
  const double roll = rpy[0];
  const double pitch = rpy[1];
  const double yaw = rpy[2];
  return {std::cos(yaw * 0.5),  std::sin(yaw * 0.5),   std::cos(roll * 0.5),
          std::sin(roll * 0.5), std::cos(pitch * 0.5), std::sin(pitch * 0.5)};
}

}  // namespace

// ---- Euler angles and quaternions -------------------------------------------------------

Quat radian_rpy_to_quat(const Eigen::Vector3d& rpy) {
  // Products of the half-angle terms give [x, y, z, w]; e.g. rpy (0, 0, pi) gives cy about 0 and
  // sy 1, so the result is about (0, 0, 1, 0), a half-turn about z.
  const auto [cy, sy, cr, sr, cp, sp] = half_angles(rpy);
  return Quat(cy * sr * cp + sy * cr * sp, cy * cr * sp - sy * sr * cp, sy * cr * cp + cy * sr * sp,
              cy * cr * cp - sy * sr * sp);
}

Quat radian_ypr_to_quat(const Eigen::Vector3d& rpy) {
  const auto [cy, sy, cr, sr, cp, sp] = half_angles(rpy);
  // Differs from radian_rpy_to_quat only in the signs of the cross terms, which is what reverses
  // the composition order; with a single non-zero angle both give the same quaternion.
  return Quat(cy * sr * cp - sy * cr * sp, cy * cr * sp + sy * sr * cp, sy * cr * cp - cy * sr * sp,
              cy * cr * cp + sy * sr * sp);
}

Quat radian_ypr_to_quat_continuous(const Eigen::Vector3d& rpy, const std::optional<Quat>& previous_quat) {
  const Quat q = radian_ypr_to_quat(rpy);
  // Without a previous quaternion the plain conversion is returned, so the first sample of a
  // stream fixes the hemisphere.
  if (!previous_quat) return q;
  const Quat& prev = *previous_quat;
  // 4-D dot product; e.g. yaw 2·pi gives cy = cos(pi) = -1, so q is about (0, 0, 0, -1); against
  // prev (0, 0, 0, 1) d is -1 and (0, 0, 0, 1) is returned.
  const double d = prev[0] * q[0] + prev[1] * q[1] + prev[2] * q[2] + prev[3] * q[3];
  return d < 0.0 ? Quat(-q) : q;
}

Quat degree_rpy_to_quat(const Eigen::Vector3d& rpy) { return radian_rpy_to_quat(rpy * kDegreeToRadian); }

Quat degree_ypr_to_quat(const Eigen::Vector3d& rpy) { return radian_ypr_to_quat(rpy * kDegreeToRadian); }

Eigen::Vector3d radian_quat_to_rpy(const Quat& quat) {
  const double x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  // Expects a unit quaternion, which is not normalised here. The atan2 calls give roll and yaw in
  // (-pi, pi]; asin gives pitch in [-pi/2, pi/2]; the identity (0, 0, 0, 1) gives all zeros.
  return {std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)), std::asin(clamp_unit(2 * (w * y - x * z))),
          std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z))};
}

Eigen::Vector3d radian_quat_to_ypr(const Quat& quat) {
  const double x = quat[0], y = quat[1], z = quat[2], w = quat[3];
  // Same atan2/asin/atan2 form as radian_quat_to_rpy, with the y·z, x·z and x·y products taking
  // the opposite sign.
  return {std::atan2(2 * (w * x - y * z), 1 - 2 * (x * x + y * y)), std::asin(clamp_unit(2 * (w * y + x * z))),
          std::atan2(2 * (w * z - x * y), 1 - 2 * (y * y + z * z))};
}

// Only the output is converted; a quaternion has no angle unit.
Eigen::Vector3d degree_quat_to_rpy(const Quat& q) { return radian_quat_to_rpy(q) * kRadianToDegree; }

Quat radian_tmatrix_to_quat(const MatrixRef& T) {
  require_block(T, 3, 3, "radian_tmatrix_to_quat");
  const Eigen::Matrix3d R = T.topLeftCorner<3, 3>();
  const double trace = R(0, 0) + R(1, 1) + R(2, 2);
  // Divide by the largest of the four components (the branch of the largest diagonal term):
  // the w-only formula divides by ~0 for half-turns.
  Quat q;
  // 4w² = 1 + trace and 4x² = 1 + 2·R(0,0) − trace, so trace >= R(0,0) means w² >= x². Each test
  // thus picks the largest of the four components. Their squares sum to 1, so it is at least 1/2
  // and the divisor 4·component at least 2. E.g. diag(1, −1, −1): trace −1 < 1 selects the x
  // branch, giving x = 1 and (1, 0, 0, 0).
  if (trace >= R(0, 0) && trace >= R(1, 1) && trace >= R(2, 2)) {
    const double w = std::sqrt(1 + trace) / 2;
    q = Quat((R(2, 1) - R(1, 2)) / (4 * w), (R(0, 2) - R(2, 0)) / (4 * w), (R(1, 0) - R(0, 1)) / (4 * w), w);
  } else if (R(0, 0) >= R(1, 1) && R(0, 0) >= R(2, 2)) {
    const double x = std::sqrt(1 + R(0, 0) - R(1, 1) - R(2, 2)) / 2;
    q = Quat(x, (R(0, 1) + R(1, 0)) / (4 * x), (R(0, 2) + R(2, 0)) / (4 * x), (R(2, 1) - R(1, 2)) / (4 * x));
  } else if (R(1, 1) >= R(2, 2)) {
    const double y = std::sqrt(1 - R(0, 0) + R(1, 1) - R(2, 2)) / 2;
    q = Quat((R(0, 1) + R(1, 0)) / (4 * y), y, (R(1, 2) + R(2, 1)) / (4 * y), (R(0, 2) - R(2, 0)) / (4 * y));
  } else {
    const double z = std::sqrt(1 - R(0, 0) - R(1, 1) + R(2, 2)) / 2;
    q = Quat((R(0, 2) + R(2, 0)) / (4 * z), (R(1, 2) + R(2, 1)) / (4 * z), z, (R(1, 0) - R(0, 1)) / (4 * z));
  }
  // Callers rely on w >= 0 (q and -q are the same rotation).
  if (q[3] < 0) q = -q;
  return q;
}

Eigen::Matrix4d radian_quat_to_tmatrix(const Quat& q) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  Eigen::Matrix4d T;
  // Rotation matrix of a unit quaternion; e.g. (0, 0, 1, 0) gives diag(−1, −1, 1), a half-turn
  // about z.
  T << 1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w, 0,  //
      2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w, 0,   //
      2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0,   //
      0, 0, 0, 1;
  return T;
}

// ---- Transforms, poses and axis-angle ---------------------------------------------------

Eigen::Matrix4d radian_tmatrix(double alpha, double a, double d, double theta) {
  const double ct = std::cos(theta), st = std::sin(theta);
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  Eigen::Matrix4d T;
  // Translation column is (a·cos theta, a·sin theta, d); e.g. alpha 0, a 1, d 0, theta pi/2 gives
  // a 90-degree turn about z with translation (0, 1, 0).
  T << ct, (-st) * ca, st * sa, a * ct,  //
      st, ct * ca, (-ct) * sa, a * st,   //
      0, sa, ca, d,                      //
      0, 0, 0, 1;
  return T;
}

Eigen::Matrix3d radian_rpy_to_tmatrix(const Eigen::Vector3d& rpy) {
  const double cr = std::cos(rpy[0]), sr = std::sin(rpy[0]);
  const double cp = std::cos(rpy[1]), sp = std::sin(rpy[1]);
  const double cy = std::cos(rpy[2]), sy = std::sin(rpy[2]);
  Eigen::Matrix3d R;
  // R = Rz(yaw)·Ry(pitch)·Rx(roll). Its bottom row (−sin p, cos p·sin r, cos p·cos r) and first
  // column are what radian_tmatrix_to_rpy reads back.
  R << cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr,  //
      sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr,   //
      -sp, cp * sr, cp * cr;
  return R;
}

Eigen::Matrix4d radian_xyz_to_tmatrix(const Eigen::Vector3d& xyz) {
  Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
  T.block<3, 1>(0, 3) = xyz;
  return T;
}

Eigen::Vector3d radian_tmatrix_to_xyz(const MatrixRef& T) {
  require_block(T, 3, 4, "radian_tmatrix_to_xyz");
  return {T(0, 3), T(1, 3), T(2, 3)};
}

Eigen::Vector3d radian_tmatrix_to_rpy(const MatrixRef& T) {
  require_block(T, 3, 3, "radian_tmatrix_to_rpy");
  // The second argument of the pitch atan2 is never negative, so pitch lies in [−pi/2, pi/2].
  // Angles round-trip with radian_rpy_to_tmatrix while |pitch| < pi/2. At ±pi/2, roll and yaw
  // share one degree of freedom and cannot both be recovered.
  return {std::atan2(T(2, 1), T(2, 2)), std::atan2(-T(2, 0), std::sqrt(T(2, 1) * T(2, 1) + T(2, 2) * T(2, 2))),
          std::atan2(T(1, 0), T(0, 0))};
}

AxisAngle radian_tmatrix_to_axis(const MatrixRef& T) {
  require_block(T, 3, 3, "radian_tmatrix_to_axis");
  const Eigen::Matrix3d R = T.topLeftCorner<3, 3>();
  // trace(R) = 1 + 2·cos(theta); the identity gives 1.
  const double cos_theta = (R.trace() - 1) / 2;
  // R − R^T holds 2·sin(theta)·axis in these three entries.
  const Eigen::Vector3d skew(R(2, 1) - R(1, 2), R(0, 2) - R(2, 0), R(1, 0) - R(0, 1));
  const double sin_theta = skew.norm() / 2;
  if (cos_theta < 0 && sin_theta < kNearHalfTurnSine) {
    // Near a half-turn acos loses half the digits and R - R^T vanishes, so neither gives a
    // usable angle or axis. atan2 gives the angle; the symmetric part gives the axis:
    // (R + R^T)/2 - cos(theta)·I = (1 - cos(theta))·k·k^T. Take the column of its largest
    // diagonal term, and the sign from what is left of the skew part.
    const double theta = std::atan2(sin_theta, cos_theta);
    const Eigen::Matrix3d B = (R + R.transpose()) / 2 - cos_theta * Eigen::Matrix3d::Identity();
    Eigen::Index i = 0;
    B.diagonal().maxCoeff(&i);
    // Worked case, a half-turn about x, diag(1, −1, −1): cos −1, skew 0, B = diag(2, 0, 0), i = 0,
    // axis = (2, 0, 0)/sqrt(2·2) = (1, 0, 0), theta = atan2(0, −1) = pi.
    Eigen::Vector3d axis = B.col(i) / std::sqrt(B(i, i) * (1 - cos_theta));
    if (axis.dot(skew) < 0) axis = -axis;
    return {axis, theta};
  }
  // The clamp keeps acos finite when rounding pushes the trace slightly past 3.
  const double theta = std::acos(clamp_unit(cos_theta));
  // Only an exact zero is caught here: skew and 2·sin(theta) are then both zero, which would give
  // 0/0.
  if (theta == 0) return {Eigen::Vector3d(0, 0, 1), theta};
  // E.g. a 90-degree turn about z has skew (0, 0, 2) and sin 1, giving axis (0, 0, 1).
  return {skew / (2 * std::sin(theta)), theta};
}

Eigen::Matrix4d radian_axis_to_tmatrix(const Eigen::Vector3d& axis, double theta) {
  const double x = axis[0], y = axis[1], z = axis[2];
  const double c = std::cos(theta), s = std::sin(theta), v = 1 - c;
  Eigen::Matrix4d T;
  T << c + x * x * v, x * y * v - z * s, x * z * v + y * s, 0,  //
      y * x * v + z * s, c + y * y * v, y * z * v - x * s, 0,   //
      z * x * v - y * s, z * y * v + x * s, c + z * z * v, 0,   //
      0, 0, 0, 1;
  return T;
}

Eigen::Matrix4d degree_axis_to_tmatrix(const Eigen::Vector3d& axis, double theta) {
  // Only theta is converted; the axis has no unit.
  return radian_axis_to_tmatrix(axis, theta * kDegreeToRadian);
}

Vector12d radian_tmatrix_to_homogeneous(const MatrixRef& T) {
  require_block(T, 3, 4, "radian_tmatrix_to_homogeneous");
  Vector12d h;
  // Rotation row by row into h[0..8], translation into h[9..11]; radian_homogeneous_to_tmatrix
  // reverses this layout.
  h << T(0, 0), T(0, 1), T(0, 2), T(1, 0), T(1, 1), T(1, 2), T(2, 0), T(2, 1), T(2, 2), T(0, 3), T(1, 3), T(2, 3);
  return h;
}

// The 12 values contain no angles, so the degree form returns the radian result unchanged.
Vector12d degree_tmatrix_to_homogeneous(const MatrixRef& T) { return radian_tmatrix_to_homogeneous(T); }

Eigen::Matrix4d radian_homogeneous_to_tmatrix(const Vector12d& h) {
  Eigen::Matrix4d T;
  // The bottom row is always rebuilt as 0, 0, 0, 1; nothing of it is stored in h.
  T << h[0], h[1], h[2], h[9],  //
      h[3], h[4], h[5], h[10],  //
      h[6], h[7], h[8], h[11],  //
      0, 0, 0, 1;
  return T;
}

// No angles are involved, so this returns the radian form unchanged.
Eigen::Matrix4d degree_homogeneous_to_tmatrix(const Vector12d& h) { return radian_homogeneous_to_tmatrix(h); }

// ---- Batched quaternion and vector helpers ----------------------------------------------

Eigen::MatrixXd normalize(const MatrixRef& x, double eps) {
  // E.g. row (3, 4) becomes (0.6, 0.8). A zero row is divided by eps and stays zero.
  const Eigen::ArrayXd norms = x.rowwise().norm().array().max(eps);
  return (x.array().colwise() / norms).matrix();
}

Eigen::MatrixXd quat_unit(const MatrixRef& a) { return normalize(a); }

Eigen::MatrixXd quat_from_angle_axis(const Eigen::Ref<const Eigen::VectorXd>& angle, const MatrixRef& axis) {
  if (axis.rows() != angle.size() || axis.cols() != 3) {
    throw std::invalid_argument(fmt::format("quat_from_angle_axis: needs {} axes of 3 values, got {}x{}",
                                            angle.size(), axis.rows(), axis.cols()));
  }
  const Eigen::ArrayXd theta = angle.array() / 2;
  Eigen::MatrixXd quat(angle.size(), 4);
  // Axis rows are normalised first, so any non-zero length works; e.g. angle pi with axis (0, 0,
  // 2) gives about (0, 0, 1, 0).
  quat.leftCols<3>() = (normalize(axis).array().colwise() * theta.sin()).matrix();
  quat.col(3) = theta.cos().matrix();
  return quat_unit(quat);
}

// The single and the batched inverse rotation share one arithmetic order, so row k of the
// batch is bit for bit the single result:
//   vect·(2·w² − 1) − (q_vec × vect)·w·2 + q_vec·(q_vec · vect)·2
Eigen::RowVector3d quat_rotate_inverse(const Quat& quat, const Eigen::Vector3d& vect) {
  // Worked case: a 90-degree turn about z, q (0, 0, 0.7071, 0.7071), with vect (1, 0, 0). This
  // gives scale 0, cross (0, 0.7071, 0) and dot 0. The result is (0, −1, 0): the fixed x axis seen
  // from the turned frame.
  const double w = quat[3];
  const double qx = quat[0], qy = quat[1], qz = quat[2];
  const double vx = vect[0], vy = vect[1], vz = vect[2];
  const double scale = 2.0 * (w * w) - 1.0;
  const double cx = qy * vz - qz * vy, cy = qz * vx - qx * vz, cz = qx * vy - qy * vx;
  const double dot = qx * vx + qy * vy + qz * vz;
  return {vx * scale - cx * w * 2.0 + qx * dot * 2.0, vy * scale - cy * w * 2.0 + qy * dot * 2.0,
          vz * scale - cz * w * 2.0 + qz * dot * 2.0};
}

Eigen::MatrixXd torch_quat_rotate_inverse(const MatrixRef& q, const MatrixRef& v) {
  if (q.cols() != 4 || v.cols() != 3 || q.rows() != v.rows()) {
    throw std::invalid_argument(fmt::format("torch_quat_rotate_inverse: needs N x 4 and N x 3, got {}x{} and {}x{}",
                                            q.rows(), q.cols(), v.rows(), v.cols()));
  }
  // Column views and lazy expressions: only the two per-row factors and the result are
  // materialised, whatever the batch size.
  const auto w = q.col(3).array();
  const auto qx = q.col(0).array();
  const auto qy = q.col(1).array();
  const auto qz = q.col(2).array();
  const auto vx = v.col(0).array();
  const auto vy = v.col(1).array();
  const auto vz = v.col(2).array();
  const Eigen::ArrayXd scale = 2.0 * (w * w) - 1.0;
  const Eigen::ArrayXd dot = qx * vx + qy * vy + qz * vz;
  Eigen::MatrixXd out(q.rows(), 3);
  // The same expression as quat_rotate_inverse, with the cross product written out per column;
  // keeping the term order identical is what keeps both results bit-equal.
  out.col(0) = (vx * scale - (qy * vz - qz * vy) * w * 2.0 + qx * dot * 2.0).matrix();
  out.col(1) = (vy * scale - (qz * vx - qx * vz) * w * 2.0 + qy * dot * 2.0).matrix();
  out.col(2) = (vz * scale - (qx * vy - qy * vx) * w * 2.0 + qz * dot * 2.0).matrix();
  return out;
}

double radian_rp_to_horizontal_sextant_angle(const Eigen::Vector2d& rp) {
  // cos(roll)·cos(pitch) is R(2,2) of radian_rpy_to_tmatrix, so this is the angle between the
  // rotated and the fixed z axis; yaw has no effect. E.g. (0, 0) gives 0 and (pi/2, 0) gives pi/2.
  return std::acos(clamp_unit(std::cos(rp[0]) * std::cos(rp[1])));
}

double degree_rp_to_horizontal_sextant_angle(const Eigen::Vector2d& rp) {
  // Converts in both directions: degrees in, degrees out.
  return radian_rp_to_horizontal_sextant_angle(rp * kDegreeToRadian) * kRadianToDegree;
}

// ---- Quintic spline ---------------------------------------------------------------------

namespace {

// The eight conditions over a segment of duration g and the one after it: both positions of
// the segment, rest at its start (rows 2 and 4) and continuity of the first to fourth
// derivatives with the next segment (rows 3, 5, 6, 7). Columns: c5 .. c0 of each segment.
Eigen::Matrix<double, 8, 12> segment_pair_block(double g) {
  const double g2 = g * g, g3 = g2 * g, g4 = g3 * g, g5 = g4 * g;
  Eigen::Matrix<double, 8, 12> A = Eigen::Matrix<double, 8, 12>::Zero();
  A.row(0).head<6>() << 0, 0, 0, 0, 0, 1;
  A.row(1).head<6>() << g5, g4, g3, g2, g, 1;
  A.row(2).head<6>() << 0, 0, 0, 0, 1, 0;
  A.row(3).head<6>() << 5 * g4, 4 * g3, 3 * g2, 2 * g, 1, 0;
  // Columns 6..11 are the next segment's c5..c0, so columns 10, 9, 8 and 7 hold its c1..c4. At its
  // local time 0 its k-th derivative is k!·ck, hence the −1, −2, −6 and −24.
  A(3, 10) = -1;
  A.row(4).head<6>() << 0, 0, 0, 1, 0, 0;
  A.row(5).head<6>() << 20 * g3, 12 * g2, 6 * g, 2, 0, 0;
  A(5, 9) = -2;
  A.row(6).head<6>() << 60 * g2, 24 * g, 6, 0, 0, 0;
  A(6, 8) = -6;
  A.row(7).head<6>() << 120 * g, 24, 0, 0, 0, 0;
  A(7, 7) = -24;
  return A;
}

}  // namespace

QuinticSplineResult wuciX(const Eigen::Ref<const Eigen::VectorXd>& p, const Eigen::Ref<const Eigen::VectorXd>& h) {
  QuinticSplineResult out;
  const Eigen::Index m = p.size();
  // A spline this solver can build needs a first and a last segment; fewer than 3 points returns
  // early with result still FAIL.
  if (m < 3) {
    out.error = fmt::format("wuciX: needs at least 3 points, got {}", m);
    return out;
  }
  const Eigen::Index n = m - 1;
  if (h.size() < n) {
    out.error = fmt::format("wuciX: needs {} segment durations, got {}", n, h.size());
    return out;
  }

  // Cumulative point times; e.g. h (1, 2) gives T (0, 1, 3).
  Eigen::VectorXd T = Eigen::VectorXd::Zero(m);
  for (Eigen::Index j = 1; j <= n; ++j) T[j] = T[j - 1] + h[j - 1];

  // Six unknown coefficients per segment; e.g. 4 points give n = 3 and an 18 x 18 system.
  const Eigen::Index size = 6 * n;
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(size, size);
  Eigen::VectorXd Y = Eigen::VectorXd::Zero(size);

  // The first block uses all eight rows, so the rest conditions (zero velocity and acceleration)
  // apply only at p[0]; its Y entries for derivatives stay 0.
  M.topLeftCorner<8, 12>() = segment_pair_block(h[0]);
  Y[0] = p[0];
  Y[1] = p[1];

  // The last segment starts at p[n−1] and ends at p[n] with zero velocity and acceleration;
  // Y[size−2] and Y[size−1] stay 0.
  const double e = h[n - 1];
  const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e;
  Eigen::Matrix<double, 4, 6> C1;
  C1 << 0, 0, 0, 0, 0, 1,                      //
      e5, e4, e3, e2, e, 1,                    //
      5 * e4, 4 * e3, 3 * e2, 2 * e, 1, 0,     //
      20 * e3, 12 * e2, 6 * e, 2, 0, 0;
  M.block<4, 6>(size - 4, size - 6) = C1;
  Y[size - 4] = p[n - 1];
  Y[size - 3] = p[n];

  // Inner blocks drop rows 2 and 4 (rest at the start), keeping positions and continuity: 6 rows
  // each.
  static constexpr int kInnerRows[6] = {0, 1, 3, 5, 6, 7};
  for (Eigen::Index i = 2; i <= n - 1; ++i) {
    std::cout << i << '\n';
    const Eigen::Matrix<double, 8, 12> A = segment_pair_block(h[i - 1]);
    // For i = 2 this fills rows 8..13 and columns 6..17 (segments 1 and 2). Rows total 8 + 6·(n−2)
    // + 4 = 6n. For n = 2 the loop is empty and 8 + 4 = 12.
    for (int r = 0; r < 6; ++r) M.block<1, 12>(6 * i - 4 + r, 6 * i - 6) = A.row(kInnerRows[r]);
    Y[6 * i - 4] = p[i - 1];
    Y[6 * i - 3] = p[i];
  }
  std::cout.flush();

  // Full-pivot LU gives a rank test via isInvertible before solving; on failure X, T and n stay
  // empty or zero.
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(M);
  if (!lu.isInvertible()) {
    out.error = "wuciX: the spline system is singular (a zero segment duration?)";
    return out;
  }
  // The only path that sets SUCCESS. Segment k is evaluated with its local time running from 0 to
  // h[k], starting at T[k].
  out.result = FunctionResult::SUCCESS;
  out.X = lu.solve(Y);
  out.T = std::move(T);
  out.n = static_cast<int>(n);
  return out;
}

}  // namespace tarvic_core
