/*
 * Tests the kinematics helpers of rl_robot_tool. It checks Denavit-Hartenberg transforms, the
 * roll-pitch-yaw, translation, axis-angle, homogeneous and quaternion constructions, and the
 * decompositions that read them back. Most helpers return a wrapper with a result, an optional
 * value and an error text; a test checks it for truth before dereferencing. The rows and
 * rotation_z helpers build expected matrices. Each degree form is checked against its radian form
 * or against the degree conversion of its inputs. A final test compares the demonstration's text
 * in-process and from the built program.
 */
#include "tarvic_core/rl/rl_robot_tool.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace tarvic_core::rl::rl_robot_tool {
namespace {

// kPi is π written out to double precision. kDeg is one degree in radians, the factor the degree
// forms apply.
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr double kTol = 1e-12;

// Fills a dense matrix row by row from nested braces. The width comes from the first row, so it
// expects at least one row and rows of equal length.
Eigen::MatrixXd rows(std::initializer_list<std::initializer_list<double>> values) {
  Eigen::MatrixXd m(static_cast<Eigen::Index>(values.size()), static_cast<Eigen::Index>(values.begin()->size()));
  Eigen::Index r = 0;
  for (const auto& row : values) {
    Eigen::Index c = 0;
    for (double v : row) m(r, c++) = v;
    ++r;
  }
  return m;
}

// A homogeneous counter-clockwise rotation about z. For angle π/2, column 0 becomes (≈0, 1, 0, 0),
// so x is carried onto y.
Matrix4 rotation_z(double angle) {
  Matrix4 T = Matrix4::Identity();
  T(0, 0) = std::cos(angle);
  T(0, 1) = -std::sin(angle);
  T(1, 0) = std::sin(angle);
  T(1, 1) = std::cos(angle);
  return T;
}

// ---- construction -------------------------------------------------------------------------

TEST(RlRobotToolConstruction, DenavitHartenberg) {
  // All-zero parameters give the identity exactly, not merely approximately.
  EXPECT_EQ(radian_transmatrix(0, 0, 0, 0), Matrix4::Identity());
  // The first and fourth arguments are angles and the middle two are lengths, as the degree form
  // below shows. The lengths 0.5 and 0.2 land in the translation column at rows 1 and 2.
  const Matrix4 T = radian_transmatrix(kPi / 2, 0.5, 0.2, kPi / 2);
  EXPECT_TRUE(T.isApprox(rows({{0, 0, 1, 0}, {1, 0, 0, 0.5}, {0, 1, 0, 0.2}, {0, 0, 0, 1}}), 1e-12)) << T;
  // Entries that are zero in exact arithmetic keep their rounding: cos(π/2) is not 0.
  EXPECT_EQ(T(0, 0), std::cos(kPi / 2));
  // Shows that the function does not snap tiny values to zero; cos(π/2) is about 6e-17.
  EXPECT_NE(T(0, 0), 0.0);
  // The degree form converts alpha and theta, not a and d.
  EXPECT_TRUE(degree_transmatrix(90, 0.5, 0.2, 90).isApprox(T, 1e-12));
}

// The 3x3 result is Rz(yaw)·Ry(pitch)·Rx(roll). For (π/2, π/2, 0), Ry·Rx has first row (0, 1, 0),
// since row 0 of Ry picks row 2 of Rx.
TEST(RlRobotToolConstruction, RollPitchYawIsA3x3RotationZYX) {
  struct Case {
    Eigen::Vector3d rpy;
    Eigen::MatrixXd expected;
  };
  const std::vector<Case> cases{
      {{0, 0, 0}, Eigen::Matrix3d::Identity()},
      {{0, 0, kPi / 2}, rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}})},
      // The opposite order Rx·Ry·Rz would give (0, 0, 1), (1, 0, 0), (0, 1, 0).
      {{kPi / 2, kPi / 2, 0}, rows({{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}})},
  };
  for (const auto& c : cases) {
    const auto R = radian_rpy_to_transmatrix(c.rpy);
    ASSERT_EQ(R.result, FunctionResult::SUCCESS);
    EXPECT_EQ(R->rows(), 3);
    EXPECT_EQ(R->cols(), 3);
    // An absolute bound is used because the exact zeros carry rounding near 1e-16, which a
    // relative isApprox would judge badly.
    EXPECT_LT((*R - c.expected).cwiseAbs().maxCoeff(), 1e-15) << *R;
  }
  // All three angles are converted. Row 0, column 0 is cos 60°·cos 45° = 0.5·0.707107 = 0.353553.
  const auto D = degree_rpy_to_transmatrix({30, 45, 60});
  ASSERT_TRUE(D);
  EXPECT_LT((D->row(0) - Eigen::RowVector3d(0.353553, -0.573223, 0.739199)).cwiseAbs().maxCoeff(), 1e-6);
  EXPECT_LT((D->row(2) - Eigen::RowVector3d(-0.707107, 0.353553, 0.612372)).cwiseAbs().maxCoeff(), 1e-6);
  // The decomposition reads the 3x3 result back.
  const auto rpy = radian_transmatrix_to_rpy(*radian_rpy_to_transmatrix({0.1, 0.2, 0.3}));
  ASSERT_TRUE(rpy);
  // The decomposition inverts the construction to 1e-12 for angles well inside each angle's range.
  EXPECT_TRUE(rpy->isApprox(Eigen::Vector3d(0.1, 0.2, 0.3), 1e-12));
}

