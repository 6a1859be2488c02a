#pragma once
// The small network layer the learned-controller networks are built on: modules with
// ordered named child slots and learnable parameters, the layers the networks use, a
// normal distribution, orthogonal initialisation and one seedable random source.
//
// Nothing here trains. A controller program builds a network, assigns the trained values
// (Parameter::assign, found by member and position or by dotted slot name) and evaluates.
// Evaluations never throw: they answer a TensorResult whose `result` is FAIL, with the
// reason in `error`, for an input of the wrong width.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/rl/rl_tensor.hpp"

namespace tarvic_core::rl {

struct TensorResult {
  FunctionResult result = FunctionResult::FAIL;
  Tensor tensor;
  std::string error;  // why result is FAIL
};

// What a network's create() answers: the network, or FAIL with the reason.
template <class Network>
struct CreateResult {
  FunctionResult result = FunctionResult::FAIL;
  std::unique_ptr<Network> network;
  std::string error;  // why result is FAIL
};

// ---- random source ----------------------------------------------------------------------

// The one random source of layer initialisation, orthogonal initialisation and sampling.
// Seeding it makes a program's networks and samples repeat exactly. Thread-safe.
class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed = 5489u) : engine_(seed) {}
  void seed(std::uint64_t seed);
  float uniform(float low, float high);
  // Fills `out` with draws from N(0, 1), under one lock.
  void standard_normal(float* out, Eigen::Index count);
  void standard_normal(double* out, Eigen::Index count);

  static RandomSource& instance();

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

// Seeds the process-wide random source.
void manual_seed(std::uint64_t seed);

// ---- parameters ---------------------------------------------------------------------------

// A learnable tensor. The gradient switch is a flag only (nothing here trains); it records
// whether a trainer would update the value.
class Parameter {
 public:
  explicit Parameter(Tensor value, bool requires_grad = true)
      : value_(std::move(value)), requires_grad_(requires_grad) {}
  const Tensor& value() const { return value_; }
  // Replaces the value by one of exactly the same shape; FAIL (value unchanged) otherwise.
  FunctionResult assign(const Tensor& value);
  bool requires_grad() const { return requires_grad_; }
  void set_requires_grad(bool on) { requires_grad_ = on; }
  // Direct access for initialisers of this layer; the shape must not change.
  Tensor& mutable_value() { return value_; }

 private:
  Tensor value_;
  bool requires_grad_;
};

struct NamedParameter {
  std::string name;  // dotted path: "fc0.weight", "actor.0.bias", "std"
  Parameter* parameter;
};

// ---- modules ------------------------------------------------------------------------------

class Module;
using ModulePtr = std::shared_ptr<Module>;

struct ModuleSlot {
  std::string name;
  ModulePtr module;  // may be empty
};

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module() = default;

  // The layer's name in descriptions: "Linear", "ELU", "Sequential", "MLP" ...
  virtual std::string kind() const = 0;
  // Text description: the kind and settings, and one line per child slot.
  virtual std::string describe() const;
  // The module's evaluation. The base answers FAIL ("forward is not implemented").
  virtual TensorResult forward(const Tensor& x) const;
  TensorResult operator()(const Tensor& x) const { return forward(x); }

  // Child slots in insertion order.
  const std::vector<ModuleSlot>& slots() const { return slots_; }
  // The slot of that name; nullptr when there is none (an empty slot has a null module).
  const ModuleSlot* slot(std::string_view name) const;
  // The module in the slot of that name, or nullptr (absent or empty slot).
  Module* child(std::string_view name) const;

  // Every learnable parameter of this module and its children, own ones first, then each
  // child's in slot order, under dotted names. A module standing in two slots is listed once.
  std::vector<NamedParameter> named_parameters();
  std::vector<Parameter*> parameters();
  // The parameter under a dotted name ("actor.0.weight", "fc1.bias", "std"), or nullptr.
  Parameter* parameter(std::string_view dotted_name);

 protected:
  // Adds a named slot at the end of the table.
  void register_module(std::string name, ModulePtr module);
  // Registers a learnable parameter under a name of this module.
  void register_parameter(std::string name, Parameter* parameter);

 private:
  void collect(const std::string& prefix, std::vector<NamedParameter>& out, std::vector<const Module*>& seen);

  std::vector<ModuleSlot> slots_;
  std::vector<NamedParameter> own_parameters_;
};

