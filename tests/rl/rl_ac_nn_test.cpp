// The actor network and the actor network with an observation encoder.
#include "tarvic_core/rl/rl_ac_nn.hpp"

#include <gtest/gtest.h>

#include "rl/rl_test_util.hpp"
#include "tarvic_core/rl/rl_ac_nn_with_encoder.hpp"

namespace tarvic_core::rl {
namespace {

using test::layout;
using test::lines_of;
using test::lines_starting;
using test::ramp;
using test::ramp_vector;
using test::stdout_of;
using Layout = std::vector<std::string>;

// Prefix of the line that creation prints when extra_arguments is not empty; the tests append the
// arguments in a bracketed, quoted list, so {"alpha", "beta"} is printed as ['alpha', 'beta'].
const char* const kUnexpected = "ActorCritic.__init__ got unexpected arguments, which will be ignored: ";

// Runs ActorNetwork::create while capturing everything it prints on standard output. If out is
// given, it is overwritten with that text on every call, failed creations included, so later
// checks in a test see only the latest call's output.
CreateResult<ActorNetwork> make(const ActorNetworkArgs& args, std::string* out = nullptr) {
  CreateResult<ActorNetwork> made;
  const std::string text = stdout_of([&] { made = ActorNetwork::create(args); });
  if (out != nullptr) *out = text;
  return made;
}

// Each hidden width becomes an "fc" position followed by an activation position, and a last fc
// maps to num_actions for the actor or to 1 for the critic. With no widths given, both use 512,
// 256, 256 and ELU, as the first case shows.
TEST(RlActorNetwork, LayoutsByPositionAndWidth) {
  struct Case {
    const char* name;
    ActorNetworkArgs args;
    Layout actor;
    Layout critic;
  };
  // For example, "one hidden size" gives the actor 10 inputs, hidden {64} and 3 actions, which
  // yields fc 10->64, ELU, fc 64->3. "crelu" gives a ReLU of the same width, not twice the width.
  // The name lookup is case-sensitive, so "Elu" still succeeds but leaves "-" at each activation
  // position.
  const std::vector<Case> cases{
      {"defaults",
       {.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12},
       {"fc 48->512", "ELU", "fc 512->256", "ELU", "fc 256->256", "ELU", "fc 256->12"},
       {"fc 48->512", "ELU", "fc 512->256", "ELU", "fc 256->256", "ELU", "fc 256->1"}},
      {"one hidden size",
       {.num_actor_obs = 10, .num_critic_obs = 7, .num_actions = 3, .actor_hidden_dims = {64}, .critic_hidden_dims = {32}},
       {"fc 10->64", "ELU", "fc 64->3"},
       {"fc 7->32", "ELU", "fc 32->1"}},
      {"crelu is relu",
       {.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .actor_hidden_dims = {8, 8},
        .critic_hidden_dims = {8}, .activation = "crelu"},
       {"fc 4->8", "ReLU", "fc 8->8", "ReLU", "fc 8->2"},
       {"fc 4->8", "ReLU", "fc 8->1"}},
      {"unknown activation leaves empty positions",
       {.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .actor_hidden_dims = {8, 8},
        .critic_hidden_dims = {8}, .activation = "Elu"},
       {"fc 4->8", "-", "fc 8->8", "-", "fc 8->2"},
       {"fc 4->8", "-", "fc 8->1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = make(c.args);
    // Streaming made.error makes a failed creation show its reason in the test output.
    ASSERT_EQ(made.result, FunctionResult::SUCCESS) << made.error;
    EXPECT_EQ(layout(made.network->actor()), c.actor);
    EXPECT_EQ(layout(made.network->critic()), c.critic);
    // One activation object at every activation position of both sequences.
    if (made.network->actor().at(1) != nullptr) {
      // Positions 1 and 3 are both activations only when there are at least two hidden widths.
      // Comparing pointers checks that one activation object is reused, not that two layers happen
      // to be equal. The unknown-activation case is skipped because its positions are empty.
      if (made.network->actor().size() > 3) EXPECT_EQ(made.network->actor().at(1), made.network->actor().at(3));
      // The critic's activation is the same object as the actor's.
      EXPECT_EQ(made.network->actor().at(1), made.network->critic().at(1));
    }
    // Slots: actor, critic, and the learnable std.
    ASSERT_EQ(made.network->slots().size(), 2U);
    // std is not a slot. It is reached by the name "std", and the pointer returned must be the
    // very object that std() returns.
    EXPECT_EQ(made.network->slots()[0].name, "actor");
    EXPECT_EQ(made.network->slots()[1].name, "critic");
    EXPECT_EQ(made.network->parameter("std"), &made.network->std());
  }
}

// Creation prints the unexpected-arguments line first, then any invalid-activation line, then the
// actor's description and then the critic's.
TEST(RlActorNetwork, PrintedLinesInOrder) {
  struct Case {
    const char* name;
    ActorNetworkArgs args;
    std::vector<std::string> first_lines;  // lines before "Actor MLP: "
  };
  // The third case fixes the order of the two warnings: the unexpected-arguments line comes before
  // "invalid activation function!".
  const std::vector<Case> cases{
      {"plain", {.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {4}, .critic_hidden_dims = {4}}, {}},
      {"further arguments",
       {.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {4}, .critic_hidden_dims = {4},
        .extra_arguments = {"alpha", "beta"}},
       {std::string(kUnexpected) + "['alpha', 'beta']"}},
      {"unknown activation and further arguments",
       {.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {4}, .critic_hidden_dims = {4},
        .activation = "gelu", .extra_arguments = {"x"}},
       {std::string(kUnexpected) + "['x']", "invalid activation function!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    auto made = make(c.args, &out);
    ASSERT_EQ(made.result, FunctionResult::SUCCESS);
    const auto lines = lines_of(out);
    // Guards the indexing below, which reads the header line at position first_lines.size().
    ASSERT_GT(lines.size(), c.first_lines.size());
    // The cast is needed because iterator arithmetic takes a signed difference, not a size_t.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.first_lines.size())),
              c.first_lines);
    EXPECT_EQ(lines[c.first_lines.size()], "Actor MLP: Sequential(");
    // Description of the actor, one line per position, then the critic's.
    const auto actor_line = c.first_lines.size();
    // With hidden {4} the actor has three positions, printed at actor_line+1 to +3, with ")" at
    // +4. The critic's header is at +5, its positions at +6 to +8 and ")" at +9, so there are
    // actor_line+10 lines. This holds even for "gelu", whose empty position still prints a line.
    EXPECT_EQ(lines[actor_line + 1], "  (0): Linear(in_features=3, out_features=4, bias=True)");
    EXPECT_EQ(lines[actor_line + 4], ")");
    EXPECT_EQ(lines[actor_line + 5], "Critic MLP: Sequential(");
    EXPECT_EQ(lines.size(), actor_line + 10);
  }
}

// The unexpected-arguments line is already printed when the empty actor list is rejected. So the
// arguments are reported before the hidden lists are checked, and a failure returns no network.
TEST(RlActorNetwork, EmptyHiddenListFailsAfterWhatWasPrintedBeforeIt) {
  std::string out;
  auto no_actor = make({.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {},
                        .extra_arguments = {"a"}},
                       &out);
  EXPECT_EQ(no_actor.result, FunctionResult::FAIL);
  EXPECT_EQ(no_actor.network, nullptr);
  EXPECT_NE(no_actor.error.find("actor_hidden_dims"), std::string::npos);
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{std::string(kUnexpected) + "['a']"}));

  // With no extra arguments and an empty critic list, nothing at all is printed. The actor, though
  // valid, is not described before the critic's list is checked.
  auto no_critic = make({.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .critic_hidden_dims = {}}, &out);
  EXPECT_EQ(no_critic.result, FunctionResult::FAIL);
  EXPECT_NE(no_critic.error.find("critic_hidden_dims"), std::string::npos);
  EXPECT_EQ(out, "");

  // A negative input count is rejected, and the error mentions "negative".
  auto negative = make({.num_actor_obs = -3, .num_critic_obs = 3, .num_actions = 1}, &out);
  EXPECT_EQ(negative.result, FunctionResult::FAIL);
  EXPECT_NE(negative.error.find("negative"), std::string::npos);
}

// std holds one entry per action, each set to init_noise_std, and it is learnable. act_inference
// takes a [batch, obs] tensor or a single [obs] vector and gives [batch, actions] or [actions]
// back.
TEST(RlActorNetwork, StdAndActInference) {
  auto made = make({.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12, .init_noise_std = 0.5});
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  const ActorNetwork& net = *made.network;
  EXPECT_EQ(net.std().value().shape(), (std::vector<Eigen::Index>{12}));
  EXPECT_TRUE((net.std().value().storage().array() == 0.5F).all());
  EXPECT_TRUE(net.std().requires_grad());

  const TensorResult batch = net.act_inference(ramp(5, 48));
  ASSERT_EQ(batch.result, FunctionResult::SUCCESS);
  EXPECT_EQ(batch.tensor.shape(), (std::vector<Eigen::Index>{5, 12}));
  const TensorResult single = net.act_inference(ramp_vector(48));
  ASSERT_EQ(single.result, FunctionResult::SUCCESS);
  EXPECT_EQ(single.tensor.shape(), (std::vector<Eigen::Index>{12}));
  // Row 0 of the batch is the single observation.
  EXPECT_TRUE(batch.tensor.storage().row(0).isApprox(single.tensor.storage().row(0), 1e-6F));

  // An input width that differs from num_actor_obs fails with a message, and so does a scalar.
  const TensorResult wrong = net.act_inference(ramp(2, 47));
  EXPECT_EQ(wrong.result, FunctionResult::FAIL);
  EXPECT_FALSE(wrong.error.empty());
  EXPECT_EQ(net.act_inference(Tensor::scalar(1.0F)).result, FunctionResult::FAIL);
}

// Layer 0 is set to the identity with zero bias, and layer 2's weight is {{1, 2}} (out x in) with
// bias 0.5. Row (1, -1) gives relu (1, 0), then 1 + 0 + 0.5 = 1.5. Row (2, 3) gives (2, 3), then 2
// + 6 + 0.5 = 8.5. The "2" in "actor.2.weight" is the sequence position, since position 1 is the
// activation.
TEST(RlActorNetwork, TrainedValuesByPositionOrNameDecideTheOutput) {
  auto made = make({.num_actor_obs = 2, .num_critic_obs = 2, .num_actions = 1, .actor_hidden_dims = {2},
                    .critic_hidden_dims = {2}, .activation = "relu"});
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  ActorNetwork& net = *made.network;
  Linear* first = net.actor().linear(0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->weight().assign(Tensor{{1.0F, 0.0F}, {0.0F, 1.0F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(first->bias().assign(Tensor{0.0F, 0.0F}), FunctionResult::SUCCESS);
  ASSERT_NE(net.parameter("actor.2.weight"), nullptr);
  ASSERT_EQ(net.parameter("actor.2.weight")->assign(Tensor{{1.0F, 2.0F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(net.parameter("actor.2.bias")->assign(Tensor{0.5F}), FunctionResult::SUCCESS);
  const TensorResult y = net.act_inference(Tensor{{1.0F, -1.0F}, {2.0F, 3.0F}});
  ASSERT_EQ(y.result, FunctionResult::SUCCESS);
  EXPECT_FLOAT_EQ(y.tensor(0, 0), 1.0F + 0.5F);
  EXPECT_FLOAT_EQ(y.tensor(1, 0), 2.0F + 6.0F + 0.5F);
  // Every parameter, in order: std, then actor's, then critic's.
  std::vector<std::string> names;
  // Within each sequence, parameters follow position order with the weight before the bias.
  // Activation positions add no parameters.
  for (const auto& p : net.named_parameters()) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"std", "actor.0.weight", "actor.0.bias", "actor.2.weight", "actor.2.bias",
                                             "critic.0.weight", "critic.0.bias", "critic.2.weight", "critic.2.bias"}));
}

// An unknown activation name leaves positions that pass their input through unchanged. With
// identity weights and zero bias, (-3, 4) comes out as (-3, 4); a ReLU would have turned -3 into
// 0.
TEST(RlActorNetwork, EmptyActivationPositionsPassTheirInputThrough) {
  auto made = make({.num_actor_obs = 2, .num_critic_obs = 2, .num_actions = 2, .actor_hidden_dims = {2},
                    .critic_hidden_dims = {2}, .activation = "unknown"});
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  ActorNetwork& net = *made.network;
  const Tensor identity{{1.0F, 0.0F}, {0.0F, 1.0F}};
  // Only positions 0 and 2 hold linear layers when there is one hidden width.
  for (std::size_t position : {0U, 2U}) {
    ASSERT_EQ(net.actor().linear(position)->weight().assign(identity), FunctionResult::SUCCESS);
    ASSERT_EQ(net.actor().linear(position)->bias().assign(Tensor{0.0F, 0.0F}), FunctionResult::SUCCESS);
  }
  const TensorResult y = net.act_inference(Tensor{-3.0F, 4.0F});
  ASSERT_EQ(y.result, FunctionResult::SUCCESS);
  EXPECT_FLOAT_EQ(y.tensor(0), -3.0F);
  EXPECT_FLOAT_EQ(y.tensor(1), 4.0F);
}

// Same as make, for the network with an encoder.
CreateResult<ActorNetworkWithEncoder> make_encoder(const ActorNetworkWithEncoderArgs& args, std::string* out = nullptr) {
  CreateResult<ActorNetworkWithEncoder> made;
  const std::string text = stdout_of([&] { made = ActorNetworkWithEncoder::create(args); });
  if (out != nullptr) *out = text;
  return made;
}

// The encoder defaults to hidden {128, 128} and ends at num_encoder_out. The actor takes 48
// inputs, not 48 + 16, and the critic takes its own 60.
TEST(RlActorNetworkWithEncoder, LayoutsAndSeparateEvaluations) {
  std::string out;
  auto made = make_encoder(
      {.num_actor_obs = 48, .num_critic_obs = 60, .num_actions = 12, .num_encoder_obs = 100, .num_encoder_out = 16},
      &out);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS) << made.error;
  const auto& net = *made.network;
  EXPECT_EQ(layout(net.encoder()), (Layout{"fc 100->128", "ELU", "fc 128->128", "ELU", "fc 128->16"}));
  // The actor takes exactly num_actor_obs, whatever the encoder's width.
  EXPECT_EQ(layout(net.actor()),
            (Layout{"fc 48->512", "ELU", "fc 512->256", "ELU", "fc 256->256", "ELU", "fc 256->12"}));
  EXPECT_EQ(layout(net.critic()),
            (Layout{"fc 60->512", "ELU", "fc 512->256", "ELU", "fc 256->256", "ELU", "fc 256->1"}));
  // A single activation object is shared by all three sequences. Critic position 5 is its third
  // activation.
  EXPECT_EQ(net.encoder().at(1), net.actor().at(1));
  EXPECT_EQ(net.actor().at(1), net.critic().at(5));
  EXPECT_EQ(lines_starting(out, "Encoder MLP: ").size(), 1U);
  // Collects the header lines in printed order: encoder, then actor, then critic.
  const auto headers = [&] {
    std::vector<std::string> h;
    for (const auto& line : lines_of(out))
      if (line.find("MLP: ") != std::string::npos) h.push_back(line);
    return h;
  }();
  EXPECT_EQ(headers, (std::vector<std::string>{"Encoder MLP: Sequential(", "Actor MLP: Sequential(",
                                               "Critic MLP: Sequential("}));

  // encode_inference maps [5, 100] to [5, 16]. act_inference rejects a 64-wide vector (48 + 16),
  // so encoded features are not appended to the actor's input, and encode_inference rejects a
  // 48-wide one.
  const TensorResult features = net.encode_inference(ramp(5, 100));
  ASSERT_EQ(features.result, FunctionResult::SUCCESS);
  EXPECT_EQ(features.tensor.shape(), (std::vector<Eigen::Index>{5, 16}));
  const TensorResult actions = net.act_inference(ramp_vector(48));
  ASSERT_EQ(actions.result, FunctionResult::SUCCESS);
  EXPECT_EQ(actions.tensor.shape(), (std::vector<Eigen::Index>{12}));
  EXPECT_EQ(net.act_inference(ramp_vector(64)).result, FunctionResult::FAIL);
  EXPECT_EQ(net.encode_inference(ramp_vector(48)).result, FunctionResult::FAIL);
}

TEST(RlActorNetworkWithEncoder, OneEncoderHiddenSizeAndFailureOrder) {
  auto small = make_encoder({.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .num_encoder_obs = 9,
                             .num_encoder_out = 3, .actor_hidden_dims = {8}, .critic_hidden_dims = {8},
                             .encoder_hidden_dims = {32}});
  ASSERT_EQ(small.result, FunctionResult::SUCCESS);
  // One encoder width gives one hidden layer: 9 -> 32 -> 3.
  EXPECT_EQ(layout(small.network->encoder()), (Layout{"fc 9->32", "ELU", "fc 32->3"}));

  std::string out;
  // Empty encoder list: nothing built, nothing described.
  auto no_encoder = make_encoder({.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .num_encoder_obs = 9,
                                  .num_encoder_out = 3, .encoder_hidden_dims = {}, .activation = "bad"},
                                 &out);
  EXPECT_EQ(no_encoder.result, FunctionResult::FAIL);
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{"invalid activation function!"}));
  // Empty actor list: the encoder was described first.
  auto no_actor = make_encoder({.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .num_encoder_obs = 9,
                                .num_encoder_out = 3, .actor_hidden_dims = {}, .encoder_hidden_dims = {5}},
                               &out);
  EXPECT_EQ(no_actor.result, FunctionResult::FAIL);
  EXPECT_EQ(lines_starting(out, "Encoder MLP: ").size(), 1U);
  EXPECT_TRUE(lines_starting(out, "Actor MLP: ").empty());
  // Empty critic list: the actor was built but not described.
  auto no_critic = make_encoder({.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .num_encoder_obs = 9,
                                 .num_encoder_out = 3, .critic_hidden_dims = {}, .encoder_hidden_dims = {5},
                                 .extra_arguments = {"p", "q"}},
                                &out);
  EXPECT_EQ(no_critic.result, FunctionResult::FAIL);
  const auto lines = lines_of(out);
  ASSERT_FALSE(lines.empty());
  // The unexpected-arguments line still comes first, and neither the actor nor the critic is
  // described.
  EXPECT_EQ(lines.front(), std::string(kUnexpected) + "['p', 'q']");
  EXPECT_TRUE(lines_starting(out, "Actor MLP: ").empty());
  EXPECT_TRUE(lines_starting(out, "Critic MLP: ").empty());
}

}  // namespace
}  // namespace tarvic_core::rl
