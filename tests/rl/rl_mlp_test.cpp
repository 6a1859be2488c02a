// The configurable MLP and the two networks built from it: the encoder and the
// actor-critic over MLPs.
#include "tarvic_core/rl/rl_mlp.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "rl/rl_test_util.hpp"
#include "tarvic_core/rl/rl_actor_critic_mlp.hpp"
#include "tarvic_core/rl/rl_encoder.hpp"

namespace tarvic_core::rl {
namespace {

using test::lines_of;
using test::ramp;
using test::ramp_vector;
using test::slot_layout;
using test::stdout_of;
using Layout = std::vector<std::string>;

// Generic creation helper: runs Network::create with standard output captured, so both the result
// and any printed warnings can be checked.
template <class Network, class Args>
CreateResult<Network> make(const Args& args, std::string* out = nullptr) {
  CreateResult<Network> made;
  const std::string text = stdout_of([&] { made = Network::create(args); });
  if (out != nullptr) *out = text;
  return made;
}

TEST(RlMLP, SlotNamesOrderAndWidths) {
  struct Case {
    const char* name;
    MLPArgs args;
    Layout slots;
    std::string printed;
  };
  // Each case gives the arguments, the expected slot layout as name=description ("-" marks an
  // empty slot) and the exact text create prints. The defaults give three 256-wide ReLU hidden
  // layers, and "crelu" builds a plain ReLU slot. A norm adds a slot after the output layer;
  // std::nullopt adds none, while an unknown norm adds an empty slot and one complaint. "none" and
  // unknown activations both leave the activation slots empty, but only an unknown name prints,
  // once per hidden layer. Extra arguments print nothing here.
  const std::vector<Case> cases{
      {"defaults",
       {.input_size = 10, .output_size = 4},
       {"fc0=fc 10->256", "act0=ReLU", "fc1=fc 256->256", "act1=ReLU", "fc2=fc 256->256", "act2=ReLU", "fc3=fc 256->4"},
       ""},
      {"one hidden size", {.input_size = 10, .output_size = 4, .hidden_dims = {64}}, {"fc0=fc 10->64", "act0=ReLU", "fc1=fc 64->4"}, ""},
      {"crelu", {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .activation = "crelu"},
       {"fc0=fc 3->5", "act0=ReLU", "fc1=fc 5->2"}, ""},
      {"softmax after the output",
       {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .norm = "softmax"},
       {"fc0=fc 3->5", "act0=ReLU", "fc1=fc 5->2", "norm=Softmax"}, ""},
      {"no norm value", {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .norm = std::nullopt},
       {"fc0=fc 3->5", "act0=ReLU", "fc1=fc 5->2"}, ""},
      {"activation none", {.input_size = 3, .output_size = 2, .hidden_dims = {5, 5}, .activation = "none"},
       {"fc0=fc 3->5", "act0=-", "fc1=fc 5->5", "act1=-", "fc2=fc 5->2"}, ""},
      {"unknown activation, once per hidden layer",
       {.input_size = 3, .output_size = 2, .hidden_dims = {5, 5}, .activation = "ELU"},
       {"fc0=fc 3->5", "act0=-", "fc1=fc 5->5", "act1=-", "fc2=fc 5->2"},
       "MLP: invalid activation function!\nMLP: invalid activation function!\n"},
      {"unknown norm",
       {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .norm = "group"},
       {"fc0=fc 3->5", "act0=ReLU", "fc1=fc 5->2", "norm=-"},
       "MLP: invalid normalization function!\n"},
      {"layer norm of the output width",
       {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .activation = "tanh", .norm = "layer"},
       {"fc0=fc 3->5", "act0=Tanh", "fc1=fc 5->2", "norm=LayerNorm"}, ""},
      {"further arguments say nothing",
       {.input_size = 3, .output_size = 2, .hidden_dims = {5}, .extra_arguments = {"foo"}},
       {"fc0=fc 3->5", "act0=ReLU", "fc1=fc 5->2"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    auto made = make<MLP>(c.args, &out);
    ASSERT_EQ(made.result, FunctionResult::SUCCESS) << made.error;
    EXPECT_EQ(slot_layout(*made.network), c.slots);
    EXPECT_EQ(out, c.printed);
    const MLP& mlp = *made.network;
    // The accessors return exactly the arguments given, including defaulted hidden sizes.
    EXPECT_EQ(mlp.input_size(), c.args.input_size);
    EXPECT_EQ(mlp.output_size(), c.args.output_size);
    EXPECT_EQ(mlp.hidden_dims(), c.args.hidden_dims);
    // Every slot applies: a batch and a single observation come out output_size wide.
    const TensorResult batch = mlp.forward(ramp(4, c.args.input_size));
    ASSERT_EQ(batch.result, FunctionResult::SUCCESS);
    EXPECT_EQ(batch.tensor.shape(), (std::vector<Eigen::Index>{4, c.args.output_size}));
    // A rank-1 input through the call operator gives a rank-1 output.
    EXPECT_EQ(mlp(ramp_vector(c.args.input_size)).tensor.shape(), (std::vector<Eigen::Index>{c.args.output_size}));
  }
  // Every activation slot holds its own object.
  auto made = make<MLP>(MLPArgs{.input_size = 2, .output_size = 1});
  EXPECT_NE(made.network->child("act0"), made.network->child("act1"));
}

TEST(RlMLP, SoftmaxRowsSumToOneAndNormalisationIsApplied) {
  // Softmax works per row, so each of the three output rows sums to 1.
  auto soft = make<MLP>(MLPArgs{.input_size = 6, .output_size = 5, .hidden_dims = {8}, .norm = "softmax"});
  const TensorResult y = soft.network->forward(ramp(3, 6));
  ASSERT_EQ(y.result, FunctionResult::SUCCESS);
  for (Eigen::Index r = 0; r < 3; ++r) EXPECT_NEAR(y.tensor.storage().row(r).sum(), 1.0F, 1e-6F);

  auto layer = make<MLP>(MLPArgs{.input_size = 6, .output_size = 5, .hidden_dims = {8}, .norm = "layer"});
  const TensorResult z = layer.network->forward(ramp(3, 6));
  // Layer normalisation over the 5 outputs leaves each row with mean 0.
  for (Eigen::Index r = 0; r < 3; ++r) EXPECT_NEAR(z.tensor.storage().row(r).mean(), 0.0F, 1e-5F);
  // The normalisation's own parameters belong to the MLP.
  EXPECT_NE(layer.network->parameter("norm.weight"), nullptr);
}

TEST(RlMLP, GradientSwitchOfEveryParameter) {
  for (bool on : {true, false}) {
    // requires_grad reaches every parameter, the batch normalisation's included.
    auto made = make<MLP>(MLPArgs{.input_size = 3, .output_size = 2, .hidden_dims = {4, 4}, .norm = "batch", .requires_grad = on});
    const auto params = made.network->named_parameters();
    ASSERT_EQ(params.size(), 8U);  // three linear layers and the normalisation, weight and bias each
    for (const auto& p : params) EXPECT_EQ(p.parameter->requires_grad(), on) << p.name;
  }
}

TEST(RlMLP, FailuresAreResults) {
  std::string out;
  // An empty hidden list fails without printing anything: the bogus activation is never reported,
  // and the network stays null.
  auto empty = make<MLP>(MLPArgs{.input_size = 3, .output_size = 2, .hidden_dims = {}, .activation = "bogus"}, &out);
  EXPECT_EQ(empty.result, FunctionResult::FAIL);
  EXPECT_EQ(empty.network, nullptr);
  EXPECT_FALSE(empty.error.empty());
  EXPECT_EQ(out, "");
  // A negative output size also fails.
  EXPECT_EQ(make<MLP>(MLPArgs{.input_size = 3, .output_size = -2, .hidden_dims = {4}}).result, FunctionResult::FAIL);

  auto made = make<MLP>(MLPArgs{.input_size = 3, .output_size = 2, .hidden_dims = {4}});
  // An input 4 wide against input_size 3 fails, and so does a rank-0 scalar.
  EXPECT_EQ(made.network->forward(ramp(2, 4)).result, FunctionResult::FAIL);
  EXPECT_EQ(made.network->forward(Tensor::scalar(1.0F)).result, FunctionResult::FAIL);
}

TEST(RlMLP, TrainedValuesBySlotName) {
  auto made = make<MLP>(MLPArgs{.input_size = 2, .output_size = 1, .hidden_dims = {2}, .activation = "relu"});
  MLP& mlp = *made.network;
  ASSERT_EQ(mlp.linear("fc0")->weight().assign(Tensor{{1.0F, 0.0F}, {0.0F, 1.0F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(mlp.parameter("fc0.bias")->assign(Tensor{0.0F, 0.0F}), FunctionResult::SUCCESS);
  ASSERT_EQ(mlp.parameter("fc1.weight")->assign(Tensor{{1.0F, 1.0F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(mlp.parameter("fc1.bias")->assign(Tensor{-1.0F}), FunctionResult::SUCCESS);
  // Worked: fc0 is the identity with zero bias, so [2, −5] stays [2, −5]; ReLU gives [2, 0]; fc1
  // sums this to 2 and adds −1, giving 1.
  EXPECT_FLOAT_EQ(mlp.forward(Tensor{2.0F, -5.0F}).tensor(0), 1.0F);
  // linear finds a Linear by slot name; an activation slot gives null.
  EXPECT_EQ(mlp.linear("act0"), nullptr);
}

// One network evaluated from several threads at once, each with its own batch sizes, gives
// what a lone evaluation gives: the passes share no scratch memory.
TEST(RlMLP, ConcurrentEvaluationsAgreeWithLoneOnes) {
  // The expected outputs are computed first on this thread, one per batch size.
  auto made = make<MLP>(MLPArgs{.input_size = 12, .output_size = 5, .hidden_dims = {64, 32}, .activation = "elu"});
  const MLP& mlp = *made.network;
  const std::vector<Eigen::Index> batches{1, 7, 64, 3};
  std::vector<Tensor> inputs, expected;
  for (Eigen::Index b : batches) {
    // The offset depends on the batch size, so each input is distinct.
    inputs.push_back(ramp(b, 12, 0.003F * static_cast<float>(b)));
    expected.push_back(mlp.forward(inputs.back()).tensor);
  }
  // One counter per thread, so no two threads write the same entry.
  std::vector<int> mismatches(batches.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < batches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // Each thread cycles through every batch size, shifted by its own index, so the threads
        // work on different sizes in the same round.
        const std::size_t k = (t + static_cast<std::size_t>(round)) % batches.size();
        // The comparison is exact: a concurrent pass must reproduce, bit for bit, what the lone
        // pass gave.
        if (mlp.forward(inputs[k]).tensor.storage() != expected[k].storage()) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(RlEncoder, DefaultsArgumentsAndEvaluation) {
  std::string out;
  // Default encoder: two 256-wide ELU hidden layers and a 16-wide output, with nothing printed.
  auto made = make<Encoder>(EncoderArgs{.num_encoder_obs = 48, .num_encoder_out = 16}, &out);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  EXPECT_EQ(out, "");
  Encoder& enc = *made.network;
  EXPECT_EQ(enc.num_encoder_input(), 48);
  EXPECT_EQ(enc.num_encoder_output(), 16);
  // The encoder has exactly one slot, named "encoder".
  ASSERT_EQ(enc.slots().size(), 1U);
  EXPECT_EQ(enc.slots()[0].name, "encoder");
  EXPECT_EQ(slot_layout(enc.encoder()),
            (Layout{"fc0=fc 48->256", "act0=ELU", "fc1=fc 256->256", "act1=ELU", "fc2=fc 256->16"}));
  const Tensor obs = ramp(5, 48);
  const TensorResult a = enc.forward(obs);
  const TensorResult b = enc.encode(obs);
  ASSERT_EQ(a.result, FunctionResult::SUCCESS);
  EXPECT_EQ(a.tensor.shape(), (std::vector<Eigen::Index>{5, 16}));
  // forward and encode give identical results.
  EXPECT_EQ(a.tensor.storage(), b.tensor.storage());
  enc.reset();
  enc.reset(Tensor{1.0F});
  // reset, with or without a tensor, changes nothing that the encoding depends on.
  EXPECT_EQ(enc.encode(obs).tensor.storage(), a.tensor.storage());
  // A 47-wide batch against 48 inputs fails.
  EXPECT_EQ(enc.encode(ramp(5, 47)).result, FunctionResult::FAIL);

  auto with_args = make<Encoder>(
      EncoderArgs{.num_encoder_obs = 4, .num_encoder_out = 2, .encoder_hidden_dims = {3}, .extra_arguments = {"foo", "bar"}},
      &out);
  ASSERT_EQ(with_args.result, FunctionResult::SUCCESS);
  // Unlike MLP, Encoder prints one warning line naming its extra arguments.
  EXPECT_EQ(lines_of(out),
            (std::vector<std::string>{"Encoder.__init__ got unexpected arguments, which will be ignored: ['foo', 'bar']"}));
  EXPECT_EQ(slot_layout(with_args.network->encoder()), (Layout{"fc0=fc 4->3", "act0=ELU", "fc1=fc 3->2"}));

  // The MLP's table decides the activation: "none" leaves the slots empty silently.
  auto none = make<Encoder>(EncoderArgs{.num_encoder_obs = 4, .num_encoder_out = 2, .encoder_hidden_dims = {3},
                                        .activation = "none"},
                            &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(slot_layout(none.network->encoder())[1], "act0=-");
  // An empty encoder hidden list fails.
  EXPECT_EQ(make<Encoder>(EncoderArgs{.num_encoder_obs = 4, .num_encoder_out = 2, .encoder_hidden_dims = {}}).result,
            FunctionResult::FAIL);
}

TEST(RlActorCriticMLP, MembersStdAndEvaluation) {
  struct Case {
    bool fixed_std;
    double init_noise_std;
  };
  // Three cases: a learnable std of 1, a fixed std of 1 and a learnable std of 0.5.
  for (const Case c : {Case{false, 1.0}, Case{true, 1.0}, Case{false, 0.5}}) {
    SCOPED_TRACE(testing::Message() << "fixed " << c.fixed_std << " std " << c.init_noise_std);
    std::string out;
    auto made = make<ActorCriticMLP>(ActorCriticMLPArgs{.num_actor_obs = 48,
                                                        .num_critic_obs = 60,
                                                        .num_actions = 12,
                                                        .init_noise_std = c.init_noise_std,
                                                        .fixed_std = c.fixed_std,
                                                        .actor_output_activation = "tanh",
                                                        .critic_output_activation = "sigmoid"},
                                     &out);
    ASSERT_EQ(made.result, FunctionResult::SUCCESS);
    // The "tanh" and "sigmoid" output activations are accepted without complaint, and the layouts
    // below show they add no slot.
    EXPECT_EQ(out, "");
    ActorCriticMLP& net = *made.network;
    EXPECT_EQ(slot_layout(net.actor()), (Layout{"fc0=fc 48->256", "act0=ELU", "fc1=fc 256->256", "act1=ELU",
                                                 "fc2=fc 256->256", "act2=ELU", "fc3=fc 256->12"}));
    EXPECT_EQ(slot_layout(net.critic()), (Layout{"fc0=fc 60->256", "act0=ELU", "fc1=fc 256->256", "act1=ELU",
                                                  "fc2=fc 256->256", "act2=ELU", "fc3=fc 256->1"}));
    EXPECT_EQ(net.fixed_std(), c.fixed_std);
    EXPECT_EQ(net.std().value().shape(), (std::vector<Eigen::Index>{12}));
    // All 12 std entries start at init_noise_std.
    EXPECT_TRUE((net.std().value().storage().array() == static_cast<float>(c.init_noise_std)).all());
    const auto params = net.parameters();
    // A fixed std is left out of parameters() and gets no gradient; every other named parameter
    // keeps requires_grad.
    const bool listed = std::find(params.begin(), params.end(), &net.std()) != params.end();
    EXPECT_EQ(listed, !c.fixed_std);
    EXPECT_EQ(net.std().requires_grad(), !c.fixed_std);
    for (const auto& p : net.named_parameters()) {
      if (p.name != "std") EXPECT_TRUE(p.parameter->requires_grad()) << p.name;
    }
    EXPECT_FALSE(net.distribution().has_value());

    const TensorResult actions = net.forward(ramp(3, 48));
    ASSERT_EQ(actions.result, FunctionResult::SUCCESS);
    EXPECT_EQ(actions.tensor.shape(), (std::vector<Eigen::Index>{3, 12}));
    // forward returns the actor's output itself, equal to actor().forward on the same batch.
    EXPECT_EQ(actions.tensor.storage(), net.actor().forward(ramp(3, 48)).tensor.storage());
    const TensorResult value = net.evaluate(ramp(3, 60));
    ASSERT_EQ(value.result, FunctionResult::SUCCESS);
    EXPECT_EQ(value.tensor.shape(), (std::vector<Eigen::Index>{3, 1}));
    // evaluate goes through the critic, which needs 60 inputs, so 48 fails.
    EXPECT_EQ(net.evaluate(ramp(3, 48)).result, FunctionResult::FAIL);
    net.reset();
    // No distribution exists after reset either.
    EXPECT_FALSE(net.distribution().has_value());
  }
}

TEST(RlActorCriticMLP, FurtherArgumentsAndFailures) {
  std::string out;
  auto made = make<ActorCriticMLP>(
      ActorCriticMLPArgs{.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2, .actor_hidden_dims = {3},
                         .critic_hidden_dims = {3}, .extra_arguments = {"foo"}},
      &out);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  // The warning names ActorCritic and is the only line printed.
  EXPECT_EQ(lines_of(out),
            (std::vector<std::string>{"ActorCritic.__init__ got unexpected arguments, which will be ignored: ['foo']"}));
  // An empty critic hidden list fails.
  EXPECT_EQ(make<ActorCriticMLP>(ActorCriticMLPArgs{.num_actor_obs = 4, .num_critic_obs = 4, .num_actions = 2,
                                                    .critic_hidden_dims = {}})
                .result,
            FunctionResult::FAIL);
}

}  // namespace
}  // namespace tarvic_core::rl