TEST(RlRobotToolConstruction, TranslationAndAxisAngle) {
  // Only the first three entries are read; the fourth, 4, appears nowhere in the result.
  const auto T = radian_xyz_to_transmatrix(std::vector<double>{1, 2, 3, 4});
  ASSERT_TRUE(T);
  EXPECT_EQ(*T, rows({{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}));
  // The degree form converts the translation too: 180 becomes π and 90 becomes π/2 in column 3.
  const auto D = degree_xyz_to_transmatrix({180, 90, 0});
  EXPECT_TRUE(D->col(3).isApprox(Eigen::Vector4d(kPi, kPi / 2, 0, 1)));

  const Eigen::MatrixXd quarter = rows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  EXPECT_LT((*radian_axisangle_to_transmatrix({0, 0, 1}, kPi / 2) - quarter).cwiseAbs().maxCoeff(), 1e-15);
  EXPECT_LT((*degree_axisangle_to_transmatrix({0, 0, 1}, 90) - quarter).cwiseAbs().maxCoeff(), 1e-15);
  // A zero angle gives the exact identity for any axis, including the zero vector.
  for (const Eigen::Vector3d axis : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 1, 0)}) {
    EXPECT_EQ(*radian_axisangle_to_transmatrix(axis, 0), Matrix4::Identity());
  }
  // The axis is used as given.
  const auto scaled = radian_axisangle_to_transmatrix({0, 0, 2}, kPi);
  // The expected diagonal follows cosθ·I + sinθ·[k]× + (1−cosθ)·k·kᵀ with k unnormalized. For k =
  // (0,0,2) and θ = π, the z entry is −1 + 2·4 = 7.
  EXPECT_TRUE(scaled->diagonal().isApprox(Eigen::Vector4d(-1, -1, 7, 1), 1e-12));
  const auto zero = radian_axisangle_to_transmatrix({0, 0, 0}, 1);
  EXPECT_NEAR((*zero)(0, 0), 0.540302, 1e-6);
  EXPECT_NEAR((*zero)(2, 2), 0.540302, 1e-6);
}

