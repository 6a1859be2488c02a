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
