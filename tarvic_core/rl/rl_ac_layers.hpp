#pragma once
// What the actor network, the actor network with encoder and the actor-critic share: their
// activation lookup and the rule that lays out their layer sequences.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl::ac_layers {

// A new activation for "elu", "selu", "relu", "crelu" (the same rectifier), "lrelu", "tanh"
// or "sigmoid" (exact, case-sensitive); for any other name prints
// "invalid activation function!" and answers nullptr.
std::shared_ptr<Layer> get_activation(std::string_view act_name);

struct SequenceResult {
  FunctionResult result = FunctionResult::FAIL;
  std::shared_ptr<Sequential> sequence;
  std::string error;
};

// Fully connected n_in → h[0], activation, h[0] → h[1], activation, ..., h[L−1] → n_out: the
// one activation object at every odd position (nullptr positions when the lookup found
// none). FAIL for an empty `hidden` (named `what` in the error) or a negative width.
SequenceResult build_sequence(Eigen::Index n_in, const std::vector<Eigen::Index>& hidden, Eigen::Index n_out,
                              const std::shared_ptr<Layer>& activation, std::string_view what);

struct ActorCriticSequences {
  FunctionResult result = FunctionResult::FAIL;
  std::shared_ptr<Sequential> actor;
  std::shared_ptr<Sequential> critic;
  std::string error;
};

// The actor (observations → actions) and critic (critic observations → 1) sequences of the
// actor networks and the actor-critic, built with one activation; on success prints their
// "Actor MLP: " and "Critic MLP: " descriptions.
ActorCriticSequences build_actor_and_critic(Eigen::Index num_actor_obs, const std::vector<Eigen::Index>& actor_hidden,
                                            Eigen::Index num_actions, Eigen::Index num_critic_obs,
                                            const std::vector<Eigen::Index>& critic_hidden,
                                            const std::shared_ptr<Layer>& activation);

// The line naming further named arguments, "<owner>.__init__ got unexpected arguments, which
// will be ignored: ['a', 'b']", printed only when there are any.
void print_unexpected_arguments(std::string_view owner, const std::vector<std::string>& names);

}  // namespace tarvic_core::rl::ac_layers

namespace tarvic_core::rl {

// The three parts every actor network and the actor-critic hold, registered as "actor",
// "critic" and "std": the actor (observations → actions), the critic (critic observations →
// 1) and one noise value per action.
class ActorCriticModules : public Module {
 public:
  Sequential& actor() { return *actor_; }
  Sequential& critic() { return *critic_; }
  Parameter& std() { return std_; }
  const Sequential& actor() const { return *actor_; }
  const Sequential& critic() const { return *critic_; }
  const Parameter& std() const { return std_; }

 protected:
  ActorCriticModules(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
                     double init_noise_std);

  // A `Network` (whose constructor takes this class's arguments) of sequences laid out by
  // `args`, after the unexpected-arguments line; FAIL when a sequence cannot be built.
  template <class Network, class Args>
  static CreateResult<Network> build(const Args& args) {
    ac_layers::print_unexpected_arguments("ActorCritic", args.extra_arguments);
    const auto activation = ac_layers::get_activation(args.activation);
    auto built = ac_layers::build_actor_and_critic(args.num_actor_obs, args.actor_hidden_dims, args.num_actions,
                                                   args.num_critic_obs, args.critic_hidden_dims, activation);
    if (built.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, built.error};
    std::unique_ptr<Network> network(
        new Network(std::move(built.actor), std::move(built.critic), args.num_actions, args.init_noise_std));
    return {FunctionResult::SUCCESS, std::move(network), {}};
  }

  std::shared_ptr<Sequential> actor_;
  std::shared_ptr<Sequential> critic_;
  Parameter std_;
};

}  // namespace tarvic_core::rl
