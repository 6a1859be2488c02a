/*
 * Wraps the tarvic_core rotation and transform routines in ToolResult answers: each entry point
 * checks the size of its vector or matrix argument, turns degrees into radians where it needs to,
 * and calls the core routine, so a short argument gives FAIL with a readable reason instead of an
 * out-of-range read. Most degree forms either scale the input before the core call or run the
 * radian form and scale its answer through map. The quaternion conversion uses the trace formula
 * directly and hands rotations near a half-turn to the core routine. The TensorD forms check rank,
 * width and row counts before calling the batched core routines.
 */
#include "tarvic_core/rl/rl_robot_tool.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tarvic_core::rl::rl_robot_tool {

namespace {

constexpr double kPi = 3.141592653589793;
// Multiplies an angle in degrees, e.g. 90 · π/180 = π/2 ≈ 1.5708.
constexpr double kDegreeToRadian = kPi / 180.0;
constexpr double kRadianToDegree = 180.0 / kPi;
// Below this 1 + trace(R) (rotations within about 0.06 degrees of a half-turn) the trace
// form's w carries a relative error of 1e-10 or more from the rounding of R's entries; the
// largest diagonal term's form is exact to rounding there.
constexpr double kHalfTurnTrace = 1e-6;

// A success carries the value and an empty error text.
template <class T>
ToolResult<T> ok(T value) {
  return {FunctionResult::SUCCESS, std::move(value), {}};
}

// A failure carries no value; map and the callers test the optional value to tell the two cases
// apart.
template <class T>
ToolResult<T> fail(std::string error) {
  return {FunctionResult::FAIL, std::nullopt, std::move(error)};
}

// Answers nothing when v has at least `needed` elements; longer vectors pass and their extra
// elements are ignored. Otherwise the text names the function and the argument, e.g.
// "radian_rpy_to_transmatrix: rpy needs at least 3 elements, got 2".
std::optional<std::string> too_short(const VectorArg& v, std::size_t needed, const char* function, const char* name) {
  if (v.size() >= needed) return std::nullopt;
  return fmt::format("{}: {} needs at least {} elements, got {}", function, name, needed, v.size());
}

// Both dimensions are lower bounds only, so a 4x4 matrix passes a 3x3 or 3x4 check.
std::optional<std::string> too_small(const MatrixArg& T, Eigen::Index rows, Eigen::Index cols, const char* function) {
  if (T.rows() >= rows && T.cols() >= cols) return std::nullopt;
  return fmt::format("{}: needs a matrix of at least {}x{}, got {}x{}", function, rows, cols, T.rows(), T.cols());
}

// Reads only elements 0 to 2, each times `scale`; callers run too_short first, since there is no
// bounds check here.
Eigen::Vector3d first3(const VectorArg& v, double scale = 1.0) { return {v[0] * scale, v[1] * scale, v[2] * scale}; }

// Maps the result's value, keeping a failure as it is.
template <class T, class F>
auto map(const ToolResult<T>& in, F&& f) -> ToolResult<decltype(f(*in.value))> {
  using U = decltype(f(*in.value));
  // On failure f is not called, and the result code and error text are copied unchanged.
  if (!in.value) return {in.result, std::nullopt, in.error};
  return ok<U>(f(*in.value));
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

Matrix4 radian_transmatrix(double alpha, double a, double d, double theta) {
  return tarvic_core::radian_tmatrix(alpha, a, d, theta);
}

Matrix4 degree_transmatrix(double alpha, double a, double d, double theta) {
  // Only the two angles are converted; a and d are lengths and pass through as given.
  return radian_transmatrix(alpha * kDegreeToRadian, a, d, theta * kDegreeToRadian);
}

ToolResult<Matrix3> radian_rpy_to_transmatrix(const VectorArg& rpy) {
  if (auto e = too_short(rpy, 3, "radian_rpy_to_transmatrix", "rpy")) return fail<Matrix3>(*e);
  return ok<Matrix3>(tarvic_core::radian_rpy_to_tmatrix(first3(rpy)));
}

ToolResult<Matrix3> degree_rpy_to_transmatrix(const VectorArg& rpy) {
  if (auto e = too_short(rpy, 3, "degree_rpy_to_transmatrix", "rpy")) return fail<Matrix3>(*e);
  return ok<Matrix3>(tarvic_core::radian_rpy_to_tmatrix(first3(rpy, kDegreeToRadian)));
}

ToolResult<Matrix4> radian_xyz_to_transmatrix(const VectorArg& xyz) {
  if (auto e = too_short(xyz, 3, "radian_xyz_to_transmatrix", "xyz")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_xyz_to_tmatrix(first3(xyz)));
}

ToolResult<Matrix4> degree_xyz_to_transmatrix(const VectorArg& xyz) {
  if (auto e = too_short(xyz, 3, "degree_xyz_to_transmatrix", "xyz")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_xyz_to_tmatrix(first3(xyz, kDegreeToRadian)));
}

ToolResult<Matrix4> radian_axisangle_to_transmatrix(const VectorArg& axis, double theta) {
  if (auto e = too_short(axis, 3, "radian_axisangle_to_transmatrix", "axis")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_axis_to_tmatrix(first3(axis), theta));
}

ToolResult<Matrix4> degree_axisangle_to_transmatrix(const VectorArg& axis, double theta) {
  if (auto e = too_short(axis, 3, "degree_axisangle_to_transmatrix", "axis")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_axis_to_tmatrix(first3(axis), theta * kDegreeToRadian));
}

// ---- decomposition and homogeneous forms ----------------------------------------------

ToolResult<Eigen::Vector3d> radian_transmatrix_to_xyz(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 4, "radian_transmatrix_to_xyz")) return fail<Eigen::Vector3d>(*e);
  return ok<Eigen::Vector3d>(tarvic_core::radian_tmatrix_to_xyz(T));
}

