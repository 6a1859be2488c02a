/*
 * Provides the shared pieces the networks rest on: a mutex-guarded random engine, parameters, and
 * a module tree whose slots and parameters are registered at construction and walked to list
 * dotted parameter names. Layers transform rows of a tensor either into a new width or in place.
 * run_layers chains a fixed list of layers through two reusable buffers, and Sequential and MLP
 * build on it. Last come a diagonal normal distribution, orthogonal initialisation and a name-list
 * formatter.
 */
#include "tarvic_core/rl/rl_nn.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::rl {

// ---- random source ----------------------------------------------------------------------

void RandomSource::seed(std::uint64_t seed) {
  // Every method holds this lock, so concurrent callers share one engine sequence without races.
  std::lock_guard lock(mutex_);
  engine_.seed(seed);
}

float RandomSource::uniform(float low, float high) {
  std::lock_guard lock(mutex_);
  return std::uniform_real_distribution<float>(low, high)(engine_);
}

void RandomSource::standard_normal(float* out, Eigen::Index count) {
  std::lock_guard lock(mutex_);
  std::normal_distribution<float> draw(0.0F, 1.0F);
  // The whole batch is drawn under one lock, so its values are consecutive in the engine's
  // sequence even with other threads drawing.
  for (Eigen::Index i = 0; i < count; ++i) out[i] = draw(engine_);
}

void RandomSource::standard_normal(double* out, Eigen::Index count) {
  std::lock_guard lock(mutex_);
  std::normal_distribution<double> draw(0.0, 1.0);
  for (Eigen::Index i = 0; i < count; ++i) out[i] = draw(engine_);
}

RandomSource& RandomSource::instance() {
  // A function-local static is created on first use, and its initialisation is thread-safe in
  // C++11 and later.
  static RandomSource source;
  return source;
}

void manual_seed(std::uint64_t seed) { RandomSource::instance().seed(seed); }

// ---- parameters ---------------------------------------------------------------------------

FunctionResult Parameter::assign(const Tensor& value) {
  // On a shape mismatch the stored value stays unchanged; the gradient switch is never touched.
  if (!value.same_shape(value_)) return FunctionResult::FAIL;
  value_ = value;
  return FunctionResult::SUCCESS;
}

// ---- modules ------------------------------------------------------------------------------

namespace {

// Indents every line after the first by two blanks, so a child's description nests.
std::string indent_tail(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // Example: "A(\n  (0): B()\n)" nested one level gets two more blanks after each of its
    // newlines.
    if (c == '\n') out += "  ";
  }
  return out;
}

std::string shape_text(const Tensor& x) {
  std::string out = "(";
  const auto shape = x.shape();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(shape[i]);
  }
  // A one-axis shape prints like a tuple, e.g. "(3,)"; a rank-0 tensor prints "()".
  if (shape.size() == 1) out += ",";
  return out + ")";
}

}  // namespace

std::string Module::describe() const {
  // Leaf modules print as "Kind()"; any other module prints one line per slot, in registration
  // order.
  if (slots_.empty()) return kind() + "()";
  std::string out = kind() + "(\n";
  for (const auto& slot : slots_) {
    // An empty slot prints "None".
    out += "  (" + slot.name + "): " + (slot.module ? indent_tail(slot.module->describe()) : std::string("None")) + "\n";
  }
  return out + ")";
}

TensorResult Module::forward(const Tensor&) const {
  return {FunctionResult::FAIL, {}, kind() + ": forward is not implemented"};
}

