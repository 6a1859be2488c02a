#pragma once
// An actor network with an observation encoder beside it. The two are evaluated apart: a
// program that feeds encoder features to the actor builds the actor's observation itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

namespace rl_ac_nn_with_encoder {
// The same lookup as rl_ac_nn::get_activation.
std::shared_ptr<Layer> get_activation(std::string_view act_name);
}  // namespace rl_ac_nn_with_encoder

struct ActorNetworkWithEncoderArgs {
  Eigen::Index num_actor_obs = 0;
  Eigen::Index num_critic_obs = 0;
  Eigen::Index num_actions = 0;
  Eigen::Index num_encoder_obs = 0;
  Eigen::Index num_encoder_out = 0;
  std::vector<Eigen::Index> actor_hidden_dims{512, 256, 256};
  std::vector<Eigen::Index> critic_hidden_dims{512, 256, 256};
  std::vector<Eigen::Index> encoder_hidden_dims{128, 128};
  std::string activation = "elu";
  double init_noise_std = 1.0;
  std::vector<std::string> extra_arguments;  // reported in one line, otherwise ignored
};

class ActorNetworkWithEncoder : public Module {
 public:
  // Prints, in order: the unexpected-arguments line (only with extra_arguments),
  // "invalid activation function!" (only for an unknown name), "Encoder MLP: ",
  // "Actor MLP: " and "Critic MLP: " with the descriptions. The encoder's line comes before
  // the actor is built, so an empty actor or critic list fails after it.
  static CreateResult<ActorNetworkWithEncoder> create(const ActorNetworkWithEncoderArgs& args);

  std::string kind() const override { return "ActorNetworkWithEncoder"; }
  // The encoder's features of one encoder observation or a batch.
  TensorResult encode_inference(const Tensor& encoder_observations) const;
  // The actor's output; the encoder is not run.
  TensorResult act_inference(const Tensor& observations) const;

  Sequential& encoder() { return *encoder_; }
  Sequential& actor() { return *actor_; }
  Sequential& critic() { return *critic_; }
  Parameter& std() { return std_; }
  const Sequential& encoder() const { return *encoder_; }
  const Sequential& actor() const { return *actor_; }
  const Sequential& critic() const { return *critic_; }
  const Parameter& std() const { return std_; }

 private:
  ActorNetworkWithEncoder(std::shared_ptr<Sequential> encoder, std::shared_ptr<Sequential> actor,
                          std::shared_ptr<Sequential> critic, Eigen::Index num_actions, double init_noise_std);

  std::shared_ptr<Sequential> encoder_;
  std::shared_ptr<Sequential> actor_;
  std::shared_ptr<Sequential> critic_;
  Parameter std_;
};

}  // namespace tarvic_core::rl
