// The three activation tables: the one the actor networks and the actor-critic share
// (offered by three modules and by the encoder module), and the MLP's own.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rl/rl_test_util.hpp"
#include "tarvic_core/rl/rl_ac_nn.hpp"
#include "tarvic_core/rl/rl_ac_nn_with_encoder.hpp"
#include "tarvic_core/rl/rl_actor_critic.hpp"
#include "tarvic_core/rl/rl_encoder.hpp"
#include "tarvic_core/rl/rl_mlp.hpp"

namespace tarvic_core::rl {
namespace {

using test::stdout_of;
using Lookup = std::function<std::shared_ptr<Layer>(std::string_view)>;

// One row per module's lookup function, with the exact text it prints for a rejected name.
struct Table {
  const char* module;
  Lookup lookup;
  const char* unknown_line;  // printed for a name outside the table
  bool none_is_silent;       // "none" answers nullptr without a line
};

// Built once on first use. Only rl_mlp differs: its message carries an "MLP: " prefix, and it
// treats "none" as a silent nullptr.
const std::vector<Table>& tables() {
  static const std::vector<Table> all{
      {"rl_ac_nn", rl_ac_nn::get_activation, "invalid activation function!\n", false},
      {"rl_ac_nn_with_encoder", rl_ac_nn_with_encoder::get_activation, "invalid activation function!\n", false},
      {"rl_actor_critic", rl_actor_critic::get_activation, "invalid activation function!\n", false},
      {"rl_encoder", rl_encoder::get_activation, "invalid activation function!\n", false},
      {"rl_mlp", rl_mlp::get_activation, "MLP: invalid activation function!\n", true},
  };
  return all;
}

// Names match in lower case only. "crelu" and "relu" both give the ReLU kind, and a known name
// prints nothing.
TEST(RlActivationLookup, KnownNamesGiveTheirLayerSilently) {
  const std::vector<std::pair<std::string, std::string>> known{
      {"elu", "ELU"},         {"selu", "SELU"}, {"relu", "ReLU"},      {"crelu", "ReLU"},
      {"lrelu", "LeakyReLU"}, {"tanh", "Tanh"}, {"sigmoid", "Sigmoid"}};
  for (const auto& table : tables()) {
    for (const auto& [name, kind] : known) {
      SCOPED_TRACE(std::string(table.module) + " " + name);
      std::shared_ptr<Layer> layer;
      EXPECT_EQ(stdout_of([&] { layer = table.lookup(name); }), "");
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->kind(), kind);
    }
    // Every lookup makes a new object.
    EXPECT_NE(table.lookup("elu"), table.lookup("elu"));
  }
}

// Matching is exact, so a different case, a leading or trailing space, or an empty name each give
// nullptr and print one line. "none" prints in the shared table but not in rl_mlp's.
TEST(RlActivationLookup, NamesOutsideTheTablePrintOnceAndGiveNothing) {
  for (const auto& table : tables()) {
    for (const std::string name : {"ELU", "Relu", " elu", "elu ", "", "swish", "none"}) {
      SCOPED_TRACE(std::string(table.module) + " '" + name + "'");
      std::shared_ptr<Layer> layer;
      const std::string out = stdout_of([&] { layer = table.lookup(name); });
      EXPECT_EQ(layer, nullptr);
      if (name == "none" && table.none_is_silent) {
        EXPECT_EQ(out, "");
      } else {
        EXPECT_EQ(out, table.unknown_line);
      }
    }
  }
}

// crelu keeps the width: three inputs give three outputs, equal to relu's (-1.5, 0, 2.5) -> (0, 0,
// 2.5).
TEST(RlActivationLookup, CreluIsTheSameRectifierOfTheSameWidth) {
  const Tensor x{-1.5F, 0.0F, 2.5F};
  const auto relu = rl_ac_nn::get_activation("relu")->forward(x);
  const auto crelu = rl_ac_nn::get_activation("crelu")->forward(x);
  EXPECT_EQ(crelu.tensor.shape(), x.shape());
  EXPECT_EQ(crelu.tensor.storage(), relu.tensor.storage());
}

// get_norm builds the layer for a width of 6, and each known kind must run forward on 6 ones.
// "none" gives nullptr silently, while other names print the normalization message.
TEST(RlNormLookup, NamesAndWidths) {
  struct Case {
    std::string name;
    std::string kind;  // "" for nothing
    std::string line;
  };
  const std::vector<Case> cases{{"batch", "BatchNorm", ""},   {"layer", "LayerNorm", ""},
                                {"instance", "InstanceNorm", ""}, {"softmax", "Softmax", ""},
                                {"none", "", ""},                 {"Batch", "", "MLP: invalid normalization function!\n"},
                                {"", "", "MLP: invalid normalization function!\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Layer> layer;
    // The printed text is empty for every known name and for "none".
    EXPECT_EQ(stdout_of([&] { layer = rl_mlp::get_norm(c.name, 6); }), c.line);
    if (c.kind.empty()) {
      EXPECT_EQ(layer, nullptr);
      continue;
    }
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind(), c.kind);
    EXPECT_EQ(layer->forward(Tensor::full(6, 1.0F)).result, FunctionResult::SUCCESS);
  }
}

}  // namespace
}  // namespace tarvic_core::rl
