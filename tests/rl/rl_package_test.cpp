// The package header alone brings the five network classes, and neither the actor network
// with encoder nor an activation lookup at package level.
#include "tarvic_core/rl/rl.hpp"

#include <type_traits>

#include <gtest/gtest.h>

namespace rl_package_probe {
// Found only when the package has no name of its own like these (see below).
struct ActorNetworkWithEncoder {
  static constexpr bool absent = true;
};
inline constexpr bool get_activation = true;
}  // namespace rl_package_probe

namespace tarvic_core::rl::package_probe {
using namespace ::rl_package_probe;
// Unqualified lookup reaches tarvic_core::rl before the probe's names (which a using-directive
// places in the global namespace), so these hold only while the package lacks the names.
static_assert(ActorNetworkWithEncoder::absent, "the package must not bring ActorNetworkWithEncoder");
static_assert(std::is_same_v<decltype(get_activation), const bool>, "the package must not bring get_activation");
}  // namespace tarvic_core::rl::package_probe

namespace {

using namespace tarvic_core;

TEST(RlPackage, TheFiveClassesThroughThePackageHeader) {
  testing::internal::CaptureStdout();
  auto mlp = rl::MLP::create({.input_size = 6, .output_size = 2, .hidden_dims = {8}});
  auto encoder = rl::Encoder::create({.num_encoder_obs = 6, .num_encoder_out = 3, .encoder_hidden_dims = {8}});
  auto actor = rl::ActorNetwork::create(
      {.num_actor_obs = 6, .num_critic_obs = 6, .num_actions = 2, .actor_hidden_dims = {8}, .critic_hidden_dims = {8}});
  auto actor_critic = rl::ActorCritic::create(
      {.num_actor_obs = 6, .num_critic_obs = 5, .num_actions = 2, .actor_hidden_dims = {8}, .critic_hidden_dims = {8}});
  auto actor_critic_mlp = rl::ActorCriticMLP::create(
      {.num_actor_obs = 6, .num_critic_obs = 5, .num_actions = 2, .actor_hidden_dims = {8}, .critic_hidden_dims = {8}});
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(mlp.result, FunctionResult::SUCCESS);
  ASSERT_EQ(encoder.result, FunctionResult::SUCCESS);
  ASSERT_EQ(actor.result, FunctionResult::SUCCESS);
  ASSERT_EQ(actor_critic.result, FunctionResult::SUCCESS);
  ASSERT_EQ(actor_critic_mlp.result, FunctionResult::SUCCESS);

  const rl::Tensor obs{{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F}, {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F}};
  EXPECT_EQ(mlp.network->forward(obs).tensor.shape(), (std::vector<Eigen::Index>{2, 2}));
  EXPECT_EQ(encoder.network->encode(obs).tensor.shape(), (std::vector<Eigen::Index>{2, 3}));
  EXPECT_EQ(actor.network->act_inference(obs).tensor.shape(), (std::vector<Eigen::Index>{2, 2}));
  EXPECT_EQ(actor_critic.network->act(obs).tensor.shape(), (std::vector<Eigen::Index>{2, 2}));
  EXPECT_EQ(actor_critic_mlp.network->forward(obs).tensor.shape(), (std::vector<Eigen::Index>{2, 2}));
}

}  // namespace
