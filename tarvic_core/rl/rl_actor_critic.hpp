#pragma once
// A learned controller with a stochastic policy: the actor gives the mean of every action,
// a learned standard deviation per action makes that a normal distribution to sample from,
// and the critic values an observation.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_ac_layers.hpp"
#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

namespace rl_actor_critic {
// The same lookup as rl_ac_nn::get_activation.
std::shared_ptr<Layer> get_activation(std::string_view act_name);
}  // namespace rl_actor_critic

struct ActorCriticArgs {
  Eigen::Index num_actor_obs = 0;
  Eigen::Index num_critic_obs = 0;
  Eigen::Index num_actions = 0;
  std::vector<Eigen::Index> actor_hidden_dims{256, 256, 256};
  std::vector<Eigen::Index> critic_hidden_dims{256, 256, 256};
  std::string activation = "elu";
  double init_noise_std = 1.0;
  std::vector<std::string> extra_arguments;  // reported in one line, otherwise ignored
};

class ActorCritic : public ActorCriticModules {
 public:
  static constexpr bool is_recurrent = false;

  // Prints, in order: the unexpected-arguments line (only with extra_arguments),
  // "invalid activation function!" (only for an unknown name), "Actor MLP: " and
  // "Critic MLP: " with the descriptions. FAIL for an empty hidden-size list or a negative
  // width, after printing what came before it. The layers keep their default
  // initialisation (init_weights is not called).
  static CreateResult<ActorCritic> create(const ActorCriticArgs& args);

  // Orthogonal initialisation of the fully connected layers of `sequential`, the k-th with
  // gain scales[k]; biases and other layers untouched. With fewer gains than fully
  // connected layers, initialises those it has gains for, then answers FAIL.
  static FunctionResult init_weights(Sequential& sequential, const std::vector<double>& scales);

  // Does nothing: the network keeps no recurrent state.
  void reset(const std::optional<Tensor>& dones = std::nullopt);

  std::string kind() const override { return "ActorCritic"; }
  // The network is used through act, act_inference and evaluate only: always FAIL.
  TensorResult forward() const;
  TensorResult forward(const Tensor& x) const override;

  // Readers of the distribution stored by the last act or update_distribution; FAIL before
  // there is one.
  TensorResult action_mean() const;
  TensorResult action_std() const;   // σ in the shape of the mean
  TensorResult entropy() const;      // summed over the last axis
  // Log-density of `actions` (the shape of the mean), summed over the last axis.
  TensorResult get_actions_log_prob(const Tensor& actions) const;

  // Stores the normal distribution of mean actor(observations) and σ = mean·0 + std.
  FunctionResult update_distribution(const Tensor& observations);
  // update_distribution, then one sample of it.
  TensorResult act(const Tensor& observations);
  // The actor's output; the stored distribution is not touched.
  TensorResult act_inference(const Tensor& observations) const;
  // The critic's output, last axis of width 1.
  TensorResult evaluate(const Tensor& critic_observations) const;

  const std::optional<Normal>& distribution() const { return distribution_; }

 private:
  friend class ActorCriticModules;
  ActorCritic(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
              double init_noise_std);
  TensorResult refresh_distribution(const Tensor& observations);

  std::optional<Normal> distribution_;
};

}  // namespace tarvic_core::rl