// Every function that reads a vector refuses one that is too short, and every one that
// reads a matrix refuses one that is too small: FAIL, a reason, no value.
TEST(RlRobotToolArguments, TooShortOrTooSmallGivesNoValue) {
  struct Case {
    const char* name;
    std::function<std::pair<FunctionResult, bool>()> call;  // result, has value
  };
  // Reports "has value" as true when a value exists or the error text is empty. A case therefore
  // passes only with FAIL, no value and a non-empty reason.
  auto run = [](auto r) { return std::pair<FunctionResult, bool>{r.result, r.value.has_value() || r.error.empty()}; };
  // Two entries are one short of every three-entry argument.
  const VectorArg two{1, 2};
  // 3x3 lacks the translation column that the xyz and homogeneous readers need (3x4 suffices, as
  // shown later).
  const Eigen::MatrixXd m33 = Eigen::Matrix3d::Identity();
  // 2x2 is smaller than the 3x3 rotation block that the rotation readers need.
  const Eigen::MatrixXd m22 = Eigen::Matrix2d::Identity();
  // Quaternion arguments need four entries, homogeneous ones twelve (eleven given), and the
  // sextant angle two.
  const std::vector<Case> cases{
      {"radian_rpy_to_transmatrix", [&] { return run(radian_rpy_to_transmatrix(two)); }},
      {"degree_rpy_to_transmatrix", [&] { return run(degree_rpy_to_transmatrix(two)); }},
      {"radian_xyz_to_transmatrix", [&] { return run(radian_xyz_to_transmatrix(two)); }},
      {"degree_xyz_to_transmatrix", [&] { return run(degree_xyz_to_transmatrix(two)); }},
      {"radian_axisangle_to_transmatrix", [&] { return run(radian_axisangle_to_transmatrix(two, 1)); }},
      {"degree_axisangle_to_transmatrix", [&] { return run(degree_axisangle_to_transmatrix(two, 1)); }},
      {"radian_rpy_to_quaternion", [&] { return run(radian_rpy_to_quaternion(two)); }},
      {"degree_rpy_to_quaternion", [&] { return run(degree_rpy_to_quaternion(two)); }},
      {"quaternion_to_transmatrix", [&] { return run(quaternion_to_transmatrix({0, 0, 1})); }},
      {"quat_rotate_inverse q", [&] { return run(quat_rotate_inverse({0, 0, 1}, {1, 0, 0})); }},
      {"quat_rotate_inverse v", [&] { return run(quat_rotate_inverse({0, 0, 0, 1}, two)); }},
      {"radian_homogeneous_to_transmatrix", [&] { return run(radian_homogeneous_to_transmatrix(std::vector<double>(11))); }},
      {"degree_homogeneous_to_transmatrix", [&] { return run(degree_homogeneous_to_transmatrix(std::vector<double>(11))); }},
      {"radian_rp_to_horizontal_sextant_angle", [&] { return run(radian_rp_to_horizontal_sextant_angle({1})); }},
      {"degree_rp_to_horizontal_sextant_angle", [&] { return run(degree_rp_to_horizontal_sextant_angle({1})); }},
      {"radian_transmatrix_to_xyz", [&] { return run(radian_transmatrix_to_xyz(m33)); }},
      {"degree_transmatrix_to_xyz", [&] { return run(degree_transmatrix_to_xyz(m33)); }},
      {"radian_transmatrix_to_rpy", [&] { return run(radian_transmatrix_to_rpy(m22)); }},
      {"degree_transmatrix_to_rpy", [&] { return run(degree_transmatrix_to_rpy(m22)); }},
      {"radian_transmatrix_to_axisangle", [&] { return run(radian_transmatrix_to_axisangle(m22)); }},
      {"degree_transmatrix_to_axisangle", [&] { return run(degree_transmatrix_to_axisangle(m22)); }},
      {"radian_transmatrix_to_homogeneous", [&] { return run(radian_transmatrix_to_homogeneous(m33)); }},
      {"degree_transmatrix_to_homogeneous", [&] { return run(degree_transmatrix_to_homogeneous(m33)); }},
      {"transmatrix_to_quaternion", [&] { return run(transmatrix_to_quaternion(m22)); }},
      // A matrix is no vector argument.
      {"matrix as rpy", [&] { return run(radian_rpy_to_transmatrix(Eigen::Matrix3d::Identity())); }},
  };
  for (const auto& c : cases) {
    const auto [result, has_value_or_no_reason] = c.call();
    EXPECT_EQ(result, FunctionResult::FAIL) << c.name;
    EXPECT_FALSE(has_value_or_no_reason) << c.name;
  }
  // A row vector and a std::vector serve as well as a column.
  EXPECT_TRUE(radian_rpy_to_transmatrix(Eigen::RowVector3d(0, 0, 0)));
  // Each shape is accepted as long as it has three entries.
  EXPECT_TRUE(radian_rpy_to_transmatrix(std::vector<double>{0, 0, 0}));
}

// ---- decomposition ------------------------------------------------------------------------

