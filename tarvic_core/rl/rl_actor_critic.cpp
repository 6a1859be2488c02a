/*
 * ActorCritic turns the actor's output into a stochastic policy. refresh_distribution runs the
 * actor, pairs its mean with a σ built from the learned std, and stores that normal distribution
 * in distribution_. act then samples it, and the readers (action_mean, action_std, entropy,
 * get_actions_log_prob) only work once some act or update_distribution has succeeded.
 * act_inference and evaluate run the actor or the critic directly and never read or change the
 * stored distribution.
 */
#include "tarvic_core/rl/rl_actor_critic.hpp"

#include <iostream>

#include <fmt/format.h>

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

namespace {
// Shared by all four readers; they return it while distribution_ has no value.
const char* const kNoDistribution = "ActorCritic: there is no action distribution yet (call act or update_distribution)";
}

std::shared_ptr<Layer> rl_actor_critic::get_activation(std::string_view act_name) {
  return ac_layers::get_activation(act_name);
}

ActorCritic::ActorCritic(std::shared_ptr<Sequential> actor, std::shared_ptr<Sequential> critic, Eigen::Index num_actions,
                 double init_noise_std)
    : ActorCriticModules(std::move(actor), std::move(critic), num_actions, init_noise_std) {}

CreateResult<ActorCritic> ActorCritic::create(const ActorCriticArgs& args) { return build<ActorCritic>(args); }

// k counts only the fully connected layers, so activations and empty positions use no gain.
// Example: [Linear, ELU, Linear, ELU, Linear] with scales {1.41, 1.41, 1.0} gives positions 0, 2
// and 4 those gains. With only two gains, positions 0 and 2 are initialised before position 4
// answers FAIL. Extra gains are ignored and still give SUCCESS.
FunctionResult ActorCritic::init_weights(Sequential& sequential, const std::vector<double>& scales) {
  std::size_t k = 0;
  for (std::size_t position = 0; position < sequential.size(); ++position) {
    Linear* layer = sequential.linear(position);
    if (layer == nullptr) continue;
    if (k >= scales.size()) return FunctionResult::FAIL;
    orthogonal_(layer->weight().mutable_value(), scales[k]);
    ++k;
  }
  return FunctionResult::SUCCESS;
}

void ActorCritic::reset(const std::optional<Tensor>&) {}

TensorResult ActorCritic::forward() const {
  return {FunctionResult::FAIL, {}, "ActorCritic: forward is not implemented (use act, act_inference or evaluate)"};
}

TensorResult ActorCritic::forward(const Tensor&) const { return forward(); }

TensorResult ActorCritic::action_mean() const {
  if (!distribution_) return {FunctionResult::FAIL, {}, kNoDistribution};
  return {FunctionResult::SUCCESS, distribution_->mean(), {}};
}

TensorResult ActorCritic::action_std() const {
  if (!distribution_) return {FunctionResult::FAIL, {}, kNoDistribution};
  return {FunctionResult::SUCCESS, distribution_->stddev(), {}};
}

TensorResult ActorCritic::entropy() const {
  if (!distribution_) return {FunctionResult::FAIL, {}, kNoDistribution};
  return {FunctionResult::SUCCESS, distribution_->entropy(), {}};
}

TensorResult ActorCritic::get_actions_log_prob(const Tensor& actions) const {
  if (!distribution_) return {FunctionResult::FAIL, {}, kNoDistribution};
  return distribution_->log_prob(actions);
}

// When the actor fails, its error is returned before emplace runs, so distribution_ keeps whatever
// the previous successful call stored.
TensorResult ActorCritic::refresh_distribution(const Tensor& observations) {
  TensorResult mean = actor_->forward(observations);
  if (mean.result != FunctionResult::SUCCESS) return mean;
  // σ = μ·0 + std: broadcast over the rows, and a non-finite mean gives a non-finite σ there.
  Tensor::Storage sigma = mean.tensor.storage() * 0.0F;
  // std_ row 0 is added to every row. Example: a 2×3 mean with std [0.5, 1, 2] gives a σ whose two
  // rows are both [0.5, 1, 2].
  sigma.rowwise() += std_.value().storage().row(0);
  // The rank of the mean is kept, so a single observation given as a vector gets a vector σ, and a
  // batch gets a matrix σ.
  distribution_.emplace(mean.tensor, Tensor::from_storage(std::move(sigma), mean.tensor.rank()));
  return mean;
}

FunctionResult ActorCritic::update_distribution(const Tensor& observations) {
  return refresh_distribution(observations).result;
}

TensorResult ActorCritic::act(const Tensor& observations) {
  TensorResult mean = refresh_distribution(observations);
  if (mean.result != FunctionResult::SUCCESS) return mean;
  // The draw comes from the process-wide RandomSource, so results depend on manual_seed and on
  // every other draw made before it.
  return {FunctionResult::SUCCESS, distribution_->sample(), {}};
}

TensorResult ActorCritic::act_inference(const Tensor& observations) const { return actor_->forward(observations); }

TensorResult ActorCritic::evaluate(const Tensor& critic_observations) const {
  return critic_->forward(critic_observations);
}

}  // namespace tarvic_core::rl
