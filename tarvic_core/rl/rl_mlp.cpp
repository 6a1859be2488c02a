/*
 * The MLP turns names into activation and normalisation layers, and its create checks widths and
 * lays out the ordered slots fc0, act0, ..., fcN and an optional norm. The constructor registers
 * those slots and works out once the list of layers a forward pass applies. forward checks the
 * input width, then hands that list to run_layers.
 */
#include "tarvic_core/rl/rl_mlp.hpp"

#include <iostream>

#include <fmt/format.h>

namespace tarvic_core::rl {

std::shared_ptr<Layer> rl_mlp::get_activation(std::string_view act_name) {
  if (act_name == "elu") return std::make_shared<ELU>();
  if (act_name == "selu") return std::make_shared<SELU>();
  if (act_name == "relu") return std::make_shared<ReLU>();
  // "crelu" gives a plain ReLU, the same as "relu".
  if (act_name == "crelu") return std::make_shared<ReLU>();
  if (act_name == "lrelu") return std::make_shared<LeakyReLU>();
  if (act_name == "tanh") return std::make_shared<Tanh>();
  if (act_name == "sigmoid") return std::make_shared<Sigmoid>();
  // An empty activation slot passes its input through, because run_layers skips null entries.
  if (act_name == "none") return nullptr;
  std::cout << "MLP: invalid activation function!" << std::endl;
  return nullptr;
}

std::shared_ptr<Layer> rl_mlp::get_norm(std::string_view norm_name, Eigen::Index num_features) {
  if (norm_name == "batch") return std::make_shared<BatchNorm>(num_features);
  if (norm_name == "layer") return std::make_shared<LayerNorm>(num_features);
  if (norm_name == "instance") return std::make_shared<InstanceNorm>(num_features);
  if (norm_name == "softmax") return std::make_shared<Softmax>();
  if (norm_name == "none") return nullptr;
  std::cout << "MLP: invalid normalization function!" << std::endl;
  return nullptr;
}

CreateResult<MLP> MLP::create(const MLPArgs& args) {
  const auto n = args.hidden_dims.size();
  std::vector<ModuleSlot> slots;
  for (std::size_t i = 0; i < n; ++i) {
    // The widths chain. Example: input 48, hidden {256, 128}, output 12 gives fc0 48→256, act0,
    // fc1 256→128, act1, then fc2 128→12.
    const Eigen::Index in = i == 0 ? args.input_size : args.hidden_dims[i - 1];
    // Checked before the slot is built; on FAIL, all slots built so far are dropped with the
    // vector.
    if (in < 0 || args.hidden_dims[i] < 0) {
      return {FunctionResult::FAIL, nullptr,
              fmt::format("MLP: fc{} cannot have a negative width ({} -> {})", i, in, args.hidden_dims[i])};
    }
    slots.push_back({fmt::format("fc{}", i), std::make_shared<Linear>(in, args.hidden_dims[i])});
    // Each hidden layer asks again, so each gets its own instance and an unknown name prints once
    // per layer.
    slots.push_back({fmt::format("act{}", i), rl_mlp::get_activation(args.activation)});
  }
  // Tested after the loop, which did nothing when the list is empty; the output layer needs
  // hidden_dims[n - 1].
  if (n == 0) return {FunctionResult::FAIL, nullptr, "MLP: hidden_dims is empty: the output layer needs a last hidden width"};
  if (args.output_size < 0) {
    return {FunctionResult::FAIL, nullptr,
            fmt::format("MLP: fc{} cannot have a negative width ({} -> {})", n, args.hidden_dims[n - 1], args.output_size)};
  }
  // No activation follows the output layer.
  slots.push_back({fmt::format("fc{}", n), std::make_shared<Linear>(args.hidden_dims[n - 1], args.output_size)});
  // No value and "none" both add nothing. An unknown name registers a "norm" slot holding nullptr,
  // which describes itself as None and passes its input through.
  if (args.norm && *args.norm != "none") slots.push_back({"norm", rl_mlp::get_norm(*args.norm, args.output_size)});
  std::unique_ptr<MLP> network(new MLP(args, std::move(slots)));
  return {FunctionResult::SUCCESS, std::move(network), {}};
}

MLP::MLP(const MLPArgs& args, std::vector<ModuleSlot> slots)
    : input_size_(args.input_size), output_size_(args.output_size), hidden_dims_(args.hidden_dims) {
  for (auto& slot : slots) register_module(std::move(slot.name), std::move(slot.module));
  // The pass applies fc0, act0, ..., fc(F-1) and then "norm" when such a slot exists, where
  // F counts the slots whose names contain "fc". The slot table is fixed from here on, so
  // the lookup by name is done once.
  std::size_t fc_count = 0;
  std::size_t norm_count = 0;
  // Names are matched by substring: "fc0".."fcN" count as fc, and only "norm" counts as norm.
  for (const auto& slot : this->slots()) {
    if (slot.name.find("fc") != std::string::npos) ++fc_count;
    if (slot.name.find("norm") != std::string::npos) ++norm_count;
  }
  // An empty slot or a slot that is not a Layer yields nullptr here, and run_layers skips it.
  auto layer_of = [this](const std::string& name) { return dynamic_cast<const Layer*>(child(name)); };
  // Each hidden fc is paired with its act. Example: fc_count 3 gives fc0, act0, fc1, act1, then
  // fc2 below.
  for (std::size_t l = 0; l + 1 < fc_count; ++l) {
    pass_.push_back(layer_of(fmt::format("fc{}", l)));
    pass_.push_back(layer_of(fmt::format("act{}", l)));
  }
  pass_.push_back(layer_of(fmt::format("fc{}", fc_count - 1)));
  if (norm_count > 0) pass_.push_back(layer_of("norm"));
  // This covers every registered parameter at this point: each Linear's weight and bias and, when
  // present, the norm's weight and bias.
  for (Parameter* p : parameters()) p->set_requires_grad(args.requires_grad);
}

// Returns nullptr for an unknown name or a slot holding a non-linear layer.
Linear* MLP::linear(std::string_view slot_name) const { return dynamic_cast<Linear*>(child(slot_name)); }

TensorResult MLP::forward(const Tensor& x) const {
  TensorResult checked = check_width(x, input_size_, "MLP");
  if (checked.result != FunctionResult::SUCCESS) return checked;
  return {FunctionResult::SUCCESS, run_layers(pass_, x), {}};
}

}  // namespace tarvic_core::rl
