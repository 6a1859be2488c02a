/*
 * Converts a joint's PD gains into an actuator's position-loop and velocity-loop gains, either
 * from explicit motor constants or by model through kMvkPdModels. pd_conversion checks a
 * mutex-guarded least-recently-used memo first. On a miss it scans the model table and stores the
 * outcome, including a model with no conversion (an empty optional), but never a zero-divisor
 * failure. pd_conversion_dict checks each entry of a {key: [model, kp, kd]} dictionary and sends
 * it through pd_conversion, stopping at the first bad entry. The memo is one function-local static
 * that every caller shares.
 */
#include "tarvic_core/tools/zq_tools_pd_conversion.hpp"

#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace tarvic_core {

namespace {

// G_θ, the degrees-to-radians factor, about 0.0174533.
constexpr double kGTheta = std::numbers::pi / 180.0;

// `index` must be below kMvkPdModels.size() and is not checked here. The calculate_rXXXX wrappers
// pass fixed indices, and pd_conversion passes only indices from its scan.
PositionVelocityKpResult convert_model(std::size_t index, double pd_kp, double pd_kd) {
  const MvkPdModel& model = kMvkPdModels[index];
  return calculate_position_kp_velocity_kp(pd_kp, pd_kd, model.pole_pairs, model.reduction_ratio, model.kt);
}

// The model is kept as a plain int, so the enum and int overloads of pd_conversion hit the same
// entries.
struct MemoKey {
  int mvk_type;
  double kp;
  double kd;
  bool operator==(const MemoKey&) const = default;  // 0.0 == -0.0, as numbers compare
};

struct MemoKeyHash {
  std::size_t operator()(const MemoKey& key) const {
    // +0.0 and -0.0 are one key, so they must hash alike.
    auto h = [](double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); };
    std::size_t seed = std::hash<int>{}(key.mvk_type);
    // Combines the three hashes in the boost::hash_combine style, so the order of kp and kd feeds
    // into the result.
    for (std::size_t part : {h(key.kp), h(key.kd)}) seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};

// A least-recently-used table: the list holds entries from most to least recent.
class PdMemo {
 public:
  // The outer optional is empty on a miss. The inner one is the remembered result, which is itself
  // empty for a model without a conversion. A hit is spliced to the front in constant time, and
  // the list iterators held in index_ stay valid.
  std::optional<std::optional<PositionVelocityKp>> find(const MemoKey& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  // A key already present is only moved to the front and its value is not rewritten. That is
  // harmless, because the same key always computes the same value.
  void store(const MemoKey& key, const std::optional<PositionVelocityKp>& value) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(key, value);
    index_.emplace(key, order_.begin());
    // The index entry is erased by the back entry's key before pop_back destroys that entry. For
    // example, the 4097th distinct key pushes out the key that has gone untouched longest.
    if (order_.size() > kPdConversionMemoCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  using Entry = std::pair<MemoKey, std::optional<PositionVelocityKp>>;
  // Mutable so that the const size() can still lock it.
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  // Maps each key to its node in order_. std::list iterators survive splices and the erasure of
  // other nodes.
  std::unordered_map<MemoKey, std::list<Entry>::iterator, MemoKeyHash> index_;
};

// A function-local static, built once and thread-safely on first use.
PdMemo& memo() {
  static PdMemo table;
  return table;
}

}  // namespace

PositionVelocityKpResult calculate_position_kp_velocity_kp(double pd_kp, double pd_kd, double pole_pairs,
                                                           double reduction_ratio, double kt) {
  // Worked example with R4410 (pole_pairs 21, ratio 30, kt 0.11), kp 10 and kd 1. g_w = 630/360 =
  // 1.75. position = 17.5/30 = 0.58333, which rounds to 0.5833. velocity = 0.0174533/(30·0.11·1.75
  // = 5.775) = 0.0030222, which rounds to 0.0030.
  const double g_w = (pole_pairs * reduction_ratio) / 360.0;
  const double position_divisor = pd_kd * reduction_ratio;
  const double velocity_divisor = (reduction_ratio * kt) * g_w;
  // Only an exact zero fails. A NaN divisor compares unequal to zero and passes through to a NaN
  // result.
  if (position_divisor == 0.0 || velocity_divisor == 0.0) return {FunctionResult::FAIL, 0.0, 0.0};
  const double position = (pd_kp * g_w) / position_divisor;
  const double velocity = (pd_kd * kGTheta) / velocity_divisor;
  return {FunctionResult::SUCCESS, round_half_even(position, 4), round_half_even(velocity, 4)};
}

PdKpKd calculate_pd_kp_kd(double position_kp, double velocity_kp, double pole_pairs, double reduction_ratio,
                          double kt) {
  const double g_w = (pole_pairs * reduction_ratio) / 360.0;
  // position·velocity equals kp·G_θ/(ratio²·kt), so multiplying by ratio²·kt/G_θ recovers kp. The
  // pd_kd line likewise undoes the velocity formula.
  const double pd_kp = ((((position_kp * velocity_kp) * reduction_ratio) * kt) * reduction_ratio) / kGTheta;
  const double pd_kd = (((reduction_ratio * kt) * velocity_kp) * g_w) / kGTheta;
  return {round_half_even(pd_kp, 4), round_half_even(pd_kd, 4)};
}

// Each index follows the row order of kMvkPdModels, so reordering that table changes which
// constants these wrappers use.
PositionVelocityKpResult calculate_r4410(double kp, double kd) { return convert_model(0, kp, kd); }
PositionVelocityKpResult calculate_r4480(double kp, double kd) { return convert_model(1, kp, kd); }
PositionVelocityKpResult calculate_r3620(double kp, double kd) { return convert_model(2, kp, kd); }
PositionVelocityKpResult calculate_r1860(double kp, double kd) { return convert_model(3, kp, kd); }
PositionVelocityKpResult calculate_r1870(double kp, double kd) { return convert_model(4, kp, kd); }
PositionVelocityKpResult calculate_r0990(double kp, double kd) { return convert_model(5, kp, kd); }
PositionVelocityKpResult calculate_r2730(double kp, double kd) { return convert_model(6, kp, kd); }
PositionVelocityKpResult calculate_r2740(double kp, double kd) { return convert_model(7, kp, kd); }
PositionVelocityKpResult calculate_r1850(double kp, double kd) { return convert_model(8, kp, kd); }
PositionVelocityKpResult calculate_r4403(double kp, double kd) { return convert_model(9, kp, kd); }
PositionVelocityKpResult calculate_r3306(double kp, double kd) { return convert_model(10, kp, kd); }
PositionVelocityKpResult calculate_r2208(double kp, double kd) { return convert_model(11, kp, kd); }

PdConversionResult pd_conversion(int mvk_type, double kp, double kd) {
  const MemoKey key{mvk_type, kp, kd};
  // A NaN key could never be found again and would only fill the memo, so such inputs skip it both
  // ways.
  const bool rememberable = !std::isnan(kp) && !std::isnan(kd);  // NaN never equals itself
  if (rememberable) {
    // A hit is always SUCCESS, even when its gains are empty. This is why the unknown-model
    // message prints only the first time a key is seen.
    if (auto hit = memo().find(key)) return {FunctionResult::SUCCESS, *hit};
  }
  std::optional<PositionVelocityKp> gains;
  bool known = false;
  // A linear scan over the table; the first row whose model matches wins.
  for (std::size_t i = 0; i < kMvkPdModels.size(); ++i) {
    if (enum_value(kMvkPdModels[i].mvk_type) != mvk_type) continue;
    PositionVelocityKpResult converted = convert_model(i, kp, kd);
    // This returns before the store, so a zero-divisor input is computed again on every call.
    if (converted.result != FunctionResult::SUCCESS) return {FunctionResult::FAIL, std::nullopt};
    gains = PositionVelocityKp{converted.position_kp, converted.velocity_kp};
    known = true;
    break;
  }
  if (!known) {
    // Written to standard output with printf and flushed at once, not through the logger.
    std::printf("Error: Unknown MVK type,  %d\n", mvk_type);
    std::fflush(stdout);
  }
  if (rememberable) memo().store(key, gains);
  return {FunctionResult::SUCCESS, gains};
}

PdConversionResult pd_conversion(ActuatorZQMVKType mvk_type, double kp, double kd) {
  return pd_conversion(enum_value(mvk_type), kp, kd);
}

std::size_t pd_conversion_memo_size() { return memo().size(); }

PdConversionDictResult pd_conversion_dict(const Json& pd_dict) {
  auto failure = [](PdConversionError error, std::string message) {
    PdConversionDictResult out;
    out.result = FunctionResult::FAIL;
    out.error = error;
    out.message = std::move(message);
    out.converted = nullptr;
    return out;
  };
  if (!pd_dict.is_object()) return failure(PdConversionError::TYPE_ERROR, "the gains must be a dictionary");
  // Only the first value is checked for length under INVALID_ARGUMENT. For example, {"a": [1, 2]}
  // gives INVALID_ARGUMENT, while {"a": [1, 2, 3], "b": [1, 2]} gives ARGUMENT_COUNT from the
  // loop.
  if (pd_dict.empty()) return failure(PdConversionError::EMPTY, "the dictionary has no first value");
  const Json& first = pd_dict.begin().value();
  if (!first.is_array()) return failure(PdConversionError::TYPE_ERROR, "a value has no length: " + py_repr(first));
  if (first.size() != 3) {
    return failure(PdConversionError::INVALID_ARGUMENT,
                   "Error: The value of the dictionary should be a list/tuple of 3 elements, " + py_repr(first));
  }
  PdConversionDictResult out;
  for (const auto& [key, value] : pd_dict.items()) {
    if (!value.is_array()) return failure(PdConversionError::TYPE_ERROR, "a value has no length: " + py_repr(value));
    if (value.size() != 3) {
      return failure(PdConversionError::ARGUMENT_COUNT,
                     "pd_conversion takes 3 arguments, " + std::to_string(value.size()) + " given: " + py_repr(value));
    }
    // The model must be a JSON integer, so 4.0 is rejected. The gains may be integers or floats.
    if (!value[0].is_number_integer() || !value[1].is_number() || !value[2].is_number()) {
      return failure(PdConversionError::TYPE_ERROR, "a model and two gains are expected: " + py_repr(value));
    }
    PdConversionResult converted =
        pd_conversion(value[0].get<int>(), value[1].get<double>(), value[2].get<double>());
    if (converted.result != FunctionResult::SUCCESS) {
      // A zero divisor is pd_conversion's only failure, so any FAIL is reported as division by
      // zero.
      return failure(PdConversionError::DIVISION_BY_ZERO, "division by zero converting " + py_repr(value));
    }
    // A model without a conversion is stored as null under its key rather than being left out.
    out.converted[key] =
        converted.gains ? Json::array({converted.gains->position_kp, converted.gains->velocity_kp}) : Json(nullptr);
  }
  return out;
}

}  // namespace tarvic_core