TEST(RlRobotToolDecomposition, IdentityAndQuarterTurn) {
  const Matrix4 I = Matrix4::Identity();
  EXPECT_EQ(*radian_transmatrix_to_xyz(I), Eigen::Vector3d::Zero());
  EXPECT_EQ(*radian_transmatrix_to_rpy(I), Eigen::Vector3d::Zero());
  // The identity has no defined axis; the function returns z with angle 0.
  const auto aa = radian_transmatrix_to_axisangle(I);
  EXPECT_EQ(aa->axis, Eigen::Vector3d(0, 0, 1));
  EXPECT_EQ(aa->theta, 0.0);
  // Twelve values: nine of the rotation block, then the translation x, y, z, as the homogeneous
  // test's last case confirms.
  Vector12d h;
  h << 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0;
  EXPECT_EQ(*radian_transmatrix_to_homogeneous(I), h);

  const Matrix4 Rz = rotation_z(kPi / 2);
  EXPECT_TRUE(radian_transmatrix_to_rpy(Rz)->isApprox(Eigen::Vector3d(0, 0, kPi / 2), 1e-12));
  EXPECT_TRUE(degree_transmatrix_to_rpy(Rz)->isApprox(Eigen::Vector3d(0, 0, 90), 1e-12));
  const auto quarter = radian_transmatrix_to_axisangle(Rz);
  EXPECT_TRUE(quarter->axis.isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));
  EXPECT_NEAR(quarter->theta, kPi / 2, 1e-12);
  const auto quarter_deg = degree_transmatrix_to_axisangle(Rz);
  EXPECT_TRUE(quarter_deg->axis.isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));
  // A looser bound than in radians, since the factor 180/π scales the rounding.
  EXPECT_NEAR(quarter_deg->theta, 90, 1e-10);

  Matrix4 P = Matrix4::Identity();
  P.block<3, 1>(0, 3) << 1, 2, 3;
  EXPECT_EQ(*radian_transmatrix_to_xyz(P), Eigen::Vector3d(1, 2, 3));
  // The degree form multiplies the translation by 180/π: 1 becomes 57.29578.
  EXPECT_TRUE(degree_transmatrix_to_xyz(P)->isApprox(Eigen::Vector3d(57.29578, 114.59156, 171.88734), 1e-6));
  // A 3x4 matrix is enough: row 3 is never read.
  EXPECT_EQ(*radian_transmatrix_to_xyz(Eigen::MatrixXd(P.topRows(3))), Eigen::Vector3d(1, 2, 3));
  // The degree forms undo each other.
  EXPECT_TRUE(degree_transmatrix_to_xyz(*degree_xyz_to_transmatrix({10, 20, 30}))->isApprox(Eigen::Vector3d(10, 20, 30)));
}

TEST(RlRobotToolDecomposition, HomogeneousForms) {
  Matrix4 T = radian_transmatrix(0.3, 1.5, -0.2, 1.1);
  // A round trip through the twelve values is exact.
  EXPECT_EQ(*radian_homogeneous_to_transmatrix(*radian_transmatrix_to_homogeneous(T)), T);
  Matrix4 odd = T;
  // A non-standard bottom row is dropped; the rebuilt matrix has 0 0 0 1 again.
  odd.row(3) << 5, 6, 7, 8;
  EXPECT_EQ(*radian_homogeneous_to_transmatrix(*radian_transmatrix_to_homogeneous(odd)), T);

  // The degree forms convert their argument, not their result.
  Vector12d expected;
  // Every one of the twelve entries is scaled by kDeg, so the identity's ones become kDeg.
  expected << kDeg, 0, 0, 0, kDeg, 0, 0, 0, kDeg, 0, 0, 0;
  EXPECT_TRUE(degree_transmatrix_to_homogeneous(Matrix4::Identity())->isApprox(expected, kTol));
  const auto D = degree_homogeneous_to_transmatrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  // The rebuilt bottom-right entry stays 1, unscaled.
  EXPECT_TRUE(D->isApprox(Eigen::Vector4d(kDeg, kDeg, kDeg, 1).asDiagonal().toDenseMatrix(), kTol));
  const auto E = degree_homogeneous_to_transmatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 180, 90, 0});
  EXPECT_TRUE(E->col(3).isApprox(Eigen::Vector4d(kPi, kPi / 2, 0, 1), kTol));
}

