#pragma once
// The tensors of the learned-controller networks and of the batched pose helpers.
//
// A tensor here is what a controller program hands a network: one observation (a vector),
// a batch of them (a matrix with one row per observation), or a single number (what a sum
// over the last axis of a vector leaves). That covers every shape the networks and the pose
// toolkit use, and keeps the data in one row-major Eigen matrix, so an observation row is
// contiguous and a layer works on a batch with one matrix product.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tarvic_core::rl {

template <class Scalar>
class BasicTensor {
 public:
  using Storage = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

  // An empty vector.
  BasicTensor() : storage_(1, 0) {}
  // A vector: BasicTensor{1, 2, 3}.
  BasicTensor(std::initializer_list<Scalar> values) : rank_(1), storage_(1, static_cast<Eigen::Index>(values.size())) {
    Eigen::Index i = 0;
    for (Scalar v : values) storage_(0, i++) = v;
  }
  // A matrix, one inner list per row: BasicTensor{{1, 2}, {3, 4}}. Rows of unequal length
  // give an empty 0x0 matrix, which every operation then refuses for its width.
  BasicTensor(std::initializer_list<std::initializer_list<Scalar>> rows) : rank_(2) {
    const Eigen::Index cols = rows.size() == 0 ? 0 : static_cast<Eigen::Index>(rows.begin()->size());
    storage_.resize(static_cast<Eigen::Index>(rows.size()), cols);
    Eigen::Index r = 0;
    for (const auto& row : rows) {
      if (static_cast<Eigen::Index>(row.size()) != cols) {
        storage_.resize(0, 0);
        return;
      }
      Eigen::Index c = 0;
      for (Scalar v : row) storage_(r, c++) = v;
      ++r;
    }
  }

  static BasicTensor scalar(Scalar value) {
    BasicTensor t;
    t.rank_ = 0;
    t.storage_.resize(1, 1);
    t.storage_(0, 0) = value;
    return t;
  }
  // A vector of n entries, each `value`.
  static BasicTensor full(Eigen::Index n, Scalar value) {
    BasicTensor t;
    t.storage_ = Storage::Constant(1, n, value);
    return t;
  }
  // A vector from any Eigen vector (row or column).
  template <class Derived>
  static BasicTensor vector(const Eigen::DenseBase<Derived>& values) {
    BasicTensor t;
    t.storage_.resize(1, values.size());
    Eigen::Index i = 0;
    for (Eigen::Index r = 0; r < values.rows(); ++r)
      for (Eigen::Index c = 0; c < values.cols(); ++c) t.storage_(0, i++) = static_cast<Scalar>(values(r, c));
    return t;
  }
  // A matrix (one row per observation) from any Eigen matrix.
  template <class Derived>
  static BasicTensor matrix(const Eigen::DenseBase<Derived>& values) {
    BasicTensor t;
    t.rank_ = 2;
    t.storage_ = values.template cast<Scalar>();
    return t;
  }
  // Wraps storage that already has the intended layout: rank 1 and 0 need exactly one row.
  static BasicTensor from_storage(Storage storage, int rank) {
    BasicTensor t;
    t.rank_ = rank;
    t.storage_ = std::move(storage);
    return t;
  }

  int rank() const { return rank_; }
  // Number of rows of the storage: the batch size of a matrix, 1 otherwise.
  Eigen::Index rows() const { return storage_.rows(); }
  // The width of the last axis (1 for a single number).
  Eigen::Index width() const { return storage_.cols(); }
  Eigen::Index size() const { return storage_.size(); }
  // The shape as a list of sizes: {} for a number, {n} for a vector, {rows, n} for a matrix.
  std::vector<Eigen::Index> shape() const {
    if (rank_ == 0) return {};
    if (rank_ == 1) return {storage_.cols()};
    return {storage_.rows(), storage_.cols()};
  }
  bool same_shape(const BasicTensor& other) const {
    return rank_ == other.rank_ && storage_.rows() == other.storage_.rows() && storage_.cols() == other.storage_.cols();
  }

  Storage& storage() { return storage_; }
  const Storage& storage() const { return storage_; }
  Scalar& operator()(Eigen::Index i) { return storage_(0, i); }
  Scalar operator()(Eigen::Index i) const { return storage_(0, i); }
  Scalar& operator()(Eigen::Index r, Eigen::Index c) { return storage_(r, c); }
  Scalar operator()(Eigen::Index r, Eigen::Index c) const { return storage_(r, c); }
  Scalar item() const { return storage_(0, 0); }

  template <class Other>
  BasicTensor<Other> cast() const {
    return BasicTensor<Other>::from_storage(storage_.template cast<Other>(), rank_);
  }

  // Printed form: a number, [a, b] for a vector, [[a, b], [c, d]] for a matrix, each real in
  // its shortest round-trip form (1.0, -0.0, 1e-05).
  std::string to_string() const;

 private:
  int rank_ = 1;
  Storage storage_;
};

using Tensor = BasicTensor<float>;    // the networks' number type
using TensorD = BasicTensor<double>;  // the pose toolkit's batched forms

// The printed form of any Eigen matrix as nested rows, [[a, b], [c, d]] (a 1x3 row prints as
// [[x, y, z]]), in the same number form as BasicTensor::to_string.
std::string matrix_to_string(const Eigen::Ref<const Eigen::MatrixXd>& m);

extern template class BasicTensor<float>;
extern template class BasicTensor<double>;

}  // namespace tarvic_core::rl
