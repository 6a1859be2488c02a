#pragma once
// An actor and a critic built from MLPs, with a vector of action standard deviations that
// is fixed or learnable. It draws no samples: `distribution` stays without a value.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarvic_core/rl/rl_mlp.hpp"
#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

struct ActorCriticMLPArgs {
  Eigen::Index num_actor_obs = 0;
  Eigen::Index num_critic_obs = 0;
  Eigen::Index num_actions = 0;
  std::vector<Eigen::Index> actor_hidden_dims{256, 256, 256};
  std::vector<Eigen::Index> critic_hidden_dims{256, 256, 256};
  std::string activation = "elu";
  double init_noise_std = 1.0;
  bool fixed_std = false;
  std::optional<std::string> actor_output_activation;   // accepted; no effect
  std::optional<std::string> critic_output_activation;  // accepted; no effect
  std::vector<std::string> extra_arguments;             // reported in one line, otherwise ignored
};

class ActorCriticMLP : public Module {
 public:
  // Prints "ActorCritic.__init__ got unexpected arguments, which will be ignored: [...]"
  // when extra_arguments is not empty; the MLPs' failures are the network's.
  static CreateResult<ActorCriticMLP> create(const ActorCriticMLPArgs& args);

  std::string kind() const override { return "ActorCriticMLP"; }
  // The actor's output for the observations (the same values; nothing flows back into them).
  TensorResult forward(const Tensor& observations) const override { return actor_->forward(observations); }
  // The critic's output, last axis of width 1.
  TensorResult evaluate(const Tensor& critic_observations) const { return critic_->forward(critic_observations); }
  void reset(const std::optional<Tensor>& dones = std::nullopt);

  MLP& actor() { return *actor_; }
  MLP& critic() { return *critic_; }
  const MLP& actor() const { return *actor_; }
  const MLP& critic() const { return *critic_; }
  bool fixed_std() const { return fixed_std_; }
  // A learnable parameter listed with the network's parameters, or with fixed_std a fixed
  // copy: gradient switch off and not in the list.
  Parameter& std() { return std_; }
  const Parameter& std() const { return std_; }
  const std::optional<Normal>& distribution() const { return distribution_; }

 private:
  ActorCriticMLP(std::shared_ptr<MLP> actor, std::shared_ptr<MLP> critic, const ActorCriticMLPArgs& args);

  std::shared_ptr<MLP> actor_;
  std::shared_ptr<MLP> critic_;
  bool fixed_std_;
  Parameter std_;
  std::optional<Normal> distribution_;
};

}  // namespace tarvic_core::rl
