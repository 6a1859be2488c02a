/*
 * Holds the evaluation network of a learned policy. ActorNetwork is built through
 * ActorCriticModules::build, and act_inference runs only its actor.
 */
#include "tarvic_core/rl/rl_ac_nn.hpp"

#include <iostream>

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

// Forwards to the shared lookup, including its message and nullptr for unknown names.
std::shared_ptr<Layer> rl_ac_nn::get_activation(std::string_view act_name) {
  return ac_layers::get_activation(act_name);
}

ActorNetwork::ActorNetwork(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
                 double init_noise_std)
    : ActorCriticModules(std::move(actor), std::move(critic), num_actions, init_noise_std) {}

CreateResult<ActorNetwork> ActorNetwork::create(const ActorNetworkArgs& args) { return build<ActorNetwork>(args); }

// Neither the critic nor std takes part in this result.
TensorResult ActorNetwork::act_inference(const Tensor& observations) const { return actor_->forward(observations); }

}  // namespace tarvic_core::rl
