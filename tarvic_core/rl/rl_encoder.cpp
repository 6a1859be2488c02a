/*
 * Encoder wraps one MLP with no normalisation that maps num_encoder_obs inputs to num_encoder_out
 * features. It registers that MLP under the slot "encoder", so its parameters are named like
 * "encoder.fc0.weight". The widths are also kept on the Encoder itself.
 */
#include "tarvic_core/rl/rl_encoder.hpp"

#include "tarvic_core/rl/rl_ac_layers.hpp"

namespace tarvic_core::rl {

// Forwarded to the shared table; the MLP built here does not use it.
std::shared_ptr<Layer> rl_encoder::get_activation(std::string_view act_name) {
  return ac_layers::get_activation(act_name);
}

Encoder::Encoder(Eigen::Index input, Eigen::Index output, std::shared_ptr<MLP> encoder)
    : num_encoder_input_(input), num_encoder_output_(output), encoder_(std::move(encoder)) {
  register_module("encoder", encoder_);
}

CreateResult<Encoder> Encoder::create(const EncoderArgs& args) {
  // Printed before the MLP is built, so it appears even when building then fails.
  ac_layers::print_unexpected_arguments("Encoder", args.extra_arguments);
  auto mlp = MLP::create({.input_size = args.num_encoder_obs,
                          .output_size = args.num_encoder_out,
                          .hidden_dims = args.encoder_hidden_dims,
                          .activation = args.activation,
                          .norm = "none",
                          .requires_grad = true,
                          .extra_arguments = {}});
  // Bad widths or an empty hidden list come back with the MLP's own error text.
  if (mlp.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, nullptr, mlp.error};
  // The stored widths are the args as given, which are the same values the MLP checks its input
  // against.
  std::unique_ptr<Encoder> network(
      new Encoder(args.num_encoder_obs, args.num_encoder_out, std::shared_ptr<MLP>(std::move(mlp.network))));
  return {FunctionResult::SUCCESS, std::move(network), {}};
}

void Encoder::reset(const std::optional<Tensor>&) {}

}  // namespace tarvic_core::rl