TEST(RlRobotToolDecomposition, HorizontalSextantAngle) {
  EXPECT_EQ(*radian_rp_to_horizontal_sextant_angle({0, 0}), 0.0);
  EXPECT_NEAR(*radian_rp_to_horizontal_sextant_angle({kPi, 0}), kPi, 1e-12);
  for (double pitch : {-2.0, 0.0, 0.7, 3.0}) EXPECT_NEAR(*radian_rp_to_horizontal_sextant_angle({kPi / 2, pitch}), kPi / 2, 1e-12);
  // All expected values here match acos(cos roll·cos pitch). For example, cos 30°·cos 40° =
  // 0.663414, and its arccosine is 48.43924°.
  EXPECT_NEAR(*degree_rp_to_horizontal_sextant_angle({30, 40}), 48.43924, 1e-5);
  // Entries after the first two are ignored.
  EXPECT_EQ(*radian_rp_to_horizontal_sextant_angle({0.3, 0.4, 2.0}), *radian_rp_to_horizontal_sextant_angle({0.3, 0.4}));
}

TEST(RlRobotToolDecomposition, PitchStaysWithinAQuarterTurn) {
  // A pitch of 2 rad lies beyond π/2. The decomposition returns pitch π−2 ≈ 1.1416 with a roll and
  // yaw that rebuild the same matrix.
  const auto R = radian_rpy_to_transmatrix({0, 2, 0});
  const auto rpy = radian_transmatrix_to_rpy(*R);
  EXPECT_NEAR((*rpy)[1], kPi - 2, 1e-12);
  EXPECT_LT((*radian_rpy_to_transmatrix(*rpy) - *R).cwiseAbs().maxCoeff(), 1e-12);
}

// Where the formulas leave their domain the results stay finite and describe the rotation.
TEST(RlRobotToolDecomposition, DomainEdgesGiveFiniteResults) {
  // Rounding pushes (trace − 1)/2 just past 1.
  const Matrix4 almost = Matrix4::Identity() * (1 + 4e-16);
  // The 3x3 trace is 3(1+4e-16), so (trace−1)/2 ≈ 1+6e-16 falls outside acos's domain. The result
  // is still exactly 0 with a finite axis.
  const auto zero_turn = radian_transmatrix_to_axisangle(almost);
  EXPECT_EQ(zero_turn->theta, 0.0);
  EXPECT_TRUE(zero_turn->axis.allFinite());

  const Eigen::Vector3d diagonal_axis = Eigen::Vector3d(1, 1, 0).normalized();
  for (const Eigen::Vector3d axis : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), diagonal_axis}) {
    // Near a half-turn, sinθ approaches 0, so an axis taken from the antisymmetric part is
    // ill-conditioned. Each case must still yield a unit axis, the angle to 1e-7, and the same
    // matrix to 1e-8.
    for (double angle : {kPi, kPi - 1e-9, kPi - 1e-5}) {
      SCOPED_TRACE(testing::Message() << axis.transpose() << " angle " << angle);
      const Matrix4 R = *radian_axisangle_to_transmatrix(axis, angle);
      const auto aa = radian_transmatrix_to_axisangle(R);
      ASSERT_TRUE(aa);
      EXPECT_TRUE(aa->axis.allFinite());
      EXPECT_NEAR(aa->axis.norm(), 1.0, 1e-9);
      EXPECT_NEAR(aa->theta, angle, 1e-7);
      EXPECT_LT((*radian_axisangle_to_transmatrix(aa->axis, aa->theta) - R).cwiseAbs().maxCoeff(), 1e-8);
    }
  }
}

// ---- quaternions --------------------------------------------------------------------------

TEST(RlRobotToolQuaternion, MatrixConversions) {
  // Quaternions are ordered (x, y, z, w), so the identity is (0, 0, 0, 1).
  EXPECT_EQ(*transmatrix_to_quaternion(Matrix4::Identity()), Quat(0, 0, 0, 1));
  EXPECT_EQ(*quaternion_to_transmatrix({0, 0, 0, 1}), Matrix4::Identity());

  const double h = std::sqrt(0.5);
  // A quarter turn about z is (0, 0, sin 45°, cos 45°).
  EXPECT_TRUE(transmatrix_to_quaternion(rotation_z(kPi / 2))->isApprox(Quat(0, 0, h, h), 1e-12));
  EXPECT_TRUE(radian_rpy_to_quaternion({0, 0, kPi / 2})->isApprox(Quat(0, 0, h, h), 1e-12));
  EXPECT_TRUE(degree_rpy_to_quaternion({0, 0, 90})->isApprox(Quat(0, 0, h, h), 1e-12));
  // A bare 3x3 rotation serves.
  EXPECT_TRUE(transmatrix_to_quaternion(rotation_z(kPi / 2).topLeftCorner<3, 3>())->isApprox(Quat(0, 0, h, h), 1e-12));

  // Away from half-turns only the trace form is used, also for a matrix that is no rotation.
  EXPECT_TRUE(transmatrix_to_quaternion(Matrix4::Identity() * 2)->isApprox(Quat(0, 0, 0, std::sqrt(7.0) / 2), 1e-12));

  // q and −q give the same matrix, and the conversion returns q, whose w of 0.8 is positive.
  const Quat q = Quat(0.1, -0.5, 0.3, 0.8).normalized();
  EXPECT_TRUE(transmatrix_to_quaternion(*quaternion_to_transmatrix(q))->isApprox(q, 1e-12));
  EXPECT_TRUE(transmatrix_to_quaternion(*quaternion_to_transmatrix(-q))->isApprox(q, 1e-12));
}