// Rows of a tensor's storage seen in place (row-major, one observation per row).
using RowsMap = Eigen::Map<Tensor::Storage>;

// A layer of a network. A layer that keeps the width of its input runs in place; one with
// an output width of its own (a fully connected layer) writes a separate output.
class Layer : public Module {
 public:
  // Width-keeping layers: transform x in place.
  virtual void run_in_place(RowsMap x) const { (void)x; }
  // Layers with output_width(): write `out`, already sized rows x output_width().
  virtual void run_into(const RowsMap& x, RowsMap out) const { (void)x, (void)out; }
  // The width this layer needs on its last axis; none when any width serves.
  virtual std::optional<Eigen::Index> input_width() const { return std::nullopt; }
  // The width it leaves; none when it keeps the input's.
  virtual std::optional<Eigen::Index> output_width() const { return std::nullopt; }

  // Runs the layer on x, whose width the caller has checked.
  void apply(Tensor& x) const;
  TensorResult forward(const Tensor& x) const override;
};

// Runs `layers` in order on `input` (width already checked; a null layer passes its input
// through). Intermediate results live in buffers of the calling thread that only grow, so
// repeated passes do not allocate (fresh pages for every layer output cost more than the
// products themselves for batches); only the result is a new tensor.
Tensor run_layers(const std::vector<const Layer*>& layers, const Tensor& input);

// Fully connected: y = x·Wᵀ + b over the last axis, W of out rows and in columns.
class Linear : public Layer {
 public:
  // Weights and biases uniform within ±1/sqrt(in_features) from the process-wide source.
  Linear(Eigen::Index in_features, Eigen::Index out_features);
  std::string kind() const override { return "Linear"; }
  std::string describe() const override;
  void run_into(const RowsMap& x, RowsMap out) const override;
  std::optional<Eigen::Index> input_width() const override { return in_features_; }
  std::optional<Eigen::Index> output_width() const override { return out_features_; }

  Eigen::Index in_features() const { return in_features_; }
  Eigen::Index out_features() const { return out_features_; }
  Parameter& weight() { return weight_; }  // out x in
  Parameter& bias() { return bias_; }      // out
  const Parameter& weight() const { return weight_; }
  const Parameter& bias() const { return bias_; }

 private:
  Eigen::Index in_features_;
  Eigen::Index out_features_;
  Parameter weight_;
  Parameter bias_;
};

class ELU : public Layer {
 public:
  static constexpr float alpha = 1.0F;
  std::string kind() const override { return "ELU"; }
  std::string describe() const override { return "ELU(alpha=1.0)"; }
  void run_in_place(RowsMap x) const override;
};

class SELU : public Layer {
 public:
  static constexpr double scale = 1.0507009873554805;
  static constexpr double alpha = 1.6732632423543772;
  std::string kind() const override { return "SELU"; }
  std::string describe() const override { return "SELU()"; }
  void run_in_place(RowsMap x) const override;
};

class ReLU : public Layer {
 public:
  std::string kind() const override { return "ReLU"; }
  std::string describe() const override { return "ReLU()"; }
  void run_in_place(RowsMap x) const override;
};

class LeakyReLU : public Layer {
 public:
  static constexpr float negative_slope = 0.01F;
  std::string kind() const override { return "LeakyReLU"; }
  std::string describe() const override { return "LeakyReLU(negative_slope=0.01)"; }
  void run_in_place(RowsMap x) const override;
};

class Tanh : public Layer {
 public:
  std::string kind() const override { return "Tanh"; }
  std::string describe() const override { return "Tanh()"; }
  void run_in_place(RowsMap x) const override;
};

class Sigmoid : public Layer {
 public:
  std::string kind() const override { return "Sigmoid"; }
  std::string describe() const override { return "Sigmoid()"; }
  void run_in_place(RowsMap x) const override;
};

// Normalisation layers of a fixed width, epsilon 1e-5.
inline constexpr float kNormEpsilon = 1e-5F;

