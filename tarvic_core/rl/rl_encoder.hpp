#pragma once
// An observation encoder: one MLP, without normalisation, from the observation width to
// the width of the encoded features.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/rl/rl_mlp.hpp"
#include "tarvic_core/rl/rl_nn.hpp"

namespace tarvic_core::rl {

namespace rl_encoder {
// This module's own table, the one of rl_ac_nn::get_activation: "none" is not in it and
// prints "invalid activation function!" like any other unknown name. The encoder itself
// does not use it (its MLP looks names up in rl_mlp's table).
std::shared_ptr<Layer> get_activation(std::string_view act_name);
}  // namespace rl_encoder

struct EncoderArgs {
  Eigen::Index num_encoder_obs = 0;
  Eigen::Index num_encoder_out = 0;
  std::vector<Eigen::Index> encoder_hidden_dims{256, 256};
  std::string activation = "elu";
  std::vector<std::string> extra_arguments;  // reported in one line, otherwise ignored
};

class Encoder : public Module {
 public:
  // Prints "Encoder.__init__ got unexpected arguments, which will be ignored: [...]" when
  // extra_arguments is not empty; the MLP's failures are the encoder's.
  static CreateResult<Encoder> create(const EncoderArgs& args);

  std::string kind() const override { return "Encoder"; }
  TensorResult forward(const Tensor& observations) const override { return encode(observations); }
  TensorResult encode(const Tensor& observations) const { return encoder_->forward(observations); }
  void reset(const std::optional<Tensor>& dones = std::nullopt);

  Eigen::Index num_encoder_input() const { return num_encoder_input_; }
  Eigen::Index num_encoder_output() const { return num_encoder_output_; }
  MLP& encoder() { return *encoder_; }
  const MLP& encoder() const { return *encoder_; }

 private:
  Encoder(Eigen::Index input, Eigen::Index output, std::shared_ptr<MLP> encoder);

  Eigen::Index num_encoder_input_;
  Eigen::Index num_encoder_output_;
  std::shared_ptr<MLP> encoder_;
};

}  // namespace tarvic_core::rl