// At half-turns, w is 0 and the trace is −1. Each case must give a finite unit quaternion with w ≥
// 0 that rebuilds the matrix to 1e-9.
TEST(RlRobotToolQuaternion, HalfTurnsGiveFiniteQuaternionsWithNonNegativeW) {
  const Eigen::Vector3d diagonal_axis = Eigen::Vector3d(1, -1, 1).normalized();
  struct Case {
    const char* name;
    Eigen::MatrixXd R;
  };
  const std::vector<Case> cases{
      {"x", *radian_rpy_to_transmatrix({kPi, 0, 0})},
      {"z exact", rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
      {"y", *radian_axisangle_to_transmatrix({0, 1, 0}, kPi)},
      {"diagonal", *radian_axisangle_to_transmatrix(diagonal_axis, kPi)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = transmatrix_to_quaternion(c.R);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->allFinite());
    EXPECT_GE((*q)[3], 0.0);
    EXPECT_NEAR(q->norm(), 1.0, 1e-9);
    EXPECT_LT((quaternion_to_transmatrix(*q)->topLeftCorner(3, 3) - c.R.topLeftCorner(3, 3)).cwiseAbs().maxCoeff(), 1e-9);
  }
  const auto from_rpy = radian_rpy_to_quaternion({0, 0, kPi});
  EXPECT_TRUE(from_rpy->allFinite());
  // A yaw of π puts all weight on z, with either sign.
  EXPECT_NEAR(std::abs((*from_rpy)[2]), 1.0, 1e-12);
}

TEST(RlRobotToolQuaternion, InverseRotationSingleAndBatched) {
  // h is rounded to five places, hence the 1e-4 tolerance.
  const double h = 0.70711;
  const auto single = quat_rotate_inverse({0, 0, h, h}, {1, 0, 0});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->rows(), 1);
  EXPECT_EQ(single->cols(), 3);
  // The inverse of a quarter turn about z carries x onto −y.
  EXPECT_TRUE(single->isApprox(Eigen::RowVector3d(0, -1, 0), 1e-4)) << *single;
  const auto batch = torch_quat_rotate_inverse(TensorD{{0, 0, h, h}}, TensorD{{1, 0, 0}});
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->shape(), (std::vector<Eigen::Index>{1, 3}));
  EXPECT_EQ(batch->storage().row(0), *single);

  // The identity leaves v unchanged.
  EXPECT_EQ(*quat_rotate_inverse({0, 0, 0, 1}, {0.3, -2, 5}), Eigen::RowVector3d(0.3, -2, 5));

  // Each batched row is the single result of that row, bit for bit.
  std::mt19937 gen(3);
  // Seed 3 makes the random batch repeatable. The quaternions are not normalized, and each row
  // must still equal the single result.
  std::uniform_real_distribution<double> u(-1, 1);
  Eigen::MatrixXd q(6, 4), v(6, 3);
  for (Eigen::Index i = 0; i < q.size(); ++i) q.data()[i] = u(gen);
  for (Eigen::Index i = 0; i < v.size(); ++i) v.data()[i] = u(gen);
  const auto rows_out = torch_quat_rotate_inverse(TensorD::matrix(q), TensorD::matrix(v));
  ASSERT_TRUE(rows_out);
  for (Eigen::Index k = 0; k < 6; ++k) {
    EXPECT_EQ(rows_out->storage().row(k), *quat_rotate_inverse(q.row(k), v.row(k))) << k;
  }
  // Six quaternion rows against five vector rows is refused.
  EXPECT_EQ(torch_quat_rotate_inverse(TensorD::matrix(q), TensorD::matrix(v.topRows(5))).result, FunctionResult::FAIL);
  // One-dimensional tensors are refused by the batched form.
  EXPECT_EQ(torch_quat_rotate_inverse(TensorD{0, 0, 0, 1}, TensorD{0, 0, -1}).result, FunctionResult::FAIL);
}

