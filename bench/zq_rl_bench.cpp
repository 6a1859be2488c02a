// One forward pass of each learned-controller network, for one observation and for a batch
// of 256, beside a floor measured in the same run: the same products and activations
// written as plain Eigen into preallocated buffers (weights column-major, one observation
// per column). Passes alternate, so both see the same caches and clock; the counters give
// the median microseconds of each and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <vector>

#include "tarvic_core/rl/rl.hpp"
#include "tarvic_core/rl/rl_ac_nn_with_encoder.hpp"

namespace {

using namespace tarvic_core;
using namespace tarvic_core::rl;
using Clock = std::chrono::steady_clock;

// Which activation PlainStack applies between layers: the benchmarks below pass ELU for the actor,
// critic and encoder stacks and RELU for the MLP.
enum class Act { ELU, RELU };

// The plain form of a stack of fully connected layers with one activation between them.
class PlainStack {
 public:
  // Needs at least one layer, because front() is read, and each layer's in_features must equal the
  // previous layer's out_features, or the products in run() do not line up. One output buffer of
  // out_features × batch is allocated here for each layer, so run() writes into memory that
  // already exists.
  PlainStack(const std::vector<const Linear*>& layers, Act act, Eigen::Index batch) : act_(act) {
    for (const Linear* layer : layers) {
      weights_.push_back(layer->weight().value().storage());  // to column-major
      // Row 0 of the bias storage is taken, so the bias is read as a single row. It is turned into
      // a column so that it can be added to every observation's column.
      biases_.push_back(layer->bias().value().storage().row(0).transpose());
      outputs_.emplace_back(layer->out_features(), batch);
    }
    // The first layer's width sets the input rows. set_input later replaces this matrix with the
    // transposed observations, which must have that width.
    input_.resize(layers.front()->in_features(), batch);
  }
  // Observations as rows (the networks' layout), stored here one per column.
  void set_input(const Tensor& x) { input_ = x.storage().transpose(); }

  // Each layer writes W·x + b into its own buffer and then reads the previous buffer through a
  // pointer, so no matrix is copied between layers. The returned reference is the last layer's
  // buffer, out_features × batch (for example 12 × 256 for a 12-action head). Its contents change
  // on the next call.
  const Eigen::MatrixXf& run() {
    const Eigen::MatrixXf* x = &input_;
    for (std::size_t l = 0; l < weights_.size(); ++l) {
      Eigen::MatrixXf& y = outputs_[l];
      // y and x are always different matrices (input_ or an earlier layer's buffer), so noalias
      // lets Eigen write the product straight into y without a temporary.
      y.noalias() = weights_[l] * *x;
      // The bias column is added to every observation's column.
      y.colwise() += biases_[l];
      // The last layer is left linear; the activation runs in place only on the layers before it.
      if (l + 1 < weights_.size()) {
        auto a = y.array();
        if (act_ == Act::ELU) {
          // This is ELU with scale 1: a value stays as it is when positive and becomes exp(a)−1
          // otherwise, so −1 gives about −0.632. select computes both branches for every element.
          a = (a > 0.0F).select(a, a.expm1());
        } else {
          // ReLU: negative values become 0.
          a = a.max(0.0F);
        }
      }
      // After the last layer, x points at its buffer, which is what run() returns.
      x = &y;
    }
    return *x;
  }