ToolResult<Eigen::Vector3d> degree_transmatrix_to_xyz(const MatrixArg& T) {
  // Each component of the radian answer is multiplied by 180/π; a failure keeps the radian form's
  // error text.
  return map(radian_transmatrix_to_xyz(T), [](const Eigen::Vector3d& xyz) -> Eigen::Vector3d { return xyz * kRadianToDegree; });
}

ToolResult<Eigen::Vector3d> radian_transmatrix_to_rpy(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 3, "radian_transmatrix_to_rpy")) return fail<Eigen::Vector3d>(*e);
  return ok<Eigen::Vector3d>(tarvic_core::radian_tmatrix_to_rpy(T));
}

ToolResult<Eigen::Vector3d> degree_transmatrix_to_rpy(const MatrixArg& T) {
  return map(radian_transmatrix_to_rpy(T), [](const Eigen::Vector3d& rpy) -> Eigen::Vector3d { return rpy * kRadianToDegree; });
}

ToolResult<AxisAngle> radian_transmatrix_to_axisangle(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 3, "radian_transmatrix_to_axisangle")) return fail<AxisAngle>(*e);
  return ok<AxisAngle>(tarvic_core::radian_tmatrix_to_axis(T));
}

ToolResult<AxisAngle> degree_transmatrix_to_axisangle(const MatrixArg& T) {
  return map(radian_transmatrix_to_axisangle(T), [](const AxisAngle& aa) {
    // The axis is kept as it is; only the angle is converted to degrees.
    return AxisAngle{aa.axis, aa.theta * kRadianToDegree};
  });
}

ToolResult<Vector12d> radian_transmatrix_to_homogeneous(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 4, "radian_transmatrix_to_homogeneous")) return fail<Vector12d>(*e);
  return ok<Vector12d>(tarvic_core::radian_tmatrix_to_homogeneous(T));
}

ToolResult<Vector12d> degree_transmatrix_to_homogeneous(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 4, "degree_transmatrix_to_homogeneous")) return fail<Vector12d>(*e);
  // Every entry of T is multiplied by π/180 before the radian form, which repeats the size check
  // on the scaled copy.
  const Eigen::MatrixXd converted = T * kDegreeToRadian;
  return radian_transmatrix_to_homogeneous(converted);
}

