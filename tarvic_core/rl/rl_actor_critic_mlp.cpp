/*
 * ActorCriticMLP builds two MLPs without normalisation: the actor maps actor observations to
 * num_actions outputs, and the critic maps critic observations to one value. A vector std of
 * num_actions entries, all init_noise_std, sits beside them. It is registered as a parameter only
 * when it is learnable.
 */
#include "tarvic_core/rl/rl_actor_critic_mlp.hpp"

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

ActorCriticMLP::ActorCriticMLP(std::shared_ptr<MLP> actor, std::shared_ptr<MLP> critic,
                               const ActorCriticMLPArgs& args)
    : actor_(std::move(actor)),
      critic_(std::move(critic)),
      fixed_std_(args.fixed_std),
      std_(Tensor::full(args.num_actions, static_cast<float>(args.init_noise_std)), !args.fixed_std) {
  register_module("actor", actor_);
  register_module("critic", critic_);
  // A fixed std is left out of the registry, so parameters() and named_parameters() never list it
  // and an optimiser built from them never sees it.
  if (!fixed_std_) register_parameter("std", &std_);
}

CreateResult<ActorCriticMLP> ActorCriticMLP::create(const ActorCriticMLPArgs& args) {
  // The report is printed before anything is built, so it appears even when an MLP then fails.
  ac_layers::print_unexpected_arguments("ActorCritic", args.extra_arguments);
  // The output-activation options are never passed on, so the actor's last linear layer is its
  // output.
  auto actor = MLP::create({.input_size = args.num_actor_obs,
                            .output_size = args.num_actions,
                            .hidden_dims = args.actor_hidden_dims,
                            .activation = args.activation,
                            .norm = "none",
                          .requires_grad = true,
                          .extra_arguments = {}});
  // On an actor failure the critic is never built, and the MLP's own error text is returned.
  if (actor.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, actor.error};
  auto critic = MLP::create({.input_size = args.num_critic_obs,
                             .output_size = 1,
                             .hidden_dims = args.critic_hidden_dims,
                             .activation = args.activation,
                             .norm = "none",
                          .requires_grad = true,
                          .extra_arguments = {}});
  if (critic.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, critic.error};
  // The MLPs move into shared ownership because the network keeps them both as members and as
  // registered child slots.
  std::unique_ptr<ActorCriticMLP> network(new ActorCriticMLP(std::shared_ptr<MLP>(std::move(actor.network)),
                                                             std::shared_ptr<MLP>(std::move(critic.network)), args));
  return {FunctionResult::SUCCESS, std::move(network), {}};
}

void ActorCriticMLP::reset(const std::optional<Tensor>&) {}

}  // namespace tarvic_core::rl