 private:
  Act act_;
  std::vector<Eigen::MatrixXf> weights_;
  std::vector<Eigen::VectorXf> biases_;
  // These buffers are reused by every call to run(); they hold the results between calls.
  std::vector<Eigen::MatrixXf> outputs_;
  Eigen::MatrixXf input_;
};

// Keeps, in order, every position where s.linear(p) gives a layer, and skips the positions that
// give none.
std::vector<const Linear*> linears_of(const Sequential& s) {
  std::vector<const Linear*> out;
  for (std::size_t p = 0; p < s.size(); ++p)
    if (const Linear* l = s.linear(p)) out.push_back(l);
  return out;
}

// Fetches fc0 through fcN, where N is the number of hidden sizes, so the loop uses <=. For
// example, two hidden sizes give fc0, fc1 and fc2.
std::vector<const Linear*> linears_of(const MLP& m) {
  std::vector<const Linear*> out;
  for (std::size_t i = 0; i <= m.hidden_dims().size(); ++i) out.push_back(m.linear("fc" + std::to_string(i)));
  return out;
}

// batch rows of width random values in [−1, 1], one observation per row. A single observation and
// a batch are built with different second arguments to from_storage.
Tensor observations(Eigen::Index batch, Eigen::Index width) {
  Tensor::Storage m = Tensor::Storage::Random(batch, width);
  return batch == 1 ? Tensor::from_storage(std::move(m), 1) : Tensor::from_storage(std::move(m), 2);
}

// v is taken by value so that nth_element can reorder this copy. For an even count it returns the
// upper middle: 4 samples give index 2. An empty vector must not be passed; compare checks for
// that first.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Alternates one network pass and one floor pass per iteration and reports both medians.
void compare(benchmark::State& state, const std::function<TensorResult()>& network, PlainStack& floor) {
  std::vector<double> net_us, floor_us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TensorResult out = network();
    const auto t1 = Clock::now();
    // The DoNotOptimize calls sit between the clock reads, so their cost falls in neither the
    // network window nor the floor window.
    benchmark::DoNotOptimize(out.tensor.storage().data());
    const auto t2 = Clock::now();
    const Eigen::MatrixXf& plain = floor.run();
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(plain.data());
    // A failed pass marks the run with the network's own error text. Its time is still added to
    // the samples below.
    if (out.result != FunctionResult::SUCCESS) state.SkipWithError(out.error.c_str());
    net_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    floor_us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  // With no iterations there are no samples, and median() must not run.
  if (net_us.empty()) return;
  const double net = median(net_us);
  const double base = median(floor_us);
  state.counters["net_us"] = net;
  state.counters["floor_us"] = base;
  // A ratio of 3 means the network pass took three times the floor, for example 6 µs against 2 µs.
  // A zero floor median is reported as 0 rather than dividing by it.
  state.counters["ratio"] = base > 0 ? net / base : 0.0;
}

// Networks are built once per process; their construction lines go nowhere.
template <class Network, class Args>
std::unique_ptr<Network> build(const Args& args) {
  // The failbit drops everything written to std::cout until clear() runs.
  std::cout.setstate(std::ios::failbit);
  auto made = Network::create(args);
  std::cout.clear();
  // Only the network is kept from create's result.
  return std::move(made.network);
}

void BM_ActorNetwork(benchmark::State& state) {
  // Being static, the network is shared by the Arg(1) and Arg(256) runs, so both batch sizes use
  // the same weights.
  static auto net = build<ActorNetwork>(ActorNetworkArgs{.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12});
  const Eigen::Index batch = state.range(0);
  const Tensor x = observations(batch, 48);
  // The floor is built from this network's own layers, so both passes multiply the same weights.
  PlainStack floor(linears_of(net->actor()), Act::ELU, batch);
  floor.set_input(x);
  // The lambda holds x by reference; x outlives compare().
  compare(state, [&] { return net->act_inference(x); }, floor);
}
BENCHMARK(BM_ActorNetwork)->Arg(1)->Arg(256);

void BM_ActorCriticActor(benchmark::State& state) {
  static auto net = build<ActorCritic>(ActorCriticArgs{.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12});
  const Eigen::Index batch = state.range(0);
  const Tensor x = observations(batch, 48);
  PlainStack floor(linears_of(net->actor()), Act::ELU, batch);
  floor.set_input(x);
  compare(state, [&] { return net->act_inference(x); }, floor);
}
BENCHMARK(BM_ActorCriticActor)->Arg(1)->Arg(256);

void BM_ActorCriticCritic(benchmark::State& state) {
  static auto net = build<ActorCritic>(ActorCriticArgs{.num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12});
  const Eigen::Index batch = state.range(0);
  const Tensor x = observations(batch, 48);
  // The critic stack of a separately built ActorCritic, compared against evaluate() on the same
  // observations.
  PlainStack floor(linears_of(net->critic()), Act::ELU, batch);
  floor.set_input(x);
  compare(state, [&] { return net->evaluate(x); }, floor);
}
BENCHMARK(BM_ActorCriticCritic)->Arg(1)->Arg(256);

void BM_MLP(benchmark::State& state) {
  // The MLP's floor uses RELU, not ELU.
  static auto net = build<MLP>(MLPArgs{.input_size = 48, .output_size = 12});
  const Eigen::Index batch = state.range(0);
  const Tensor x = observations(batch, 48);
  PlainStack floor(linears_of(*net), Act::RELU, batch);
  floor.set_input(x);
  compare(state, [&] { return net->forward(x); }, floor);
}
BENCHMARK(BM_MLP)->Arg(1)->Arg(256);

void BM_Encoder(benchmark::State& state) {
  static auto net = build<Encoder>(EncoderArgs{.num_encoder_obs = 48, .num_encoder_out = 16});
  const Eigen::Index batch = state.range(0);
  const Tensor x = observations(batch, 48);
  PlainStack floor(linears_of(net->encoder()), Act::ELU, batch);
  floor.set_input(x);
  compare(state, [&] { return net->encode(x); }, floor);
}
BENCHMARK(BM_Encoder)->Arg(1)->Arg(256);

void BM_ActorNetworkWithEncoderEncoder(benchmark::State& state) {
  static auto net = build<ActorNetworkWithEncoder>(ActorNetworkWithEncoderArgs{
      .num_actor_obs = 48, .num_critic_obs = 48, .num_actions = 12, .num_encoder_obs = 100, .num_encoder_out = 16});
  const Eigen::Index batch = state.range(0);
  // The observations are 100 wide to match num_encoder_obs, not the 48 used by the actor and
  // critic.
  const Tensor x = observations(batch, 100);
  PlainStack floor(linears_of(net->encoder()), Act::ELU, batch);
  floor.set_input(x);
  compare(state, [&] { return net->encode_inference(x); }, floor);
}
BENCHMARK(BM_ActorNetworkWithEncoderEncoder)->Arg(1)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