const ModuleSlot* Module::slot(std::string_view name) const {
  // The search is linear, and the first slot with that name wins if names repeat.
  for (const auto& s : slots_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

Module* Module::child(std::string_view name) const {
  const ModuleSlot* s = slot(name);
  return s == nullptr ? nullptr : s->module.get();
}

// Nothing checks for duplicate names; slots keep registration order, which describe and collect
// follow.
void Module::register_module(std::string name, ModulePtr module) { slots_.push_back({std::move(name), std::move(module)}); }

void Module::register_parameter(std::string name, Parameter* parameter) {
  // Only the pointer is stored, so the parameter must live as long as the module; every caller
  // here passes its own member.
  own_parameters_.push_back({std::move(name), parameter});
}

// Each module lists its own parameters first, then walks its children depth-first. seen skips a
// module reachable through two slots, and the root too, so each is listed once. Example names:
// "actor.fc0.weight", "std".
void Module::collect(const std::string& prefix, std::vector<NamedParameter>& out, std::vector<const Module*>& seen) {
  for (const auto& p : own_parameters_) out.push_back({prefix + p.name, p.parameter});
  for (const auto& s : slots_) {
    if (!s.module) continue;
    bool listed = false;
    for (const Module* m : seen) listed = listed || m == s.module.get();
    if (listed) continue;
    seen.push_back(s.module.get());
    s.module->collect(prefix + s.name + ".", out, seen);
  }
}

// The tree is walked anew on every call, so parameters() and parameter() each pay for a full
// traversal.
std::vector<NamedParameter> Module::named_parameters() {
  std::vector<NamedParameter> out;
  std::vector<const Module*> seen{this};
  collect("", out, seen);
  return out;
}

std::vector<Parameter*> Module::parameters() {
  std::vector<Parameter*> out;
  for (const auto& p : named_parameters()) out.push_back(p.parameter);
  return out;
}

Parameter* Module::parameter(std::string_view dotted_name) {
  for (const auto& p : named_parameters()) {
    if (p.name == dotted_name) return p.parameter;
  }
  return nullptr;
}

TensorResult check_width(const Tensor& x, Eigen::Index width, std::string_view who) {
  // A rank-0 tensor always fails; otherwise only the last axis is compared.
  if (x.rank() == 0 || x.width() != width) {
    return {FunctionResult::FAIL, {},
            fmt::format("{}: expected an input whose last axis has {} entries, got shape {}", who, width, shape_text(x))};
  }
  return {FunctionResult::SUCCESS, {}, {}};
}

void Layer::apply(Tensor& x) const {
  RowsMap in(x.storage().data(), x.rows(), x.width());
  // Layers that report an output width need a separate buffer; the others rewrite the rows in
  // place.
  if (auto width = output_width()) {
    Tensor::Storage out(x.rows(), *width);
    run_into(in, RowsMap(out.data(), out.rows(), out.cols()));
    x = Tensor::from_storage(std::move(out), x.rank());
  } else {
    run_in_place(in);
  }
}

TensorResult Layer::forward(const Tensor& x) const {
  // Only layers that report an input width are checked; activations accept any width.
  if (auto width = input_width()) {
    TensorResult checked = check_width(x, *width, kind());
    if (checked.result != FunctionResult::SUCCESS) return checked;
  }
  TensorResult out{FunctionResult::SUCCESS, x, {}};
  apply(out.tensor);
  return out;
}

Tensor run_layers(const std::vector<const Layer*>& layers, const Tensor& input) {
  // Two buffers are kept per thread and grow but never shrink, so repeated passes avoid new
  // allocations.
  thread_local std::vector<float> buffers[2];
  const Eigen::Index rows = input.rows();
  Eigen::Index widest = input.width();
  for (const Layer* layer : layers) {
    // The largest width over the input and every output, so both buffers fit every intermediate.
    // Example: 4 rows, input 48, outputs 256, 128 and 12 need 4·256 = 1024 floats.
    if (layer != nullptr) widest = std::max(widest, layer->output_width().value_or(0));
  }
  const auto needed = static_cast<std::size_t>(rows * widest);
  for (auto& buffer : buffers) {
    if (buffer.size() < needed) buffer.resize(needed);
  }
  int current = 0;
  Eigen::Index width = input.width();
  // The input is copied in, so the caller's tensor is never written.
  RowsMap(buffers[0].data(), rows, width) = input.storage();
  for (const Layer* layer : layers) {
    if (layer == nullptr) continue;
    RowsMap x(buffers[current].data(), rows, width);
    if (auto out_width = layer->output_width()) {
      // The result goes to the other buffer, then the roles swap. Example: fc0 writes buffer 1,
      // act0 works in place there, and fc1 writes back into buffer 0.
      layer->run_into(x, RowsMap(buffers[1 - current].data(), rows, *out_width));
      current = 1 - current;
      width = *out_width;
    } else {
      layer->run_in_place(x);
    }
  }
  // The result is copied out of the thread-local buffer, so the next call cannot overwrite it; the
  // input's rank is kept.
  return Tensor::from_storage(Tensor::Storage(RowsMap(buffers[current].data(), rows, width)), input.rank());
}

// ---- layers -------------------------------------------------------------------------------

namespace {

Tensor uniform_tensor(Eigen::Index rows, Eigen::Index cols, int rank, float bound) {
  Tensor::Storage m(rows, cols);
  auto& source = RandomSource::instance();
  // Every draw uses the global source, so layers built in a different order get different weights
  // for the same seed.
  for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = source.uniform(-bound, bound);
  return Tensor::from_storage(std::move(m), rank);
}

float fan_in_bound(Eigen::Index in_features) {
  // Example: 256 inputs give a bound of 0.0625; zero inputs give a bound of 0.
  return in_features > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(in_features))) : 0.0F;
}

}  // namespace

