/*
 * Tests the building blocks that the networks use: Tensor shapes and printed text, the activation
 * and normalisation layers, Linear with its shape checks and seeded initialisation, Sequential
 * with empty and repeated positions, the diagonal Normal distribution, orthogonal initialisation
 * and the quoted name list. Layers report failure through TensorResult. Trained values go in
 * through assign, which refuses a wrong shape and keeps the old value. Random draws are seeded by
 * manual_seed, so reseeding replays them.
 */
#include "tarvic_core/rl/rl_nn.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rl/rl_test_util.hpp"

namespace tarvic_core::rl {
namespace {

using test::lines_of;

TEST(RlTensor, ShapesAndPrintedForm) {
  const Tensor v{1.0F, 0.1F, -2.5F};
  EXPECT_EQ(v.rank(), 1);
  EXPECT_EQ(v.shape(), (std::vector<Eigen::Index>{3}));
  // Floats print with at least one decimal, so 1 prints as 1.0.
  EXPECT_EQ(v.to_string(), "[1.0, 0.1, -2.5]");

  const Tensor m{{1.0F, 2.0F}, {3.0F, 4.0F}, {5.0F, 6.0F}};
  EXPECT_EQ(m.shape(), (std::vector<Eigen::Index>{3, 2}));
  EXPECT_EQ(m.to_string(), "[[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]]");

  // A scalar keeps the sign of negative zero and has an empty shape.
  EXPECT_EQ(Tensor::scalar(-0.0F).to_string(), "-0.0");
  EXPECT_TRUE(Tensor::scalar(1.0F).shape().empty());

  // Ragged rows cannot be laid out: an empty matrix, which no layer accepts.
  const Tensor ragged{{1.0F, 2.0F}, {3.0F}};
  EXPECT_EQ(ragged.shape(), (std::vector<Eigen::Index>{0, 0}));
  Linear fc(2, 3);
  // Linear rejects the 0×0 result because its width is not 2.
  EXPECT_EQ(fc.forward(ragged).result, FunctionResult::FAIL);
}

// Each activation applied to the same inputs, against its scalar function.
TEST(RlActivations, ScalarFunctionsPerEntry) {
  // The inputs cover a moderate negative, a large negative, zero and a positive value.
  const Tensor x{-2.0F, -30.0F, 0.0F, 3.0F};
  struct Case {
    std::shared_ptr<Layer> layer;
    std::vector<float> expected;
  };
  // SELU's scale λ and α: negatives give λ·α·(eˣ − 1), positives give λ·x.
  const double selu_l = 1.0507009873554805, selu_a = 1.6732632423543772;
  // LeakyReLU is expected to use slope 0.01 on negatives: −2 gives −0.02 and −30 gives −0.3.
  const std::vector<Case> cases{
      {std::make_shared<ELU>(), {std::expm1(-2.0F), std::expm1(-30.0F), 0.0F, 3.0F}},
      {std::make_shared<SELU>(),
       {static_cast<float>(selu_l * selu_a * std::expm1(-2.0)), static_cast<float>(selu_l * selu_a * std::expm1(-30.0)),
        0.0F, static_cast<float>(selu_l * 3.0)}},
      {std::make_shared<ReLU>(), {0.0F, 0.0F, 0.0F, 3.0F}},
      {std::make_shared<LeakyReLU>(), {-0.02F, -0.3F, 0.0F, 3.0F}},
      {std::make_shared<Tanh>(), {std::tanh(-2.0F), std::tanh(-30.0F), 0.0F, std::tanh(3.0F)}},
      {std::make_shared<Sigmoid>(),
       {1.0F / (1.0F + std::exp(2.0F)), 1.0F / (1.0F + std::exp(30.0F)), 0.5F, 1.0F / (1.0F + std::exp(-3.0F))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer->kind());
    const TensorResult y = c.layer->forward(x);
    ASSERT_EQ(y.result, FunctionResult::SUCCESS);
    ASSERT_EQ(y.tensor.shape(), x.shape());
    for (Eigen::Index i = 0; i < x.width(); ++i) EXPECT_NEAR(y.tensor(i), c.expected[i], 1e-6F) << "entry " << i;
  }
  // ELU of a large negative input tends to −1.
  EXPECT_NEAR(ELU().forward(Tensor{-30.0F}).tensor(0), -1.0F, 1e-6F);
}

TEST(RlLinear, AffineMapOverTheLastAxisAndWidthCheck) {
  Linear fc(3, 2);
  // The weight is out×in (2×3), and the bias has one entry per output.
  ASSERT_EQ(fc.weight().assign(Tensor{{1.0F, 0.0F, -1.0F}, {0.5F, 0.5F, 0.5F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(fc.bias().assign(Tensor{0.25F, -1.0F}), FunctionResult::SUCCESS);

  const TensorResult single = fc.forward(Tensor{1.0F, 2.0F, 3.0F});
  ASSERT_EQ(single.result, FunctionResult::SUCCESS);
  EXPECT_EQ(single.tensor.shape(), (std::vector<Eigen::Index>{2}));
  // Worked: output 0 is 1·1 + 0·2 − 1·3 + 0.25 = −1.75; output 1 is 0.5·(1 + 2 + 3) − 1 = 2.
  EXPECT_FLOAT_EQ(single.tensor(0), 1.0F - 3.0F + 0.25F);
  EXPECT_FLOAT_EQ(single.tensor(1), 3.0F - 1.0F);

  const TensorResult batch = fc.forward(Tensor{{1.0F, 2.0F, 3.0F}, {0.0F, 0.0F, 0.0F}});
  ASSERT_EQ(batch.result, FunctionResult::SUCCESS);
  EXPECT_EQ(batch.tensor.shape(), (std::vector<Eigen::Index>{2, 2}));
  EXPECT_FLOAT_EQ(batch.tensor(0, 0), single.tensor(0));
  // A zero row gives just the bias.
  EXPECT_FLOAT_EQ(batch.tensor(1, 0), 0.25F);

  const TensorResult wrong = fc.forward(Tensor{1.0F, 2.0F});
  EXPECT_EQ(wrong.result, FunctionResult::FAIL);
  // The error text mentions the expected width 3.
  EXPECT_NE(wrong.error.find("3"), std::string::npos) << wrong.error;

  // A trained value of another shape is refused and leaves the layer as it was.
  EXPECT_EQ(fc.weight().assign(Tensor{{1.0F, 2.0F}}), FunctionResult::FAIL);
  EXPECT_EQ(fc.bias().assign(Tensor{1.0F, 2.0F, 3.0F}), FunctionResult::FAIL);
  EXPECT_FLOAT_EQ(fc.bias().value()(0), 0.25F);
}

TEST(RlLinear, DefaultInitialisationIsSeededAndWithinTheFanInBound) {
  // The same seed and the same layer sizes give the same draws for weight and bias.
  manual_seed(7);
  Linear a(16, 8);
  manual_seed(7);
  Linear b(16, 8);
  EXPECT_EQ(a.weight().value().storage(), b.weight().value().storage());
  EXPECT_EQ(a.bias().value().storage(), b.bias().value().storage());
  // With fan-in 16 the bound is 1/√16 = 0.25, for both weight and bias.
  const float bound = 1.0F / 4.0F;
  EXPECT_LE(a.weight().value().storage().cwiseAbs().maxCoeff(), bound);
  EXPECT_LE(a.bias().value().storage().cwiseAbs().maxCoeff(), bound);
  // A positive maximum shows the weight was not left all zero.
  EXPECT_GT(a.weight().value().storage().cwiseAbs().maxCoeff(), 0.0F);
}

TEST(RlSequential, EmptyPositionsPassThroughAndOneObjectMayStandTwice) {
  auto relu = std::make_shared<ReLU>();
  auto fc = std::make_shared<Linear>(2, 2);
  ASSERT_EQ(fc->weight().assign(Tensor{{1.0F, 0.0F}, {0.0F, -1.0F}}), FunctionResult::SUCCESS);
  ASSERT_EQ(fc->bias().assign(Tensor{0.0F, 0.0F}), FunctionResult::SUCCESS);
  // Position 1 is empty and passes its input on; positions 2 and 3 hold the same ReLU object.
  Sequential s({fc, nullptr, relu, relu});
  const TensorResult y = s.forward(Tensor{-1.0F, -2.0F});
  ASSERT_EQ(y.result, FunctionResult::SUCCESS);
  // Worked: fc maps [−1, −2] to [−1, 2], ReLU gives [0, 2], and the second ReLU leaves it
  // unchanged.
  EXPECT_FLOAT_EQ(y.tensor(0), 0.0F);
  EXPECT_FLOAT_EQ(y.tensor(1), 2.0F);

  // The description: one line per position, an empty one as None.
  EXPECT_EQ(lines_of(s.describe()), (std::vector<std::string>{"Sequential(",
                                                              "  (0): Linear(in_features=2, out_features=2, bias=True)",
                                                              "  (1): None", "  (2): ReLU()", "  (3): ReLU()", ")"}));
  // Slot names are the positions; the parameters are listed once under dotted names.
  const auto named = s.named_parameters();
  // fc's weight and bias are listed once; the repeated ReLU and the empty slot add nothing.
  ASSERT_EQ(named.size(), 2U);
  EXPECT_EQ(named[0].name, "0.weight");
  EXPECT_EQ(named[1].name, "0.bias");
  EXPECT_EQ(s.parameter("0.bias"), &fc->bias());
  EXPECT_EQ(s.parameter("1.bias"), nullptr);
  EXPECT_EQ(s.at(2), s.at(3));
  // linear gives null for a position that is not a Linear, and at gives null past the end.
  EXPECT_EQ(s.linear(2), nullptr);
  EXPECT_EQ(s.at(9), nullptr);
}

TEST(RlNormalisation, EvaluationFormsOverTheLastAxis) {
  const Tensor x{{1.0F, 2.0F, 3.0F, 6.0F}, {-1.0F, -1.0F, 4.0F, 0.0F}};

  const TensorResult soft = Softmax().forward(x);
  ASSERT_EQ(soft.result, FunctionResult::SUCCESS);
  for (Eigen::Index r = 0; r < 2; ++r) EXPECT_NEAR(soft.tensor.storage().row(r).sum(), 1.0F, 1e-6F);
  // A larger input gets a larger probability.
  EXPECT_GT(soft.tensor(0, 3), soft.tensor(0, 2));
  // Large inputs do not overflow.
  const TensorResult big = Softmax().forward(Tensor{1000.0F, 1000.0F});
  // Two equal huge entries split evenly, even though exp(1000) on its own would overflow a float.
  EXPECT_FLOAT_EQ(big.tensor(0), 0.5F);

  for (const std::shared_ptr<Layer>& layer :
       std::vector<std::shared_ptr<Layer>>{std::make_shared<LayerNorm>(4), std::make_shared<InstanceNorm>(4)}) {
    SCOPED_TRACE(layer->kind());
    const TensorResult y = layer->forward(x);
    ASSERT_EQ(y.result, FunctionResult::SUCCESS);
    for (Eigen::Index r = 0; r < 2; ++r) {
      const auto row = y.tensor.storage().row(r).array();
      EXPECT_NEAR(row.mean(), 0.0F, 1e-6F);
      // Each row ends up with mean 0 and mean square 1; a 2-wide input fails against 4 features.
      EXPECT_NEAR(row.square().mean(), 1.0F, 1e-4F);
    }
    EXPECT_EQ(layer->forward(Tensor{1.0F, 2.0F}).result, FunctionResult::FAIL);
  }

  // Batch normalisation in evaluation form: mean 0, variance 1 until trained values come.
  BatchNorm bn(4);
  const TensorResult y = bn.forward(x);
  ASSERT_EQ(y.result, FunctionResult::SUCCESS);
  // With a fresh running mean of 0 and variance of 1, the 6 becomes 6/√(1 + 1e-5).
  EXPECT_NEAR(y.tensor(0, 3), 6.0F / std::sqrt(1.0F + 1e-5F), 1e-6F);
  ASSERT_EQ(bn.set_running_mean(Tensor{1.0F, 1.0F, 1.0F, 1.0F}), FunctionResult::SUCCESS);
  ASSERT_EQ(bn.set_running_var(Tensor{4.0F, 4.0F, 4.0F, 4.0F}), FunctionResult::SUCCESS);
  ASSERT_EQ(bn.weight().assign(Tensor{2.0F, 2.0F, 2.0F, 2.0F}), FunctionResult::SUCCESS);
  // With mean 1, variance 4 and weight 2: (6 − 1)/√(4 + 1e-5)·2 ≈ 5.
  EXPECT_NEAR(bn.forward(x).tensor(0, 3), (6.0F - 1.0F) / std::sqrt(4.0F + 1e-5F) * 2.0F, 1e-5F);
  EXPECT_EQ(bn.set_running_var(Tensor{1.0F}), FunctionResult::FAIL);
  // BatchNorm lists its weight and bias as parameters, and its running statistics are not among
  // them; InstanceNorm has no parameters.
  EXPECT_EQ(bn.parameters().size(), 2U);
  EXPECT_TRUE(InstanceNorm(4).parameters().empty());
}

TEST(RlNormal, LogDensityAndEntropyPerRow) {
  const Tensor mean{{0.0F, 1.0F}, {2.0F, -1.0F}};
  const Tensor sigma{{1.0F, 2.0F}, {1.0F, 2.0F}};
  const Normal normal(mean, sigma);

  const TensorResult lp = normal.log_prob(Tensor{{1.0F, 1.0F}, {2.0F, 3.0F}});
  ASSERT_EQ(lp.result, FunctionResult::SUCCESS);
  EXPECT_EQ(lp.tensor.shape(), (std::vector<Eigen::Index>{2}));
  // Each entry contributes −(x − μ)²/(2σ²) − log σ − ½·log 2π. Row 0: (1 − 0)² gives −½, and the
  // second entry gives 0 and −log 2. Row 1: 0, then (3 + 1)²/(2·4) = 16/8 = 2.
  const double row0 = (-0.5 - kHalfLogTwoPi) + (-std::log(2.0) - kHalfLogTwoPi);
  const double row1 = (-kHalfLogTwoPi) + (-16.0 / 8.0 - std::log(2.0) - kHalfLogTwoPi);
  EXPECT_NEAR(lp.tensor(0), row0, 1e-6);
  EXPECT_NEAR(lp.tensor(1), row1, 1e-6);
  EXPECT_EQ(normal.log_prob(Tensor{1.0F, 1.0F}).result, FunctionResult::FAIL);

  const Tensor h = normal.entropy();
  // Entropy per entry is ½(1 + log 2π) + log σ; row 0 has σ = 1 and σ = 2.
  EXPECT_NEAR(h(0), 2 * 1.4189385332046727 + std::log(2.0), 1e-6);

  // A single vector sums to a single number.
  const Normal single(Tensor{0.0F, 0.0F, 0.0F}, Tensor{1.0F, 1.0F, 1.0F});
  EXPECT_EQ(single.entropy().rank(), 0);
  EXPECT_NEAR(single.entropy().item(), 3 * 1.4189385332046727, 1e-6);
}

TEST(RlNormal, SamplesRepeatUnderOneSeedAndFollowTheMoments) {
  // 4000 draws with mean 2 and σ 0.5: the same seed repeats them exactly, and the sample moments
  // land within 0.05.
  const Normal normal(Tensor::full(4000, 2.0F), Tensor::full(4000, 0.5F));
  manual_seed(42);
  const Tensor a = normal.sample();
  manual_seed(42);
  const Tensor b = normal.sample();
  EXPECT_EQ(a.storage(), b.storage());
  const double m = a.storage().cast<double>().mean();
  const double var = (a.storage().cast<double>().array() - m).square().mean();
  EXPECT_NEAR(m, 2.0, 0.05);
  EXPECT_NEAR(std::sqrt(var), 0.5, 0.05);
}

TEST(RlOrthogonal, GivesOrthonormalRowsOrColumnsTimesTheGain) {
  struct Case {
    Eigen::Index rows, cols;
    double gain;
  };
  // Tall, wide and square shapes, each with a different gain.
  for (const Case& c : {Case{8, 3, 1.0}, Case{3, 8, 2.0}, Case{5, 5, std::sqrt(2.0)}}) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
    Tensor w = Tensor::matrix(Eigen::MatrixXf::Zero(c.rows, c.cols));
    // orthogonal_ overwrites the matrix in place and keeps its shape.
    orthogonal_(w, c.gain);
    const Eigen::MatrixXd W = w.storage().cast<double>();
    const Eigen::MatrixXd gram = c.rows < c.cols ? Eigen::MatrixXd(W * W.transpose()) : Eigen::MatrixXd(W.transpose() * W);
    const Eigen::MatrixXd expected = Eigen::MatrixXd::Identity(gram.rows(), gram.cols()) * c.gain * c.gain;
    EXPECT_TRUE(gram.isApprox(expected, 1e-5)) << gram;
    EXPECT_EQ(w.shape(), (std::vector<Eigen::Index>{c.rows, c.cols}));
  }
}

TEST(RlNames, QuotedListIsAPrintedListOfTexts) {
  // Each name is single-quoted, and the names are comma-separated inside brackets.
  EXPECT_EQ(quoted_name_list({"alpha", "beta"}), "['alpha', 'beta']");
  EXPECT_EQ(quoted_name_list({"x"}), "['x']");
}

}  // namespace
}  // namespace tarvic_core::rl
