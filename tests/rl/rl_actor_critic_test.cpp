/*
 * Exercises ActorCritic: building it from ActorCriticArgs with the text it prints, the Gaussian
 * action distribution that act and update_distribution store, the readers that need that
 * distribution, sampling under a seed, and orthogonal weight initialisation. Every network is
 * built through make, which captures what create prints so the tests can check the text. The
 * fixture builds a 10-observation, 4-action actor with a 6-observation critic. action_mean,
 * action_std, entropy and get_actions_log_prob succeed only after a distribution is stored, while
 * act_inference and evaluate work at any time and leave the stored distribution as it was.
 */
#include "tarvic_core/rl/rl_actor_critic.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rl/rl_test_util.hpp"

namespace tarvic_core::rl {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace rl_actor_critic_test {
namespace {

using test::layout;
using test::lines_of;
using test::lines_starting;
using test::ramp;
using test::ramp_vector;
using test::stdout_of;
using Layout = std::vector<std::string>;

// Log-density of a unit normal at its own mean, −½·log(2π), per action; with σ = 1 a row of 4
// actions sums to four times this.
constexpr double kLogProbOfMean = -0.9189385332046727;
// Entropy of a unit normal, ½·(1 + log 2π), per action; a row of 4 actions sums to four times
// this.
constexpr double kEntropyPerAction = 1.4189385332046727;

// Runs ActorCritic::create with standard output captured; out, when given, receives that text, so
// callers can check both the result and what was printed.
CreateResult<ActorCritic> make(const ActorCriticArgs& args, std::string* out = nullptr) {
  CreateResult<ActorCritic> made;
  const std::string text = stdout_of([&] { made = ActorCritic::create(args); });
  if (out != nullptr) *out = text;
  return made;
}

class ActorCriticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The widths 10, 6 and 4 match what the tests feed: ramp(·, 10) for the actor, ramp(·, 6) for
    // the critic, 4 actions per row.
    auto made = make({.num_actor_obs = 10, .num_critic_obs = 6, .num_actions = 4, .actor_hidden_dims = {32, 16},
                      .critic_hidden_dims = {16}});
    ASSERT_EQ(made.result, FunctionResult::SUCCESS) << made.error;
    net = std::move(made.network);
  }
  std::unique_ptr<ActorCritic> net;
};

TEST(RlActorCritic, DefaultsAndLayouts) {
  std::string out;
  auto made = make({.num_actor_obs = 48, .num_critic_obs = 60, .num_actions = 12}, &out);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  const ActorCritic& net = *made.network;
  // With no hidden lists given, both networks get three 256-wide ELU layers; the actor ends in
  // num_actions outputs and the critic in one.
  EXPECT_EQ(layout(net.actor()),
            (Layout{"fc 48->256", "ELU", "fc 256->256", "ELU", "fc 256->256", "ELU", "fc 256->12"}));
  EXPECT_EQ(layout(net.critic()),
            (Layout{"fc 60->256", "ELU", "fc 256->256", "ELU", "fc 256->256", "ELU", "fc 256->1"}));
  EXPECT_EQ(net.std().value().shape(), (std::vector<Eigen::Index>{12}));
  // Every std entry starts at 1, one per action.
  EXPECT_TRUE((net.std().value().storage().array() == 1.0F).all());
  EXPECT_FALSE(net.distribution().has_value());
  EXPECT_FALSE(ActorCritic::is_recurrent);
  // Exactly the two description headers, actor first, and no argument line.
  const auto headers = [&] {
    std::vector<std::string> h;
    for (const auto& line : lines_of(out))
      if (line.find("MLP: ") != std::string::npos || line.find("unexpected") != std::string::npos) h.push_back(line);
    return h;
  }();
  EXPECT_EQ(headers, (std::vector<std::string>{"Actor MLP: Sequential(", "Critic MLP: Sequential("}));

  struct Case {
    std::vector<Eigen::Index> hidden;
    Layout actor;
  };
  // Hidden sizes are given for the actor only; each size adds a Linear and an ELU before the
  // 3-wide output layer.
  for (const Case& c : {Case{{64}, {"fc 5->64", "ELU", "fc 64->3"}},
                        Case{{512, 128}, {"fc 5->512", "ELU", "fc 512->128", "ELU", "fc 128->3"}}}) {
    auto other = make({.num_actor_obs = 5, .num_critic_obs = 5, .num_actions = 3, .actor_hidden_dims = c.hidden});
    ASSERT_EQ(other.result, FunctionResult::SUCCESS);
    EXPECT_EQ(layout(other.network->actor()), c.actor);
  }
}

TEST(RlActorCritic, FurtherArgumentsAndFailures) {
  std::string out;
  auto with_args = make({.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {4},
                         .critic_hidden_dims = {4}, .extra_arguments = {"x", "y"}},
                        &out);
  ASSERT_EQ(with_args.result, FunctionResult::SUCCESS);
  const auto lines = lines_of(out);
  ASSERT_GE(lines.size(), 2U);
  // The extra-arguments warning comes first, before the actor description, and lists the arguments
  // quoted.
  EXPECT_EQ(lines[0], "ActorCritic.__init__ got unexpected arguments, which will be ignored: ['x', 'y']");
  EXPECT_EQ(lines[1], "Actor MLP: Sequential(");

  // An empty actor hidden list fails and nothing is printed.
  auto no_actor = make({.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .actor_hidden_dims = {}}, &out);
  EXPECT_EQ(no_actor.result, FunctionResult::FAIL);
  EXPECT_EQ(out, "");
  // An empty critic hidden list also fails; the capitalised "ELU" name is reported as invalid, and
  // that is the only line printed, with no description after it.
  auto no_critic = make({.num_actor_obs = 3, .num_critic_obs = 3, .num_actions = 1, .critic_hidden_dims = {},
                         .activation = "ELU"},
                        &out);
  EXPECT_EQ(no_critic.result, FunctionResult::FAIL);
  EXPECT_EQ(lines_of(out), (std::vector<std::string>{"invalid activation function!"}));
}

TEST_F(ActorCriticTest, ReadersFailBeforeADistributionExists) {
  EXPECT_EQ(net->action_mean().result, FunctionResult::FAIL);
  EXPECT_EQ(net->action_std().result, FunctionResult::FAIL);
  EXPECT_EQ(net->entropy().result, FunctionResult::FAIL);
  // get_actions_log_prob fails as well, even for a correctly 4-wide action.
  EXPECT_EQ(net->get_actions_log_prob(Tensor::full(4, 0.0F)).result, FunctionResult::FAIL);
  EXPECT_FALSE(net->action_mean().error.empty());
  // The network as a whole is never applied.
  EXPECT_EQ(net->forward().result, FunctionResult::FAIL);
  EXPECT_EQ(net->forward(ramp_vector(10)).result, FunctionResult::FAIL);
  EXPECT_EQ((*net)(ramp_vector(10)).result, FunctionResult::FAIL);
  // act_inference and evaluate work from the start.
  EXPECT_EQ(net->act_inference(ramp_vector(10)).result, FunctionResult::SUCCESS);
  EXPECT_EQ(net->evaluate(ramp_vector(6)).result, FunctionResult::SUCCESS);
}

TEST_F(ActorCriticTest, ActStoresTheDistributionOfTheActorsMean) {
  // Three observation rows of width 10 give three rows of 4 sampled actions.
  const Tensor obs = ramp(3, 10);
  const TensorResult sample = net->act(obs);
  ASSERT_EQ(sample.result, FunctionResult::SUCCESS);
  EXPECT_EQ(sample.tensor.shape(), (std::vector<Eigen::Index>{3, 4}));

  const TensorResult mean = net->action_mean();
  const TensorResult inference = net->act_inference(obs);
  ASSERT_EQ(mean.result, FunctionResult::SUCCESS);
  // The stored mean equals what act_inference returns for the same observations.
  EXPECT_EQ(mean.tensor.storage(), inference.tensor.storage());

  const TensorResult sigma = net->action_std();
  ASSERT_EQ(sigma.result, FunctionResult::SUCCESS);
  EXPECT_EQ(sigma.tensor.shape(), (std::vector<Eigen::Index>{3, 4}));
  // action_std repeats the 4-entry std parameter in every row of the batch.
  for (Eigen::Index r = 0; r < 3; ++r) EXPECT_EQ(sigma.tensor.storage().row(r), net->std().value().storage().row(0));

  // With σ = 1: the mean's log-density and the entropy are fixed numbers per row.
  const TensorResult lp = net->get_actions_log_prob(mean.tensor);
  ASSERT_EQ(lp.result, FunctionResult::SUCCESS);
  EXPECT_EQ(lp.tensor.shape(), (std::vector<Eigen::Index>{3}));
  const TensorResult h = net->entropy();
  EXPECT_EQ(h.tensor.shape(), (std::vector<Eigen::Index>{3}));
  // Worked: 4 × −0.9189 ≈ −3.676 per row for the log-density and 4 × 1.4189 ≈ 5.676 for the
  // entropy.
  for (Eigen::Index r = 0; r < 3; ++r) {
    EXPECT_NEAR(lp.tensor(r), kLogProbOfMean * 4, 1e-5);
    EXPECT_NEAR(h.tensor(r), kEntropyPerAction * 4, 1e-5);
  }
  // A single 4-wide action against the stored three-row distribution fails.
  EXPECT_EQ(net->get_actions_log_prob(Tensor::full(4, 0.0F)).result, FunctionResult::FAIL);

  // act_inference and evaluate leave the stored distribution alone.
  ASSERT_EQ(net->act_inference(ramp(3, 10, 0.05F)).result, FunctionResult::SUCCESS);
  const TensorResult value = net->evaluate(ramp(3, 6));
  ASSERT_EQ(value.result, FunctionResult::SUCCESS);
  EXPECT_EQ(value.tensor.shape(), (std::vector<Eigen::Index>{3, 1}));
  EXPECT_EQ(net->action_mean().tensor.storage(), inference.tensor.storage());
  // reset, with no argument or with a tensor, also leaves the stored mean unchanged.
  net->reset();
  net->reset(Tensor{1.0F, 0.0F});
  EXPECT_EQ(net->action_mean().tensor.storage(), inference.tensor.storage());
}

TEST_F(ActorCriticTest, SingleObservationGivesSingleNumbers) {
  // A rank-1 observation gives a rank-1 action, and the per-row sums of log-density and entropy
  // collapse to rank-0 numbers.
  const TensorResult sample = net->act(ramp_vector(10));
  ASSERT_EQ(sample.result, FunctionResult::SUCCESS);
  EXPECT_EQ(sample.tensor.shape(), (std::vector<Eigen::Index>{4}));
  const TensorResult lp = net->get_actions_log_prob(net->action_mean().tensor);
  ASSERT_EQ(lp.result, FunctionResult::SUCCESS);
  EXPECT_EQ(lp.tensor.rank(), 0);
  EXPECT_NEAR(lp.tensor.item(), kLogProbOfMean * 4, 1e-5);
  EXPECT_EQ(net->entropy().tensor.rank(), 0);
  // The critic's value for one observation keeps its output axis of width 1.
  EXPECT_EQ(net->evaluate(ramp_vector(6)).tensor.shape(), (std::vector<Eigen::Index>{1}));
}

TEST_F(ActorCriticTest, WrongWidthsFailAndKeepTheStoredDistribution) {
  ASSERT_EQ(net->update_distribution(ramp(2, 10)), FunctionResult::SUCCESS);
  const Tensor before = net->action_mean().tensor;
  // The 9-wide batch is refused, and the distribution from the 10-wide batch stays.
  EXPECT_EQ(net->update_distribution(ramp(2, 9)), FunctionResult::FAIL);
  // An 11-wide batch through act fails with an error text and leaves the stored mean untouched.
  const TensorResult bad_act = net->act(ramp(2, 11));
  EXPECT_EQ(bad_act.result, FunctionResult::FAIL);
  EXPECT_FALSE(bad_act.error.empty());
  EXPECT_EQ(net->action_mean().tensor.storage(), before.storage());
  // evaluate checks its input against the critic's width of 6, so a 10-wide batch fails.
  EXPECT_EQ(net->evaluate(ramp(2, 10)).result, FunctionResult::FAIL);
}

TEST_F(ActorCriticTest, SamplesRepeatUnderAFixedSeedAndSpreadBySigma) {
  const Tensor obs = ramp(2, 10);
  // Reseeding replays the same normal draws; without a reseed the next act draws new ones.
  manual_seed(1234);
  const Tensor a = net->act(obs).tensor;
  manual_seed(1234);
  const Tensor b = net->act(obs).tensor;
  EXPECT_EQ(a.storage(), b.storage());
  EXPECT_NE(net->act(obs).tensor.storage(), a.storage());

  // σ = 0 gives the mean itself.
  ASSERT_EQ(net->std().assign(Tensor::full(4, 0.0F)), FunctionResult::SUCCESS);
  EXPECT_EQ(net->act(obs).tensor.storage(), net->act_inference(obs).tensor.storage());
}

TEST_F(ActorCriticTest, SigmaFollowsANonFiniteMean) {
  // Position 4 of the actor Sequential is its last Linear: fc, ELU, fc, ELU, fc for hidden sizes
  // {32, 16}.
  Linear* last = net->actor().linear(4);
  ASSERT_NE(last, nullptr);
  Tensor bias = last->bias().value();
  // Setting bias entry 1 to +∞ makes mean entry 1 infinite for any finite input.
  bias(1) = std::numeric_limits<float>::infinity();
  ASSERT_EQ(last->bias().assign(bias), FunctionResult::SUCCESS);
  ASSERT_EQ(net->update_distribution(ramp_vector(10)), FunctionResult::SUCCESS);
  const Tensor sigma = net->action_std().tensor;
  // σ is NaN only where the mean is non-finite; the finite entries keep the std value 1.
  EXPECT_TRUE(std::isnan(sigma(1)));
  EXPECT_FLOAT_EQ(sigma(0), 1.0F);
}

TEST(RlActorCriticInitWeights, OrthogonalTimesTheGainsBiasesUntouched) {
  auto made = make({.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12});
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  Sequential& actor = made.network->actor();
  std::vector<Tensor> biases;
  // The Linear layers of the default actor sit at the even positions 0, 2, 4 and 6; their biases
  // are copied first to check that they survive initialisation.
  for (std::size_t p : {0U, 2U, 4U, 6U}) biases.push_back(actor.linear(p)->bias().value());
  // One gain per Linear layer: √2 for the first two, 1 for the third and 0.01 for the output
  // layer.
  const std::vector<double> gains{std::sqrt(2.0), std::sqrt(2.0), 1.0, 0.01};
  ASSERT_EQ(ActorCritic::init_weights(actor, gains), FunctionResult::SUCCESS);
  std::size_t k = 0;
  for (std::size_t p : {0U, 2U, 4U, 6U}) {
    SCOPED_TRACE(p);
    const Eigen::MatrixXd W = actor.linear(p)->weight().value().storage().cast<double>();
    // A wide matrix gets orthonormal rows and a tall one orthonormal columns, so the Gram matrix
    // on the smaller side equals gain² × I; for example, the 12×256 output layer gives W·Wᵀ =
    // 0.0001·I.
    const Eigen::MatrixXd gram = W.rows() < W.cols() ? Eigen::MatrixXd(W * W.transpose()) : Eigen::MatrixXd(W.transpose() * W);
    EXPECT_TRUE(gram.isApprox(Eigen::MatrixXd::Identity(gram.rows(), gram.cols()) * gains[k] * gains[k], 1e-4));
    EXPECT_EQ(actor.linear(p)->bias().value().storage(), biases[k].storage());
    ++k;
  }
  // Initialisation leaves the activation positions as they were.
  EXPECT_EQ(layout(actor)[1], "ELU");

  // Three gains for four layers: the first three are initialised, then FAIL.
  auto other = make({.num_actor_obs = 8, .num_critic_obs = 8, .num_actions = 2, .actor_hidden_dims = {6, 6, 6}});
  Sequential& seq = other.network->actor();
  const Tensor last_before = seq.linear(6)->weight().value();
  EXPECT_EQ(ActorCritic::init_weights(seq, {2.0, 2.0, 2.0}), FunctionResult::FAIL);
  const Eigen::MatrixXd W4 = seq.linear(4)->weight().value().storage().cast<double>();
  // The 6×6 layer at position 4 got gain 2, so WᵀW = 4·I; the layer at 6 had no gain left and
  // keeps its earlier weights.
  EXPECT_TRUE((W4.transpose() * W4).isApprox(Eigen::MatrixXd::Identity(6, 6) * 4.0, 1e-4));
  EXPECT_EQ(seq.linear(6)->weight().value().storage(), last_before.storage());
}

}  // namespace
}  // namespace rl_actor_critic_test
}  // namespace tarvic_core::rl