Linear::Linear(Eigen::Index in_features, Eigen::Index out_features)
    : in_features_(in_features),
      out_features_(out_features),
      weight_(uniform_tensor(out_features, in_features, 2, fan_in_bound(in_features))),
      bias_(uniform_tensor(1, out_features, 1, fan_in_bound(in_features))) {
  register_parameter("weight", &weight_);
  register_parameter("bias", &bias_);
}

std::string Linear::describe() const {
  return fmt::format("Linear(in_features={}, out_features={}, bias=True)", in_features_, out_features_);
}

void Linear::run_into(const RowsMap& x, RowsMap out) const {
  // Computes out = x·Wᵀ + b, with W stored out×in. Example: 4×48 rows and a 256×48 W give 4×256.
  out.noalias() = x * weight_.value().storage().transpose();
  out.rowwise() += bias_.value().storage().row(0);
}

void ELU::run_in_place(RowsMap x) const {
  auto a = x.array();
  // Positive entries stay; the rest become alpha·(eˣ − 1), and expm1 keeps small values accurate.
  a = (a > 0.0F).select(a, alpha * a.expm1());
}

void SELU::run_in_place(RowsMap x) const {
  constexpr auto kScale = static_cast<float>(scale);
  constexpr auto kScaledAlpha = static_cast<float>(scale * alpha);
  auto a = x.array();
  a = (a > 0.0F).select(kScale * a, kScaledAlpha * a.expm1());
}

void ReLU::run_in_place(RowsMap x) const {
  auto a = x.array();
  a = a.max(0.0F);
}

void LeakyReLU::run_in_place(RowsMap x) const {
  auto a = x.array();
  a = (a >= 0.0F).select(a, negative_slope * a);
}

void Tanh::run_in_place(RowsMap x) const {
  auto a = x.array();
  a = a.tanh();
}

void Sigmoid::run_in_place(RowsMap x) const {
  auto a = x.array();
  // Computes 1 / (1 + e⁻ˣ) element by element.
  a = (1.0F + (-a).exp()).inverse();
}

BatchNorm::BatchNorm(Eigen::Index num_features)
    : num_features_(num_features),
      weight_(Tensor::full(num_features, 1.0F)),
      bias_(Tensor::full(num_features, 0.0F)),
      running_mean_(Tensor::full(num_features, 0.0F)),
      running_var_(Tensor::full(num_features, 1.0F)) {
  register_parameter("weight", &weight_);
  register_parameter("bias", &bias_);
}

std::string BatchNorm::describe() const {
  return fmt::format("BatchNorm({}, eps=1e-05, affine=True, track_running_stats=True)", num_features_);
}

void BatchNorm::run_in_place(RowsMap x) const {
  // Uses only the running statistics, never the batch's own, so each row's result does not depend
  // on the other rows.
  const auto scale = (running_var_.storage().array() + kNormEpsilon).rsqrt() * weight_.value().storage().array();
  const Eigen::Array<float, 1, Eigen::Dynamic> factor = scale;
  const Eigen::Array<float, 1, Eigen::Dynamic> shift =
      bias_.value().storage().array() - running_mean_.storage().array() * factor;
  auto a = x.array();
  a.rowwise() *= factor;
  a.rowwise() += shift;
}