// Batch normalisation in its evaluation form: per feature
// (x − running_mean) / sqrt(running_var + eps) · weight + bias, with running statistics
// mean 0 and variance 1 until a program assigns trained ones.
class BatchNorm : public Layer {
 public:
  explicit BatchNorm(Eigen::Index num_features);
  std::string kind() const override { return "BatchNorm"; }
  std::string describe() const override;
  void run_in_place(RowsMap x) const override;
  std::optional<Eigen::Index> input_width() const override { return num_features_; }
  Parameter& weight() { return weight_; }
  Parameter& bias() { return bias_; }
  const Tensor& running_mean() const { return running_mean_; }
  const Tensor& running_var() const { return running_var_; }
  // Trained statistics: a vector of num_features entries each; FAIL for another shape.
  FunctionResult set_running_mean(const Tensor& mean);
  FunctionResult set_running_var(const Tensor& var);

 private:
  Eigen::Index num_features_;
  Parameter weight_;
  Parameter bias_;
  Tensor running_mean_;
  Tensor running_var_;
};

// Layer normalisation: each row to mean 0 and variance 1 over its features, then
// · weight + bias per feature.
class LayerNorm : public Layer {
 public:
  explicit LayerNorm(Eigen::Index normalized_shape);
  std::string kind() const override { return "LayerNorm"; }
  std::string describe() const override;
  void run_in_place(RowsMap x) const override;
  std::optional<Eigen::Index> input_width() const override { return width_; }
  Parameter& weight() { return weight_; }
  Parameter& bias() { return bias_; }

 private:
  Eigen::Index width_;
  Parameter weight_;
  Parameter bias_;
};

// Instance normalisation: each row to mean 0 and variance 1 over its features; no
// learnable parameters.
class InstanceNorm : public Layer {
 public:
  explicit InstanceNorm(Eigen::Index num_features) : num_features_(num_features) {}
  std::string kind() const override { return "InstanceNorm"; }
  std::string describe() const override;
  void run_in_place(RowsMap x) const override;
  std::optional<Eigen::Index> input_width() const override { return num_features_; }

 private:
  Eigen::Index num_features_;
};

// Softmax over the last axis.
class Softmax : public Layer {
 public:
  std::string kind() const override { return "Softmax"; }
  std::string describe() const override { return "Softmax(dim=-1)"; }
  void run_in_place(RowsMap x) const override;
};

// An ordered sequence of layers at positions 0, 1, ... (slots named "0", "1", ...). A
// position may be empty: it passes its input through. One layer object may stand at
// several positions.
class Sequential : public Module {
 public:
  explicit Sequential(std::vector<std::shared_ptr<Layer>> layers);
  std::string kind() const override { return "Sequential"; }
  TensorResult forward(const Tensor& x) const override;

  std::size_t size() const { return layers_.size(); }
  // The layer at a position; nullptr for an empty position or one past the end.
  Layer* at(std::size_t position) const;
  // The fully connected layer at a position, or nullptr.
  Linear* linear(std::size_t position) const;
  // The width of the first fully connected layer's input (none without one).
  std::optional<Eigen::Index> input_width() const;

 private:
  std::vector<std::shared_ptr<Layer>> layers_;
  std::vector<const Layer*> pass_;
};

// Checks that x is a vector or matrix whose last axis is `width` wide.
TensorResult check_width(const Tensor& x, Eigen::Index width, std::string_view who);

// ---- distribution and initialisation --------------------------------------------------

// Independent normal distribution per element, of mean μ and standard deviation σ of one
// shape. σ is taken as given (not validated).
class Normal {
 public:
  Normal(Tensor mean, Tensor stddev) : mean_(std::move(mean)), stddev_(std::move(stddev)) {}
  const Tensor& mean() const { return mean_; }
  const Tensor& stddev() const { return stddev_; }
  // One draw per element from the process-wide random source.
  Tensor sample() const;
  // Log-density summed over the last axis; `value` must have the shape of the mean.
  TensorResult log_prob(const Tensor& value) const;
  // Entropy summed over the last axis.
  Tensor entropy() const;

 private:
  Tensor mean_;
  Tensor stddev_;
};

// ½·ln(2π)
inline constexpr double kHalfLogTwoPi = 0.9189385332046727;

// Replaces w (a matrix) by a random (semi-)orthogonal matrix of its shape times `gain`:
// orthonormal rows when it has fewer rows than columns, orthonormal columns otherwise.
void orthogonal_(Tensor& w, double gain);

// Text of a list of names as a printed list of texts: ['alpha', 'beta'].
std::string quoted_name_list(const std::vector<std::string>& names);

}  // namespace tarvic_core::rl
