#include "tarvic_core/rl/rl_ac_nn.hpp"

#include <iostream>

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

std::shared_ptr<Layer> rl_ac_nn::get_activation(std::string_view act_name) {
  return ac_layers::get_activation(act_name);
}

ActorNetwork::ActorNetwork(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic,
                           Eigen::Index num_actions, double init_noise_std)
    : actor_(std::move(actor)),
      critic_(std::move(critic)),
      std_(Tensor::full(num_actions, static_cast<float>(init_noise_std))) {
  register_module("actor", actor_);
  register_module("critic", critic_);
  register_parameter("std", &std_);
}

CreateResult<ActorNetwork> ActorNetwork::create(const ActorNetworkArgs& args) {
  ac_layers::print_unexpected_arguments("ActorCritic", args.extra_arguments);
  const auto activation = ac_layers::get_activation(args.activation);
  auto built = ac_layers::build_actor_and_critic(args.num_actor_obs, args.actor_hidden_dims, args.num_actions,
                                                 args.num_critic_obs, args.critic_hidden_dims, activation);
  if (built.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, built.error};
  std::unique_ptr<ActorNetwork> network(
      new ActorNetwork(std::move(built.actor), std::move(built.critic), args.num_actions, args.init_noise_std));
  return {FunctionResult::SUCCESS, std::move(network), {}};
}

TensorResult ActorNetwork::act_inference(const Tensor& observations) const { return actor_->forward(observations); }

}  // namespace tarvic_core::rl