FunctionResult BatchNorm::set_running_mean(const Tensor& mean) {
  // On a shape mismatch the running mean stays unchanged; set_running_var below follows the same
  // rule.
  if (!mean.same_shape(running_mean_)) return FunctionResult::FAIL;
  running_mean_ = mean;
  return FunctionResult::SUCCESS;
}

FunctionResult BatchNorm::set_running_var(const Tensor& var) {
  if (!var.same_shape(running_var_)) return FunctionResult::FAIL;
  running_var_ = var;
  return FunctionResult::SUCCESS;
}

namespace {

// Each row to mean 0 and (biased) variance 1 over its entries.
void normalise_rows(RowsMap& m) {
  // A zero-width row has no mean to take, so nothing is done.
  if (m.cols() == 0) return;
  for (Eigen::Index r = 0; r < m.rows(); ++r) {
    auto row = m.row(r).array();
    const float mean = row.mean();
    row -= mean;
    const float var = row.square().mean();
    // The variance divides by the width. Example: the row [1, 3] has mean 2, centres to [−1, 1]
    // with variance 1, and ends near [−1, 1].
    row *= 1.0F / std::sqrt(var + kNormEpsilon);
  }
}

}  // namespace

LayerNorm::LayerNorm(Eigen::Index normalized_shape)
    : width_(normalized_shape),
      weight_(Tensor::full(normalized_shape, 1.0F)),
      bias_(Tensor::full(normalized_shape, 0.0F)) {
  register_parameter("weight", &weight_);
  register_parameter("bias", &bias_);
}

std::string LayerNorm::describe() const {
  return fmt::format("LayerNorm(({},), eps=1e-05, elementwise_affine=True)", width_);
}

void LayerNorm::run_in_place(RowsMap x) const {
  normalise_rows(x);
  auto a = x.array();
  // After normalising, each feature gets its own weight and bias.
  a.rowwise() *= weight_.value().storage().array().row(0);
  a.rowwise() += bias_.value().storage().array().row(0);
}

std::string InstanceNorm::describe() const {
  return fmt::format("InstanceNorm({}, eps=1e-05, affine=False, track_running_stats=False)", num_features_);
}

// Each row is normalised exactly as in LayerNorm, with no weight or bias after it.
void InstanceNorm::run_in_place(RowsMap x) const { normalise_rows(x); }

void Softmax::run_in_place(RowsMap x) const {
  auto& m = x;
  for (Eigen::Index r = 0; r < m.rows(); ++r) {
    auto row = m.row(r).array();
    if (row.size() == 0) continue;
    // Subtracting the row maximum keeps exp from overflowing. Example: [1, 2, 3] becomes exp of
    // [−2, −1, 0], then it is divided by the sum.
    row = (row - row.maxCoeff()).exp();
    row /= row.sum();
  }
}

Sequential::Sequential(std::vector<std::shared_ptr<Layer>> layers) : layers_(std::move(layers)) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // Slots are named "0", "1", ..., so parameters read "0.weight", "2.bias" and so on.
    register_module(std::to_string(i), layers_[i]);
    pass_.push_back(layers_[i].get());
  }
}

Layer* Sequential::at(std::size_t position) const {
  // An out-of-range position gives nullptr, and so does linear() below for a layer that is not
  // Linear.
  return position < layers_.size() ? layers_[position].get() : nullptr;
}

Linear* Sequential::linear(std::size_t position) const { return dynamic_cast<Linear*>(at(position)); }

std::optional<Eigen::Index> Sequential::input_width() const {
  // The first layer that reports a width sets it; null entries and width-free activations are
  // skipped.
  for (const auto& layer : layers_) {
    if (layer) {
      if (auto width = layer->input_width()) return width;
    }
  }
  return std::nullopt;
}

TensorResult Sequential::forward(const Tensor& x) const {
  // With no layer reporting a width, the input goes through unchecked.
  if (auto width = input_width()) {
    TensorResult checked = check_width(x, *width, kind());
    if (checked.result != FunctionResult::SUCCESS) return checked;
  }
  return {FunctionResult::SUCCESS, run_layers(pass_, x), {}};
}

