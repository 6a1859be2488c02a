#pragma once
// The evaluation side of a learned policy: observations in, action means out.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_ac_layers.hpp"
#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

namespace rl_ac_nn {
// The activation lookup shared by the actor network, the actor network with encoder and
// the actor-critic: a new activation, or nullptr after printing "invalid activation function!".
std::shared_ptr<Layer> get_activation(std::string_view act_name);
}  // namespace rl_ac_nn

struct ActorNetworkArgs {
  Eigen::Index num_actor_obs = 0;
  Eigen::Index num_critic_obs = 0;
  Eigen::Index num_actions = 0;
  std::vector<Eigen::Index> actor_hidden_dims{512, 256, 256};
  std::vector<Eigen::Index> critic_hidden_dims{512, 256, 256};
  std::string activation = "elu";
  double init_noise_std = 1.0;
  // Names of further arguments a caller passed: reported in one line and otherwise ignored.
  std::vector<std::string> extra_arguments;
};

// Members `actor` (observations → actions), `critic` (critic observations → 1) and `std`
// (one noise value per action). Only the actor is ever evaluated; a program assigns the
// trained values of all three (actor().linear(position)->weight().assign(...), or
// parameter("actor.0.weight")).
class ActorNetwork : public ActorCriticModules {
 public:
  // Prints, in order: the unexpected-arguments line (only with extra_arguments),
  // "invalid activation function!" (only for an unknown name), "Actor MLP: " and
  // "Critic MLP: " with the sequences' descriptions. FAIL for an empty hidden-size list
  // or a negative width, after printing what came before it.
  static CreateResult<ActorNetwork> create(const ActorNetworkArgs& args);

  std::string kind() const override { return "ActorNetwork"; }
  // The actor's output for one observation (a vector) or a batch (one row each).
  TensorResult act_inference(const Tensor& observations) const;


 private:
  friend class ActorCriticModules;
  ActorNetwork(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
               double init_noise_std);

};

}  // namespace tarvic_core::rl
