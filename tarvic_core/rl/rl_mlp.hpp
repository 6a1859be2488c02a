#pragma once
// A configurable multilayer perceptron: linear slots fc0 .. fcN with a named activation
// after each hidden one and an optional normalisation after the output.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

namespace rl_mlp {
// A new activation for "elu", "selu", "relu", "crelu" (the same rectifier), "lrelu", "tanh"
// or "sigmoid"; nullptr for "none" silently, and for any other name after printing
// "MLP: invalid activation function!".
std::shared_ptr<Layer> get_activation(std::string_view act_name);
// A new normalisation of `num_features` features for "batch", "layer", "instance" or
// "softmax"; nullptr for "none" silently, and for any other name after printing
// "MLP: invalid normalization function!".
std::shared_ptr<Layer> get_norm(std::string_view norm_name, Eigen::Index num_features);
}  // namespace rl_mlp

struct MLPArgs {
  Eigen::Index input_size = 0;
  Eigen::Index output_size = 0;
  std::vector<Eigen::Index> hidden_dims{256, 256, 256};
  std::string activation = "relu";
  std::optional<std::string> norm = "none";  // no value means "none"
  bool requires_grad = true;
  std::vector<std::string> extra_arguments;  // accepted and ignored, without a message
};

class MLP : public Module {
 public:
  // Slots fc0, act0, fc1, act1, ..., fcN (N = number of hidden sizes), then "norm" when a
  // normalisation other than "none" is named. An unknown activation name prints its line
  // once per hidden layer and leaves those act slots empty (they pass their input through).
  // FAIL for an empty hidden_dims or a negative width.
  static CreateResult<MLP> create(const MLPArgs& args);

  std::string kind() const override { return "MLP"; }
  // Input of one observation (vector) or a batch (one row each), `input_size` wide.
  TensorResult forward(const Tensor& x) const override;

  Eigen::Index input_size() const { return input_size_; }
  Eigen::Index output_size() const { return output_size_; }
  const std::vector<Eigen::Index>& hidden_dims() const { return hidden_dims_; }
  // The linear layer in slot "fc<index>", or nullptr.
  Linear* linear(std::string_view slot_name) const;

 private:
  MLP(const MLPArgs& args, std::vector<ModuleSlot> slots);

  Eigen::Index input_size_;
  Eigen::Index output_size_;
  std::vector<Eigen::Index> hidden_dims_;
  std::vector<const Layer*> pass_;  // the slots a forward pass applies, in order (null: empty)
};

}  // namespace tarvic_core::rl