// ---- distribution and initialisation --------------------------------------------------

namespace {

// Sums each row of per-element terms: a matrix gives one value per row, a vector one number.
Tensor sum_last_axis(const Tensor& like, const Eigen::ArrayXXd& terms) {
  Tensor::Storage sums(1, terms.rows());
  for (Eigen::Index r = 0; r < terms.rows(); ++r) sums(0, r) = static_cast<float>(terms.row(r).sum());
  // A rank-2 batch gives one value per row as a vector; otherwise the single row's sum becomes a
  // scalar.
  if (like.rank() == 2) return Tensor::from_storage(std::move(sums), 1);
  return Tensor::scalar(sums(0, 0));
}

}  // namespace

Tensor Normal::sample() const {
  Tensor::Storage noise(mean_.rows(), mean_.width());
  RandomSource::instance().standard_normal(noise.data(), noise.size());
  // Each entry is μ + σ·ε, with ε standard normal noise drawn in the mean's shape.
  Tensor::Storage draw = mean_.storage().array() + stddev_.storage().array() * noise.array();
  return Tensor::from_storage(std::move(draw), mean_.rank());
}

TensorResult Normal::log_prob(const Tensor& value) const {
  if (!value.same_shape(mean_)) {
    return {FunctionResult::FAIL, {},
            fmt::format("log_prob: expected actions of shape {}, got {}", shape_text(mean_), shape_text(value))};
  }
  // Done in double for the logs and sums, then narrowed to float when summed.
  const Eigen::ArrayXXd a = value.storage().cast<double>().array();
  const Eigen::ArrayXXd mu = mean_.storage().cast<double>().array();
  const Eigen::ArrayXXd sigma = stddev_.storage().cast<double>().array();
  // Each element is −(a − μ)²/(2σ²) − log σ minus the constant kHalfLogTwoPi. Example: a = μ with
  // σ = 1 leaves only that constant, negated.
  const Eigen::ArrayXXd terms = -(a - mu).square() / (2.0 * sigma.square()) - sigma.log() - kHalfLogTwoPi;
  return {FunctionResult::SUCCESS, sum_last_axis(mean_, terms), {}};
}

Tensor Normal::entropy() const {
  const Eigen::ArrayXXd sigma = stddev_.storage().cast<double>().array();
  // The entropy of each element grows with log σ; at σ = 1 only the constants remain.
  const Eigen::ArrayXXd terms = 0.5 + kHalfLogTwoPi + sigma.log();
  return sum_last_axis(mean_, terms);
}

void orthogonal_(Tensor& w, double gain) {
  const Eigen::Index rows = w.rows();
  const Eigen::Index cols = w.width();
  // An empty weight is left as it is, and nothing is drawn from the random source.
  if (rows == 0 || cols == 0) return;
  // Work on the tall orientation, so QR gives orthonormal columns; transpose back after.
  const bool transposed = rows < cols;
  const Eigen::Index tall = transposed ? cols : rows;
  const Eigen::Index narrow = transposed ? rows : cols;
  Eigen::MatrixXd draw(tall, narrow);
  RandomSource::instance().standard_normal(draw.data(), draw.size());
  const Eigen::HouseholderQR<Eigen::MatrixXd> qr(draw);
  // Multiplying by a tall identity keeps only the first narrow columns of the full Q.
  Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(tall, narrow);
  // Signs of R's diagonal make the draw uniform over orthogonal matrices.
  const Eigen::VectorXd diagonal = qr.matrixQR().diagonal();
  for (Eigen::Index j = 0; j < narrow; ++j) {
    if (diagonal[j] < 0) q.col(j) = -q.col(j);
  }
  // The gain scales every entry, so each column or row has length equal to the gain.
  q *= gain;
  if (transposed) {
    w.storage() = q.transpose().cast<float>();
  } else {
    w.storage() = q.cast<float>();
  }
}

std::string quoted_name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    // Each name is written through py_repr, and the names are joined with ", " inside brackets; an
    // empty list gives "[]".
    out += py_repr(std::string_view(names[i]));
  }
  return out + "]";
}

}  // namespace tarvic_core::rl