TEST(RlRobotToolQuaternion, NormalizeAndQuaternionsFromAngleAndAxis) {
  const TensorD unit = normalize(TensorD{3, 4});
  EXPECT_EQ(unit.shape(), (std::vector<Eigen::Index>{2}));
  EXPECT_NEAR(unit(0), 0.6, kTol);
  EXPECT_NEAR(unit(1), 0.8, kTol);
  EXPECT_EQ(normalize(TensorD{0, 0, 0}).storage(), TensorD({0, 0, 0}).storage());
  // The divisor has a floor. 1e-12 comes out as 1e-3, as if divided by 1e-9, and the zero vector
  // stays zero instead of NaN.
  const TensorD tiny = normalize(TensorD{1e-12, 0});
  EXPECT_NEAR(tiny(0), 1e-3, 1e-15);
  // Normalization is per row: (0, 2) becomes (0, 1).
  const TensorD batch = normalize(TensorD{{3, 4}, {0, 2}});
  EXPECT_NEAR(batch(1, 1), 1.0, kTol);
  EXPECT_NEAR(quat_unit(TensorD{{0, 0, 0, 2}})(0, 3), 1.0, kTol);

  // Here the axis is normalized, unlike in radian_axisangle_to_transmatrix. A quarter turn about
  // (2, 0, 0) gives (sin 45°, 0, 0, cos 45°).
  const auto q = quat_from_angle_axis(TensorD{kPi / 2}, TensorD{{2, 0, 0}});
  ASSERT_TRUE(q);
  EXPECT_EQ(q->shape(), (std::vector<Eigen::Index>{1, 4}));
  EXPECT_TRUE(q->storage().row(0).isApprox(Eigen::RowVector4d(std::sqrt(0.5), 0, 0, std::sqrt(0.5)), 1e-12));
  // A zero angle with a zero axis gives the identity quaternion exactly.
  const auto identity = quat_from_angle_axis(TensorD{0}, TensorD{{0, 0, 0}});
  EXPECT_EQ(identity->storage().row(0), Eigen::RowVector4d(0, 0, 0, 1));
  // A scalar angle with a one-dimensional axis gives a single quaternion of shape {4}. Its z is
  // sin(π/2) = 1.
  const auto single = quat_from_angle_axis(TensorD::scalar(kPi), TensorD{0, 0, 3});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->shape(), (std::vector<Eigen::Index>{4}));
  EXPECT_NEAR((*single)(2), 1.0, kTol);
  // Two angles against one axis row is refused, as is an axis of width 2.
  EXPECT_EQ(quat_from_angle_axis(TensorD{1, 2}, TensorD{{0, 0, 1}}).result, FunctionResult::FAIL);
  EXPECT_EQ(quat_from_angle_axis(TensorD{1}, TensorD{{0, 1}}).result, FunctionResult::FAIL);
}

TEST(RlRobotToolDemonstration, PrintsTheDownwardVectorTwice) {
  std::ostringstream out;
  // The in-process run is checked before the skip below, so it counts even when the program is not
  // built.
  run_demonstration(out);
  EXPECT_EQ(out.str(), "result =  [[0.0, 0.0, -1.0]]\nresult =  [[0.0, 0.0, -1.0]]\n");

  const std::string program = std::string(TARVIC_TEST_BINARY_DIR) + "/rl_robot_tool";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;
  // Each read and the exit wait are bounded at five seconds, so a stuck program fails instead of
  // hanging the suite.
  testing_support::ChildProcess child({program});
  EXPECT_EQ(child.read_line(std::chrono::seconds(5)), "result =  [[0.0, 0.0, -1.0]]");
  EXPECT_EQ(child.read_line(std::chrono::seconds(5)), "result =  [[0.0, 0.0, -1.0]]");
  EXPECT_EQ(child.wait(std::chrono::seconds(5)), 0);
}

}  // namespace
}  // namespace tarvic_core::rl::rl_robot_tool