namespace {
// Copies the first 12 elements, each times `scale`; the caller must have checked that h has at
// least 12.
Vector12d first12(const VectorArg& h, double scale) {
  Vector12d out;
  for (int i = 0; i < 12; ++i) out[i] = h[static_cast<std::size_t>(i)] * scale;
  return out;
}
}  // namespace

ToolResult<Matrix4> radian_homogeneous_to_transmatrix(const VectorArg& h) {
  if (auto e = too_short(h, 12, "radian_homogeneous_to_transmatrix", "h")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_homogeneous_to_tmatrix(first12(h, 1.0)));
}

ToolResult<Matrix4> degree_homogeneous_to_transmatrix(const VectorArg& h) {
  if (auto e = too_short(h, 12, "degree_homogeneous_to_transmatrix", "h")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_homogeneous_to_tmatrix(first12(h, kDegreeToRadian)));
}

ToolResult<double> radian_rp_to_horizontal_sextant_angle(const VectorArg& rp) {
  if (auto e = too_short(rp, 2, "radian_rp_to_horizontal_sextant_angle", "rp")) return fail<double>(*e);
  return ok<double>(tarvic_core::radian_rp_to_horizontal_sextant_angle(Eigen::Vector2d(rp[0], rp[1])));
}

ToolResult<double> degree_rp_to_horizontal_sextant_angle(const VectorArg& rp) {
  if (auto e = too_short(rp, 2, "degree_rp_to_horizontal_sextant_angle", "rp")) return fail<double>(*e);
  // The degrees go straight to the core degree routine, with no conversion here.
  return ok<double>(tarvic_core::degree_rp_to_horizontal_sextant_angle(Eigen::Vector2d(rp[0], rp[1])));
}

// ---- quaternions --------------------------------------------------------------------------

ToolResult<Quat> transmatrix_to_quaternion(const MatrixArg& T) {
  if (auto e = too_small(T, 3, 3, "transmatrix_to_quaternion")) return fail<Quat>(*e);
  // For a unit quaternion 1 + trace(R) = 4·w². For the identity this is 1 + 3 = 4, giving w = 1
  // and x = y = z = 0.
  const double one_plus_trace = 1 + T(0, 0) + T(1, 1) + T(2, 2);
  // Written as a negated comparison so that a NaN trace also takes the core routine's path.
  if (!(one_plus_trace > kHalfTurnTrace)) {
    // A half-turn: the trace form would divide by zero or take the root of a negative, and
    // just short of one it divides rounding noise by a w of the same size.
    return ok<Quat>(tarvic_core::radian_tmatrix_to_quat(T));
  }
  // Example for a quarter turn about z: the diagonal is 0, 0, 1, so 1 + trace = 2 and qw = √2/2 ≈
  // 0.7071. Then qz = (1 − (−1)) / (4 · 0.7071) ≈ 0.7071, and qx and qy are 0.
  const double qw = std::sqrt(one_plus_trace) / 2;
  const double qx = (T(2, 1) - T(1, 2)) / (4 * qw);
  const double qy = (T(0, 2) - T(2, 0)) / (4 * qw);
  const double qz = (T(1, 0) - T(0, 1)) / (4 * qw);
  return ok<Quat>(Quat(qx, qy, qz, qw));
}

ToolResult<Quat> radian_rpy_to_quaternion(const VectorArg& rpy) {
  const auto R = radian_rpy_to_transmatrix(rpy);
  // A short rpy fails here with the error text of radian_rpy_to_transmatrix.
  if (!R) return {R.result, std::nullopt, R.error};
  // The rotation is placed in the corner of an identity 4x4 because transmatrix_to_quaternion
  // reads only the top-left 3x3.
  Matrix4 T = Matrix4::Identity();
  T.topLeftCorner<3, 3>() = *R;
  return transmatrix_to_quaternion(T);
}

ToolResult<Quat> degree_rpy_to_quaternion(const VectorArg& rpy) {
  // The size is checked here so the error names this function; the converted 3-vector then passes
  // the radian form's own check.
  if (auto e = too_short(rpy, 3, "degree_rpy_to_quaternion", "rpy")) return fail<Quat>(*e);
  const Eigen::Vector3d converted = first3(rpy, kDegreeToRadian);
  return radian_rpy_to_quaternion(converted);
}

