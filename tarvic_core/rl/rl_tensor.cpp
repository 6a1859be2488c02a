/*
 * Prints tensors and Eigen matrices as bracketed lists, one per row, with every number in the
 * shortest text that reads back as the same value; py_repr gives the double text, and the float
 * overload shortens it when a shorter decimal still reads back as the float. The explicit
 * instantiations at the end supply the float and double members that the header declares extern.
 */
#include "tarvic_core/rl/rl_tensor.hpp"

#include <cstdio>
#include <cstdlib>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::rl {

namespace {

// A float prints as the shortest text that reads back as the same float (0.1f as 0.1, not
// 0.10000000149011612), a double as the shortest for the double.
std::string number_text(float value) {
  // The full double text of the widened float is the fallback and the length to beat; a NaN never
  // compares equal, so it always ends here.
  const std::string text = py_repr(static_cast<double>(value));
  for (int precision = 1; precision <= 9; ++precision) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
    // Example: 0.1f matches at precision 1 as "0.1", whose py_repr "0.1" is shorter than
    // "0.10000000149011612", so "0.1" is returned.
    if (std::strtof(buffer, nullptr) == value) {
      const std::string candidate = py_repr(std::strtod(buffer, nullptr));
      return candidate.size() < text.size() ? candidate : text;
    }
  }
  return text;
}
std::string number_text(double value) { return py_repr(value); }

template <class Storage>
std::string row_text(const Storage& m, Eigen::Index r) {
  std::string out = "[";
  for (Eigen::Index c = 0; c < m.cols(); ++c) {
    if (c > 0) out += ", ";
    out += number_text(m(r, c));
  }
  return out + "]";
}

template <class Storage>
std::string rows_text(const Storage& m) {
  std::string out = "[";
  for (Eigen::Index r = 0; r < m.rows(); ++r) {
    if (r > 0) out += ", ";
    out += row_text(m, r);
  }
  return out + "]";
}

}  // namespace

template <class Scalar>
std::string BasicTensor<Scalar>::to_string() const {
  // A rank-0 tensor keeps its number at (0, 0); a rank-1 tensor keeps its entries in row 0.
  if (rank_ == 0) return number_text(storage_(0, 0));
  if (rank_ == 1) return row_text(storage_, 0);
  return rows_text(storage_);
}

std::string matrix_to_string(const Eigen::Ref<const Eigen::MatrixXd>& m) { return rows_text(m); }

template class BasicTensor<float>;
template class BasicTensor<double>;

}  // namespace tarvic_core::rl
