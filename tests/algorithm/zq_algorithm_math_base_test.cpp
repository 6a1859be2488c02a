/*
 * Checks the conversions between Euler angles, quaternions, rotation and transform matrices and
 * axis-angle pairs, the row-wise batched quaternion helpers, and the quintic spline solver wuciX.
 * Quaternions are written x, y, z, w, so {0, 0, 0, 1} is the identity. Matrix and vector results
 * go through matrix_near, which compares shape first and then the largest absolute difference. The
 * round-trip tests draw their rotations from the fixed set in sample_unit_quats. The spline tests
 * call the solver through solve_capturing, which also records its standard output, and read the
 * coefficients back with spline_derivative.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvic_core/algorithm/zq_algorithm.hpp"

namespace tarvic_core {
namespace {

constexpr double kPi = 3.141592653589793;
// Equals both cos(pi/4) and sin(pi/4), so a quaternion whose z and w are kHalfSqrt2 is a quarter
// turn about z.
const double kHalfSqrt2 = std::sqrt(0.5);

// Returns a gtest assertion result so that a failure prints both matrices; a tolerance of 0
// demands exact equality.
testing::AssertionResult matrix_near(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected,
                                     double tol) {
  if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) {
    return testing::AssertionFailure() << "shape " << actual.rows() << "x" << actual.cols() << " vs "
                                       << expected.rows() << "x" << expected.cols();
  }
  // An empty pair passes before maxCoeff runs, since Eigen's maxCoeff needs at least one
  // coefficient.
  if (actual.size() == 0 || (actual - expected).cwiseAbs().maxCoeff() <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "actual:\n" << actual << "\nexpected:\n" << expected;
}
// The macro is variadic so that an argument holding a top-level comma, such as topLeftCorner<3,
// 3>(), reaches matrix_near whole instead of being split by the preprocessor.
#define EXPECT_MATRIX_NEAR(...) EXPECT_TRUE(matrix_near(__VA_ARGS__))

Eigen::Matrix3d rotation_about(const Eigen::Vector3d& axis, double angle) {
  // The reference rotation comes from Eigen's AngleAxis, not from the code under test, and the
  // axis is normalised here so callers may pass any length.
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

// A spread of unit quaternions with both signs of w and the half-turns (w = 0).
std::vector<Quat> sample_unit_quats() {
  // In x, y, z, w order, the first five are half-turns about x, y, z, (1, 1, 0) and (0.6, 0, 0.8);
  // the last two are the identity with w = +1 and w = -1.
  std::vector<Quat> quats = {Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), Quat(0, 0, 1, 0),
                             Quat(kHalfSqrt2, kHalfSqrt2, 0, 0), Quat(0.6, 0, 0.8, 0),
                             Quat(0, 0, 0, 1), Quat(0, 0, 0, -1)};
  // The fixed seed keeps the set the same on every run, and normalising four independent standard
  // normals spreads the 200 extra quaternions evenly over the unit sphere in four dimensions.
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 200; ++i) {
    quats.push_back(Quat(normal(rng), normal(rng), normal(rng), normal(rng)).normalized());
  }
  return quats;
}

// ---- Euler angles and quaternions -------------------------------------------------------

TEST(EulerToQuat, KnownRotationsPerComposition) {
  // The function is held as a std::function so that the radian and degree variants of both
  // compositions share one table.
  struct Case {
    const char* name;
    std::function<Quat(const Eigen::Vector3d&)> function;
    Eigen::Vector3d angles;
    Quat expected;
  };
  // Only the roll-and-yaw rows tell the two orders apart: Rx·Rz gives y = -0.5 while Rz·Rx gives
  // +0.5, because the cross product of the half-angle vectors changes sign; a single-axis row
  // gives the same quaternion either way.
  const std::vector<Case> cases = {
      {"rpy zero", radian_rpy_to_quat, {0, 0, 0}, {0, 0, 0, 1}},
      {"ypr zero", radian_ypr_to_quat, {0, 0, 0}, {0, 0, 0, 1}},
      {"rpy yaw only", radian_rpy_to_quat, {0, 0, kPi / 2}, {0, 0, kHalfSqrt2, kHalfSqrt2}},
      {"ypr yaw only", radian_ypr_to_quat, {0, 0, kPi / 2}, {0, 0, kHalfSqrt2, kHalfSqrt2}},
      {"rpy roll and yaw", radian_rpy_to_quat, {kPi / 2, 0, kPi / 2}, {0.5, -0.5, 0.5, 0.5}},
      {"ypr roll and yaw", radian_ypr_to_quat, {kPi / 2, 0, kPi / 2}, {0.5, 0.5, 0.5, 0.5}},
      {"degree ypr", degree_ypr_to_quat, {0, 0, 90}, {0, 0, kHalfSqrt2, kHalfSqrt2}},
      {"degree rpy", degree_rpy_to_quat, {90, 0, 90}, {0.5, -0.5, 0.5, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Components are compared directly, so the sign matters here: -q would fail even though it is
    // the same rotation.
    EXPECT_MATRIX_NEAR(c.function(c.angles), c.expected, 1e-12);
  }
}

TEST(EulerToQuat, CompositionsMatchTheirRotationMatrices) {
  // ypr is Rz·Ry·Rx (the matrix of radian_rpy_to_tmatrix); rpy is Rx·Ry·Rz.
  const Eigen::Vector3d a(0.3, -0.4, 1.2);
  const Eigen::Matrix3d rx = rotation_about(Eigen::Vector3d::UnitX(), a[0]);
  const Eigen::Matrix3d ry = rotation_about(Eigen::Vector3d::UnitY(), a[1]);
  const Eigen::Matrix3d rz = rotation_about(Eigen::Vector3d::UnitZ(), a[2]);
  // radian_quat_to_tmatrix returns a 4x4 matrix, so only its rotation block is compared with the
  // 3x3 product; radian_rpy_to_tmatrix already returns a 3x3 matrix.
  EXPECT_MATRIX_NEAR(radian_quat_to_tmatrix(radian_ypr_to_quat(a)).topLeftCorner<3, 3>(), rz * ry * rx, 1e-12);
  EXPECT_MATRIX_NEAR(radian_quat_to_tmatrix(radian_rpy_to_quat(a)).topLeftCorner<3, 3>(), rx * ry * rz, 1e-12);
  EXPECT_MATRIX_NEAR(radian_rpy_to_tmatrix(a), rz * ry * rx, 1e-12);
}

TEST(EulerToQuat, ContinuousStaysOnThePreviousHemisphere) {
  struct Case {
    std::optional<Quat> previous;
    Quat expected;
  };
  // With zero angles the fresh quaternion is (0, 0, 0, 1), and it is negated only when its dot
  // product with previous is negative. For previous (0, 0, 0, -1) the dot product is -1 and the
  // result flips; for (0, 0, 0.1, 0.9) it is 0.9 and the result is kept, so previous need not be
  // unit length.
  const std::vector<Case> cases = {
      {std::nullopt, {0, 0, 0, 1}},
      {Quat(1, 0, 0, 0), {0, 0, 0, 1}},  // dot product exactly 0 keeps q
      {Quat(0, 0, 0, -1), {0, 0, 0, -1}},
      {Quat(0, 0, 0.1, 0.9), {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(radian_ypr_to_quat_continuous({0, 0, 0}, c.previous), c.expected);
  }
}

TEST(QuatToEuler, InvertsTheMatchingComposition) {
  const std::vector<Eigen::Vector3d> angles = {
      {0.3, -0.4, 1.2}, {0, 0, 0}, {-3.0, 1.5, 3.1}, {2.5, -1.5, -2.9}, {0.01, 0.02, -0.03}};
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a.transpose());
    // The names cross over: radian_quat_to_rpy undoes radian_ypr_to_quat, and radian_quat_to_ypr
    // undoes radian_rpy_to_quat. Angles near ±pi and a pitch of 1.5 check that each angle comes
    // back in the range of the input.
    EXPECT_MATRIX_NEAR(radian_quat_to_rpy(radian_ypr_to_quat(a)), a, 1e-12);
    EXPECT_MATRIX_NEAR(radian_quat_to_ypr(radian_rpy_to_quat(a)), a, 1e-12);
    EXPECT_MATRIX_NEAR(degree_quat_to_rpy(degree_ypr_to_quat(a * 10)), a * 10, 1e-10);
  }
  // (1, 0, 0, 0) is a half-turn about x, and roll comes back as +pi, not -pi.
  EXPECT_MATRIX_NEAR(radian_quat_to_rpy({1, 0, 0, 0}), Eigen::Vector3d(kPi, 0, 0), 1e-15);
  EXPECT_EQ(radian_quat_to_ypr({0, 0, 0, 1}), Eigen::Vector3d::Zero());
}

TEST(QuatToEuler, PitchAtNinetyDegreesStaysFinite) {
  // sqrt(0.5)² rounds above 0.5, so the arcsine argument is 1 + 2e-16 here.
  const Quat pitch_up(0, kHalfSqrt2, 0, kHalfSqrt2);
  // EXPECT_DOUBLE_EQ allows only 4 ulps, so the pitch must land on pi/2 itself; an arcsine given 1
  // + 2e-16 unchanged would return NaN.
  EXPECT_DOUBLE_EQ(radian_quat_to_rpy(pitch_up)[1], kPi / 2);
  EXPECT_DOUBLE_EQ(radian_quat_to_ypr(pitch_up)[1], kPi / 2);
  EXPECT_DOUBLE_EQ(radian_quat_to_rpy(Quat(0, -kHalfSqrt2, 0, kHalfSqrt2))[1], -kPi / 2);
  EXPECT_DOUBLE_EQ(degree_quat_to_rpy(pitch_up)[1], 90.0);
  // NaN input still comes out as NaN.
  EXPECT_TRUE(std::isnan(radian_quat_to_rpy(Quat(NAN, 0, 0, 1))[1]));
}

TEST(QuatToTmatrix, BuildsTheRotationBlock) {
  EXPECT_EQ(radian_quat_to_tmatrix({0, 0, 0, 1}), Eigen::Matrix4d::Identity());
  Eigen::Matrix4d quarter_z;
  // Comma initialisation fills the matrix row by row: the quarter turn about z sends x to y and y
  // to -x, with zero translation.
  quarter_z << 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
  EXPECT_MATRIX_NEAR(radian_quat_to_tmatrix({0, 0, kHalfSqrt2, kHalfSqrt2}), quarter_z, 1e-15);
}

TEST(TmatrixToQuat, KnownMatrices) {
  // These results are exact: diag(1, -1, -1) and its two companions are half-turns about x, y and
  // z, giving w = 0 and a single unit component.
  EXPECT_EQ(radian_tmatrix_to_quat(Eigen::Matrix4d::Identity()), Quat(0, 0, 0, 1));
  EXPECT_EQ(radian_tmatrix_to_quat(Eigen::Matrix3d(Eigen::Vector3d(1, -1, -1).asDiagonal())), Quat(1, 0, 0, 0));
  EXPECT_EQ(radian_tmatrix_to_quat(Eigen::Matrix3d(Eigen::Vector3d(-1, 1, -1).asDiagonal())), Quat(0, 1, 0, 0));
  EXPECT_EQ(radian_tmatrix_to_quat(Eigen::Matrix3d(Eigen::Vector3d(-1, -1, 1).asDiagonal())), Quat(0, 0, 1, 0));
  // The matrix of the yaw-pitch-roll composition gives that composition's quaternion.
  EXPECT_MATRIX_NEAR(radian_tmatrix_to_quat(radian_rpy_to_tmatrix({kPi / 2, 0, kPi / 2})),
                     Quat(0.5, 0.5, 0.5, 0.5), 1e-15);
  // Both 3x3 and 4x4 inputs are accepted above, while a 2x2 matrix is rejected with
  // std::invalid_argument.
  EXPECT_THROW(radian_tmatrix_to_quat(Eigen::Matrix2d::Identity()), std::invalid_argument);
}

TEST(TmatrixToQuat, RoundTripOverAllRotationsIncludingHalfTurns) {
  for (const Quat& q : sample_unit_quats()) {
    SCOPED_TRACE(testing::Message() << q.transpose());
    const Eigen::Matrix4d T = radian_quat_to_tmatrix(q);
    const Quat back = radian_tmatrix_to_quat(T);
    ASSERT_TRUE(back.allFinite());
    // The result always has w >= 0, so q and -q, which are one rotation, reduce to the same
    // quaternion.
    EXPECT_GE(back[3], 0.0);
    // The 1e-12 margin skips the half-turns, where w is 0 and either sign is a valid answer.
    if (q[3] > 1e-12) EXPECT_MATRIX_NEAR(back, q, 1e-12);
    if (q[3] < -1e-12) EXPECT_MATRIX_NEAR(back, -q, 1e-12);
    // Whatever the sign chosen at w = 0, it is the same rotation.
    EXPECT_MATRIX_NEAR(radian_quat_to_tmatrix(back), T, 1e-12);
  }
}

// ---- Transforms, poses and axis-angle ---------------------------------------------------

TEST(Transforms, DenavitHartenberg) {
  // The arguments are alpha, a, d, theta, and all zeros give the identity.
  EXPECT_EQ(radian_tmatrix(0, 0, 0, 0), Eigen::Matrix4d::Identity());
  const double theta = 0.7, a = 2.0, d = 0.5;
  Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
  expected.topLeftCorner<3, 3>() = rotation_about(Eigen::Vector3d::UnitZ(), theta);
  // With theta 0.7, a 2 and d 0.5, the translation is (2·cos 0.7, 2·sin 0.7, 0.5) ≈ (1.530, 1.288,
  // 0.5).
  expected.block<3, 1>(0, 3) << a * std::cos(theta), a * std::sin(theta), d;
  EXPECT_MATRIX_NEAR(radian_tmatrix(0, a, d, theta), expected, 1e-15);
  // Rot_z(theta)·Trans_z(d)·Trans_x(a)·Rot_x(alpha).
  const double alpha = -0.4;
  Eigen::Matrix4d rot_x = Eigen::Matrix4d::Identity();
  rot_x.topLeftCorner<3, 3>() = rotation_about(Eigen::Vector3d::UnitX(), alpha);
  EXPECT_MATRIX_NEAR(radian_tmatrix(alpha, a, d, theta), expected * rot_x, 1e-15);
}

TEST(Transforms, RpyMatrixRoundTrip) {
  EXPECT_EQ(radian_rpy_to_tmatrix({0, 0, 0}), Eigen::Matrix3d::Identity());
  EXPECT_EQ(radian_tmatrix_to_rpy(Eigen::Matrix4d::Identity()), Eigen::Vector3d::Zero());
  // Entries of exactly ±pi check that roll and yaw stay on the same side of the branch cut as the
  // input: a result of -pi for an input of pi is 2·pi away and fails the 1e-12 tolerance.
  const std::vector<Eigen::Vector3d> angles = {{0.3, -0.4, 1.2}, {kPi, 1.5, -3.0}, {-2.0, -1.5, kPi}};
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a.transpose());
    EXPECT_MATRIX_NEAR(radian_tmatrix_to_rpy(radian_rpy_to_tmatrix(a)), a, 1e-12);
  }
  // No special case at pitch +-pi/2, but a finite answer.
  const Eigen::Vector3d gimbal = radian_tmatrix_to_rpy(radian_rpy_to_tmatrix({0.2, kPi / 2, 0.1}));
  EXPECT_TRUE(gimbal.allFinite());
  // Only pitch is checked, because at a pitch of pi/2 roll and yaw act about the same axis and
  // only a combination of the two is fixed.
  EXPECT_NEAR(gimbal[1], kPi / 2, 1e-7);
}

TEST(Transforms, TranslationAndTwelveValueForms) {
  const Eigen::Vector3d xyz(1.5, -2, 3);
  const Eigen::Matrix4d T = radian_xyz_to_tmatrix(xyz);
  EXPECT_MATRIX_NEAR(T.topLeftCorner(3, 3), Eigen::Matrix3d::Identity(), 0);
  EXPECT_EQ(T.row(3), Eigen::RowVector4d(0, 0, 0, 1));
  EXPECT_EQ(radian_tmatrix_to_xyz(T), xyz);

  Eigen::Matrix4d pose;
  pose << 1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12, 9, 9, 9, 9;
  Vector12d expected;
  expected << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;
  // The twelve values are the rotation block read row by row (1 to 9), then the translation column
  // (10 to 12); the bottom row 9, 9, 9, 9 is dropped.
  EXPECT_EQ(radian_tmatrix_to_homogeneous(pose), expected);
  EXPECT_EQ(degree_tmatrix_to_homogeneous(pose), expected);
  Eigen::Matrix4d restored = pose;
  restored.row(3) << 0, 0, 0, 1;  // any other bottom row comes back as 0, 0, 0, 1
  EXPECT_EQ(radian_homogeneous_to_tmatrix(expected), restored);
  EXPECT_EQ(degree_homogeneous_to_tmatrix(expected), restored);
  // A 3x3 matrix has no translation column, so it is rejected.
  EXPECT_THROW(radian_tmatrix_to_xyz(Eigen::Matrix3d::Identity()), std::invalid_argument);
}

TEST(AxisAngle, RodriguesMatrix) {
  EXPECT_MATRIX_NEAR(radian_axis_to_tmatrix({0.3, 0.1, 0.9}, 0), Eigen::Matrix4d::Identity(), 0);
  // The expected 7 is the (2,2) entry of cosθ·I + (1 - cosθ)·a·aᵀ with a = (0, 0, 2) left at
  // length 2, which is -1 + 2·4; the skew term adds nothing on the diagonal.
  EXPECT_DOUBLE_EQ(radian_axis_to_tmatrix({0, 0, 2}, kPi)(2, 2), 7.0);  // the axis is not normalised
  const Eigen::Vector3d axis = Eigen::Vector3d(1, -2, 0.5).normalized();
  EXPECT_MATRIX_NEAR(radian_axis_to_tmatrix(axis, 0.8).topLeftCorner<3, 3>(), rotation_about(axis, 0.8), 1e-15);
  EXPECT_MATRIX_NEAR(degree_axis_to_tmatrix(axis, 90), radian_axis_to_tmatrix(axis, kPi / 2), 1e-15);
}

TEST(AxisAngle, RoundTripIncludingHalfTurns) {
  struct Case {
    Eigen::Vector3d axis;
    double theta;
    Eigen::Vector3d expected_axis;
    double expected_theta;
  };
  const Eigen::Vector3d tilted = Eigen::Vector3d(1, 2, 3).normalized();
  // A negative angle comes back positive about the reversed axis. The cases just below pi, where
  // the sinθ-sized skew part of the matrix nearly vanishes, check that the axis still comes back
  // within 1e-10.
  const std::vector<Case> cases = {
      {{0, 0, 1}, 0.5, {0, 0, 1}, 0.5},
      {{0, 0, 1}, -0.5, {0, 0, -1}, 0.5},  // negated angle: reversed axis, positive angle
      {tilted, 2.0, tilted, 2.0},
      {{1, 0, 0}, kPi, {1, 0, 0}, kPi},
      {{0, 1, 0}, kPi, {0, 1, 0}, kPi},
      {tilted, kPi, tilted, kPi},
      {-tilted, kPi - 1e-9, -tilted, kPi - 1e-9},
      {tilted, kPi - 1e-5, tilted, kPi - 1e-5},
      {tilted, kPi - 1e-2, tilted, kPi - 1e-2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axis.transpose() << " by " << c.theta);
    const AxisAngle result = radian_tmatrix_to_axis(radian_axis_to_tmatrix(c.axis, c.theta));
    ASSERT_TRUE(result.axis.allFinite());
    EXPECT_NEAR(result.theta, c.expected_theta, 1e-12);
    if (c.expected_theta == kPi) {
      // At exactly pi the two directions are one rotation.
      EXPECT_NEAR(std::abs(result.axis.dot(c.expected_axis)), 1.0, 1e-12);
    } else {
      EXPECT_MATRIX_NEAR(result.axis, c.expected_axis, 1e-10);
    }
    // Whatever axis sign is chosen, the rebuilt matrix must match the original.
    EXPECT_MATRIX_NEAR(radian_axis_to_tmatrix(result.axis, result.theta), radian_axis_to_tmatrix(c.axis, c.theta),
                       1e-12);
  }
}

TEST(AxisAngle, IdentityAndRoundingAboveOne) {
  const AxisAngle identity = radian_tmatrix_to_axis(Eigen::Matrix3d::Identity());
  // Any axis fits a zero rotation, so the function reports the fixed z axis and an angle of
  // exactly 0.
  EXPECT_EQ(identity.axis, Eigen::Vector3d(0, 0, 1));
  EXPECT_EQ(identity.theta, 0.0);
  // (trace - 1) / 2 a hair above 1 must not give NaN.
  const Eigen::Matrix3d over = Eigen::Vector3d::Constant(1 + 4e-16).asDiagonal();
  const AxisAngle result = radian_tmatrix_to_axis(over);
  // Such a matrix is treated exactly like the identity: an angle of 0 and the same default axis.
  EXPECT_EQ(result.theta, 0.0);
  EXPECT_EQ(result.axis, Eigen::Vector3d(0, 0, 1));
}

// ---- Batched quaternion and vector helpers ----------------------------------------------

TEST(Batched, NormalizeRows) {
  Eigen::MatrixXd x(3, 2);
  // Each row is divided by its own length: (3, 4) has length 5 and becomes (0.6, 0.8), while the
  // zero row stays (0, 0) instead of turning into NaN.
  x << 3, 4, 0, 0, -5, 0;
  Eigen::MatrixXd expected(3, 2);
  expected << 0.6, 0.8, 0, 0, -1, 0;
  EXPECT_MATRIX_NEAR(normalize(x), expected, 1e-15);
  Eigen::MatrixXd q(1, 4);
  q << 0, 0, 0, 2;
  EXPECT_EQ(quat_unit(q), Eigen::RowVector4d(0, 0, 0, 1));
}

TEST(Batched, QuatFromAngleAxis) {
  Eigen::VectorXd angle(3);
  angle << 0, kPi, kPi / 2;
  Eigen::MatrixXd axis(3, 3);
  // The rows are angle-axis pairs with unnormalised axes (0, 0, 5), (0, 0, 2) and (3, 0, 0). The
  // expected rows are (sin(θ/2)·axis/|axis|, cos(θ/2)), so pi about z gives (0, 0, 1, 0).
  axis << 0, 0, 5, 0, 0, 2, 3, 0, 0;
  Eigen::MatrixXd expected(3, 4);
  expected << 0, 0, 0, 1, 0, 0, 1, 0, kHalfSqrt2, 0, 0, kHalfSqrt2;
  EXPECT_MATRIX_NEAR(quat_from_angle_axis(angle, axis), expected, 1e-15);
  // Three angles against two axis rows is a row-count mismatch, and it throws.
  EXPECT_THROW(quat_from_angle_axis(angle, Eigen::MatrixXd::Ones(2, 3)), std::invalid_argument);
}

TEST(Batched, QuatRotateInverse) {
  const Eigen::RowVector3d same = quat_rotate_inverse({0, 0, 0, 1}, {1, 1, 1});
  EXPECT_EQ(same, Eigen::RowVector3d(1, 1, 1));
  // Undoing a quarter turn about z sends x to -y.
  EXPECT_MATRIX_NEAR(quat_rotate_inverse({0, 0, kHalfSqrt2, kHalfSqrt2}, {1, 0, 0}), Eigen::RowVector3d(0, -1, 0),
                     1e-15);
  // For unit quaternions: the transposed rotation matrix applied to the vector.
  const Eigen::Vector3d v(0.4, -1.2, 2.5);
  for (const Quat& q : sample_unit_quats()) {
    const Eigen::Matrix3d R = radian_quat_to_tmatrix(q).topLeftCorner<3, 3>();
    // The row result is transposed to compare with the column product Rᵀ·v, since undoing a
    // unit-quaternion rotation applies the transposed matrix.
    EXPECT_MATRIX_NEAR(quat_rotate_inverse(q, v).transpose(), R.transpose() * v, 1e-12);
  }
}

TEST(Batched, TorchRowKEqualsTheSingleForm) {
  const std::vector<Quat> quats = sample_unit_quats();
  const auto n = static_cast<Eigen::Index>(quats.size());
  Eigen::MatrixXd q(n, 4);
  Eigen::MatrixXd v = Eigen::MatrixXd::Random(n, 3) * 5;
  for (Eigen::Index k = 0; k < n; ++k) q.row(k) = quats[k].transpose();
  q.row(0) << 0.1, -2, 0.3, 1.5;  // not unit: same formula anyway
  const Eigen::MatrixXd batch = torch_quat_rotate_inverse(q, v);
  ASSERT_EQ(batch.rows(), n);
  ASSERT_EQ(batch.cols(), 3);
  for (Eigen::Index k = 0; k < n; ++k) {
    // The check is exact: each batch row must equal the single-quaternion call on that row bit for
    // bit.
    EXPECT_EQ(batch.row(k), quat_rotate_inverse(q.row(k).transpose(), v.row(k).transpose())) << "row " << k;
  }
  // The row counts of q and v must match, and q needs four columns, so passing v, which has three,
  // as quaternions throws.
  EXPECT_THROW(torch_quat_rotate_inverse(q, v.topRows(n - 1)), std::invalid_argument);
  EXPECT_THROW(torch_quat_rotate_inverse(v, v), std::invalid_argument);
}

TEST(Batched, HorizontalSextantAngle) {
  EXPECT_EQ(radian_rp_to_horizontal_sextant_angle({0, 0}), 0.0);
  // The expected values match acos(cos(roll)·cos(pitch)): for 0.3 and 0.4 this is acos(0.87992) ≈
  // 0.49510, and for 30 and 40 degrees it is acos(0.66341) ≈ 48.439 degrees.
  EXPECT_NEAR(radian_rp_to_horizontal_sextant_angle({0.3, 0.4}), 0.49510, 5e-6);
  EXPECT_NEAR(degree_rp_to_horizontal_sextant_angle({30, 40}), 48.439, 5e-4);
  EXPECT_NEAR(degree_rp_to_horizontal_sextant_angle({0, 90}), 90.0, 1e-12);
  // A roll of 180 degrees reports 180, so the result reaches a full half-turn instead of folding
  // back toward 0.
  EXPECT_NEAR(degree_rp_to_horizontal_sextant_angle({180, 0}), 180.0, 1e-12);
}

// ---- Quintic spline ---------------------------------------------------------------------

// Derivative `order` of segment k of X at time t since the segment's start.
double spline_derivative(const Eigen::VectorXd& X, int k, int order, double t) {
  double value = 0;
  // Segment k owns X[6k] to X[6k + 5], highest power first, so power p sits at index 6k + 5 - p.
  // The factor is p·(p-1)·…·(p-order+1); for example, order 2 on the t⁵ term gives 20·t³.
  for (int power = order; power <= 5; ++power) {
    double factor = 1;
    for (int j = 0; j < order; ++j) factor *= power - j;
    value += X[6 * k + (5 - power)] * factor * std::pow(t, power - order);
  }
  return value;
}

QuinticSplineResult solve_capturing(const std::vector<double>& p, const std::vector<double>& h, std::string& out) {
  // wuciX prints to standard output, which is captured so that each test can check exactly what
  // was written.
  testing::internal::CaptureStdout();
  // Eigen::Map views the storage of the vectors without copying it, and an empty vector gives a
  // zero-size map.
  QuinticSplineResult result = wuciX(Eigen::Map<const Eigen::VectorXd>(p.data(), static_cast<Eigen::Index>(p.size())),
                                     Eigen::Map<const Eigen::VectorXd>(h.data(), static_cast<Eigen::Index>(h.size())));
  out = testing::internal::GetCapturedStdout();
  return result;
}

TEST(QuinticSpline, ThreePointCoefficients) {
  std::string printed;
  // Three points with unit durations give two segments, T holds the cumulative knot times 0, 1, 2,
  // and nothing is printed.
  const QuinticSplineResult r = solve_capturing({0, 1, 2}, {1, 1}, printed);
  ASSERT_EQ(r.result, FunctionResult::SUCCESS) << r.error;
  EXPECT_EQ(printed, "");
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(r.T, Eigen::Vector3d(0, 1, 2));
  Eigen::VectorXd expected(12);
  // Segment 0 is 0.375t⁵ - 1.875t⁴ + 2.5t³, which is 1 at t = 1. Segment 1 is 0.375t⁵ - 1.25t³ +
  // 1.875t + 1, which is 2 at t = 1. Both have slope 1.875 where they meet.
  expected << 0.375, -1.875, 2.5, 0, 0, 0, 0.375, 0, -1.25, 0, 1.875, 1;
  EXPECT_MATRIX_NEAR(r.X, expected, 1e-12);
}

TEST(QuinticSpline, PassesThroughPointsRestsAtEndsAndIsSmoothInside) {
  const std::vector<double> p = {0, 1, 3, 2, -1};
  const std::vector<double> h = {1, 2, 1, 0.5};
  std::string printed;
  const QuinticSplineResult r = solve_capturing(p, h, printed);
  ASSERT_EQ(r.result, FunctionResult::SUCCESS) << r.error;
  // Five points print 2 and 3 on separate lines, three points print nothing, and four points print
  // only 2.
  EXPECT_EQ(printed, "2\n3\n");
  ASSERT_EQ(r.n, 4);
  // T starts at 0 and adds each duration in turn: 0, 1, 3, 4, 4.5.
  EXPECT_MATRIX_NEAR(r.T, (Eigen::Vector<double, 5>(0, 1, 3, 4, 4.5)), 0);
  for (int k = 0; k < r.n; ++k) {
    SCOPED_TRACE(testing::Message() << "segment " << k);
    EXPECT_NEAR(spline_derivative(r.X, k, 0, 0), p[k], 1e-9);
    EXPECT_NEAR(spline_derivative(r.X, k, 0, h[k]), p[k + 1], 1e-9);
    if (k + 1 < r.n) {
      for (int order = 1; order <= 4; ++order) {
        EXPECT_NEAR(spline_derivative(r.X, k, order, h[k]), spline_derivative(r.X, k + 1, order, 0), 1e-8)
            << "derivative " << order;
      }
    }
  }
  // Velocity and acceleration are zero at the first and last knots.
  for (int order = 1; order <= 2; ++order) {
    EXPECT_NEAR(spline_derivative(r.X, 0, order, 0), 0, 1e-9);
    EXPECT_NEAR(spline_derivative(r.X, r.n - 1, order, h[r.n - 1]), 0, 1e-9);
  }
}

TEST(QuinticSpline, ExtraDurationsAreIgnored) {
  std::string printed;
  const QuinticSplineResult exact = solve_capturing({0, 1, 3, 2}, {1, 2, 1}, printed);
  EXPECT_EQ(printed, "2\n");
  // h has two more entries than the three segments need; only the first three count, so X and T
  // equal the exact run bit for bit.
  const QuinticSplineResult extra = solve_capturing({0, 1, 3, 2}, {1, 2, 1, 7, 8}, printed);
  ASSERT_EQ(extra.result, FunctionResult::SUCCESS);
  EXPECT_EQ(extra.X, exact.X);
  EXPECT_EQ(extra.T, exact.T);
}

TEST(QuinticSpline, Errors) {
  struct Case {
    const char* name;
    std::vector<double> p, h;
    const char* printed;
  };
  // Fewer than three points, fewer durations than segments, or a zero duration each fail with an
  // empty X and a non-empty message. The zero-duration case prints the same 2 as a successful
  // four-point run, so that check comes after the printing.
  const std::vector<Case> cases = {
      {"two points", {0, 1}, {1}, ""},
      {"no points", {}, {}, ""},
      {"too few durations", {0, 1, 3, 2}, {1, 2}, ""},
      {"zero duration", {0, 1, 3, 2}, {1, 0, 1}, "2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string printed;
    const QuinticSplineResult r = solve_capturing(c.p, c.h, printed);
    EXPECT_EQ(r.result, FunctionResult::FAIL);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.X.size(), 0);
    EXPECT_EQ(printed, c.printed);
  }
}

}  // namespace
}  // namespace tarvic_core
