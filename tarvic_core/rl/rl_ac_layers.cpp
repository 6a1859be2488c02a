/*
 * Builds the layer sequences shared by the actor networks and the actor-critic. It looks up one
 * activation by name and lays fully connected layers between the input, hidden and output widths
 * with that activation between them. It reports empty or negative layouts as FAIL with a message.
 * ActorCriticModules then holds the resulting actor, critic and per-action noise as registered
 * parts.
 */
#include "tarvic_core/rl/rl_ac_layers.hpp"

#include <iostream>

#include <fmt/format.h>

namespace tarvic_core::rl::ac_layers {

std::shared_ptr<Layer> get_activation(std::string_view act_name) {
  if (act_name == "elu") return std::make_shared<ELU>();
  if (act_name == "selu") return std::make_shared<SELU>();
  if (act_name == "relu") return std::make_shared<ReLU>();
  // "crelu" yields the same plain rectifier as "relu".
  if (act_name == "crelu") return std::make_shared<ReLU>();
  if (act_name == "lrelu") return std::make_shared<LeakyReLU>();
  if (act_name == "tanh") return std::make_shared<Tanh>();
  if (act_name == "sigmoid") return std::make_shared<Sigmoid>();
  // The nullptr is passed on unchanged by callers, so the sequence then holds nullptr at every
  // activation position.
  std::cout << "invalid activation function!" << std::endl;
  return nullptr;
}

SequenceResult build_sequence(Eigen::Index n_in, const std::vector<Eigen::Index>& hidden, Eigen::Index n_out,
                              const std::shared_ptr<Layer>& activation, std::string_view what) {
  // An empty hidden list fails before any layer is made.
  if (hidden.empty()) {
    return {FunctionResult::FAIL, nullptr, fmt::format("{} is empty: a network needs at least one hidden size", what)};
  }
  // Example: n_in 48, hidden {512, 256}, n_out 12 gives widths {48, 512, 256, 12}: three Linear
  // layers with an activation after the first two, five layers in all.
  std::vector<Eigen::Index> widths{n_in};
  widths.insert(widths.end(), hidden.begin(), hidden.end());
  widths.push_back(n_out);
  std::vector<std::shared_ptr<Layer>> layers;
  for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
    // Each adjacent pair is checked as it is reached; zero widths pass.
    if (widths[i] < 0 || widths[i + 1] < 0) {
      return {FunctionResult::FAIL, nullptr,
              fmt::format("{}: a fully connected layer cannot have a negative width ({} -> {})", what, widths[i],
                          widths[i + 1])};
    }
    layers.push_back(std::make_shared<Linear>(widths[i], widths[i + 1]));
    // No activation follows the last Linear, and the same activation object is shared by every
    // position.
    if (i + 2 < widths.size()) layers.push_back(activation);
  }
  return {FunctionResult::SUCCESS, std::make_shared<Sequential>(std::move(layers)), {}};
}

ActorCriticSequences build_actor_and_critic(Eigen::Index num_actor_obs, const std::vector<Eigen::Index>& actor_hidden,
                                            Eigen::Index num_actions, Eigen::Index num_critic_obs,
                                            const std::vector<Eigen::Index>& critic_hidden,
                                            const std::shared_ptr<Layer>& activation) {
  auto actor = build_sequence(num_actor_obs, actor_hidden, num_actions, activation, "actor_hidden_dims");
  if (actor.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, nullptr, actor.error};
  // The critic is built only after the actor succeeds and always has one output.
  auto critic = build_sequence(num_critic_obs, critic_hidden, 1, activation, "critic_hidden_dims");
  if (critic.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, nullptr, critic.error};
  // The descriptions are printed only once both sequences exist, so a failure prints neither line.
  std::cout << "Actor MLP: " << actor.sequence->describe() << std::endl;
  std::cout << "Critic MLP: " << critic.sequence->describe() << std::endl;
  return {FunctionResult::SUCCESS, std::move(actor.sequence), std::move(critic.sequence), {}};
}

void print_unexpected_arguments(std::string_view owner, const std::vector<std::string>& names) {
  // With no extra names nothing is printed.
  if (names.empty()) return;
  std::cout << owner << ".__init__ got unexpected arguments, which will be ignored: " << quoted_name_list(names)
            << std::endl;
}

}  // namespace tarvic_core::rl::ac_layers

namespace tarvic_core::rl {

// The noise starts at init_noise_std, narrowed to float, for each of num_actions entries.
ActorCriticModules::ActorCriticModules(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic,
                                       Eigen::Index num_actions, double init_noise_std)
    : actor_(std::move(actor)),
      critic_(std::move(critic)),
      std_(Tensor::full(num_actions, static_cast<float>(init_noise_std))) {
  register_module("actor", actor_);
  register_module("critic", critic_);
  // The parameter is registered by the address of the member, so the registration refers to this
  // object's own std_.
  register_parameter("std", &std_);
}

}  // namespace tarvic_core::rl