ToolResult<Matrix4> quaternion_to_transmatrix(const VectorArg& q) {
  if (auto e = too_short(q, 4, "quaternion_to_transmatrix", "q")) return fail<Matrix4>(*e);
  return ok<Matrix4>(tarvic_core::radian_quat_to_tmatrix(Quat(q[0], q[1], q[2], q[3])));
}

ToolResult<Eigen::RowVector3d> quat_rotate_inverse(const VectorArg& q, const VectorArg& v) {
  if (auto e = too_short(q, 4, "quat_rotate_inverse", "q")) return fail<Eigen::RowVector3d>(*e);
  if (auto e = too_short(v, 3, "quat_rotate_inverse", "v")) return fail<Eigen::RowVector3d>(*e);
  return ok<Eigen::RowVector3d>(tarvic_core::quat_rotate_inverse(Quat(q[0], q[1], q[2], q[3]), first3(v)));
}

ToolResult<TensorD> torch_quat_rotate_inverse(const TensorD& q, const TensorD& v) {
  // q and v must both be matrices with the same number of rows, 4 and 3 wide; the error text
  // reports both shapes.
  if (q.rank() != 2 || v.rank() != 2 || q.width() != 4 || v.width() != 3 || q.rows() != v.rows()) {
    return fail<TensorD>(fmt::format("torch_quat_rotate_inverse: needs q of N x 4 and v of N x 3, got {}x{} and {}x{}",
                                     q.rows(), q.width(), v.rows(), v.width()));
  }
  return ok<TensorD>(TensorD::matrix(tarvic_core::torch_quat_rotate_inverse(q.storage(), v.storage())));
}

// The rank of x is kept, so a vector comes back as a vector; eps is passed through to the core
// routine.
TensorD normalize(const TensorD& x, double eps) {
  // Rows of the storage are the last axis of a vector or a matrix; a number is its own row.
  return TensorD::from_storage(tarvic_core::normalize(x.storage(), eps), x.rank());
}

// The same as normalize with its default eps.
TensorD quat_unit(const TensorD& a) { return normalize(a); }

ToolResult<TensorD> quat_from_angle_axis(const TensorD& angle, const TensorD& axis) {
  // A scalar angle with one 3-vector axis, or N angles with an N x 3 axis matrix. The answer has
  // rank 1 in the first case and rank 2 in the second.
  const bool single = angle.rank() == 0 && axis.rank() == 1 && axis.width() == 3;
  const bool batch = angle.rank() == 1 && axis.rank() == 2 && axis.width() == 3 && axis.rows() == angle.width();
  if (!single && !batch) {
    return fail<TensorD>("quat_from_angle_axis: needs angles of shape S and axes of shape S followed by 3");
  }
  // The angles sit in storage row 0 both for a number (a 1x1 storage) and for a vector (a single
  // row), so this row serves both shapes.
  const Eigen::VectorXd angles = angle.storage().row(0).transpose();
  const Eigen::MatrixXd quats = tarvic_core::quat_from_angle_axis(angles, axis.storage());
  return ok<TensorD>(TensorD::from_storage(quats, single ? 1 : 2));
}

void run_demonstration(std::ostream& out) {
  // A 1x4 quaternion and a 1x3 vector, the shapes torch_quat_rotate_inverse accepts, since the
  // results are dereferenced directly.
  const TensorD q_batch{{0, 0, 0, 1}};
  const TensorD v_batch{{0, 0, -1}};
  const auto batched = torch_quat_rotate_inverse(q_batch, v_batch);
  out << "result = " << ' ' << batched->to_string() << '\n';
  // The same values run through the single-vector form, for comparison with the batched line
  // above.
  const auto single = quat_rotate_inverse({0, 0, 0, 1}, {0, 0, -1});
  out << "result = " << ' ' << matrix_to_string(*single) << '\n';
}

}  // namespace tarvic_core::rl::rl_robot_tool
