/*
 * Builds and runs an actor network with an extra encoder sequence. create prints the
 * unexpected-arguments line, looks up one activation, and builds the encoder and then the actor
 * and critic. Only when all three succeed does it assemble the network. The encoder, actor, critic
 * and per-action noise are registered as "encoder", "actor", "critic" and "std".
 */
#include "tarvic_core/rl/rl_ac_nn_with_encoder.hpp"

#include <iostream>

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

std::shared_ptr<Layer> rl_ac_nn_with_encoder::get_activation(std::string_view act_name) {
  return ac_layers::get_activation(act_name);
}

// This class initialises and registers its own actor, critic and noise members, with the encoder
// registered first.
ActorNetworkWithEncoder::ActorNetworkWithEncoder(std::shared_ptr<Sequential> encoder,
                                                 std::shared_ptr<Sequential> actor,
                                                 std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
                                                 double init_noise_std)
    : encoder_(std::move(encoder)),
      actor_(std::move(actor)),
      critic_(std::move(critic)),
      std_(Tensor::full(num_actions, static_cast<float>(init_noise_std))) {
  register_module("encoder", encoder_);
  register_module("actor", actor_);
  register_module("critic", critic_);
  register_parameter("std", &std_);
}

CreateResult<ActorNetworkWithEncoder> ActorNetworkWithEncoder::create(const ActorNetworkWithEncoderArgs& args) {
  // The line names the owner "ActorCritic", the same text ActorNetwork prints.
  ac_layers::print_unexpected_arguments("ActorCritic", args.extra_arguments);
  // One activation object is shared by the encoder, the actor and the critic.
  const auto activation = ac_layers::get_activation(args.activation);
  // An encoder failure returns before the actor and critic are built, so no "Actor MLP" or "Critic
  // MLP" line appears.
  auto encoder = ac_layers::build_sequence(args.num_encoder_obs, args.encoder_hidden_dims, args.num_encoder_out,
                                           activation, "encoder_hidden_dims");
  if (encoder.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, encoder.error};
  // The encoder description is printed before the actor and critic ones, even when their build
  // later fails.
  std::cout << "Encoder MLP: " << encoder.sequence->describe() << std::endl;
  auto built = ac_layers::build_actor_and_critic(args.num_actor_obs, args.actor_hidden_dims, args.num_actions,
                                                 args.num_critic_obs, args.critic_hidden_dims, activation);
  // On this failure the already built encoder is dropped with the result.
  if (built.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, built.error};
  std::unique_ptr<ActorNetworkWithEncoder> network(
      new ActorNetworkWithEncoder(std::move(encoder.sequence), std::move(built.actor), std::move(built.critic),
                                  args.num_actions, args.init_noise_std));
  return {FunctionResult::SUCCESS, std::move(network), {}};
}

TensorResult ActorNetworkWithEncoder::encode_inference(const Tensor& encoder_observations) const {
  return encoder_->forward(encoder_observations);
}

// The encoder and the actor run separately; this call never passes the encoder's output into the
// actor.
TensorResult ActorNetworkWithEncoder::act_inference(const Tensor& observations) const {
  return actor_->forward(observations);
}

}  // namespace tarvic_core::rl
