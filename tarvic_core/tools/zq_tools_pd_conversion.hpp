#pragma once
// Conversion between the PD gains of a joint (kp, kd) and the position-loop and
// velocity-loop proportional gains of a smart actuator, per actuator model. A joint in
// POSITION_PSEUDO_PD control gets PD-like stiffness and damping from the actuator's own
// position control this way. Results are rounded to 4 decimal places, ties to even.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/predefine/zq_actuator_zq_mvk_type.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

struct PositionVelocityKp {
  double position_kp = 0.0;
  double velocity_kp = 0.0;
  bool operator==(const PositionVelocityKp&) const = default;
};

struct PdKpKd {
  double pd_kp = 0.0;
  double pd_kd = 0.0;
  bool operator==(const PdKpKd&) const = default;
};

// FAIL when a divisor is zero: pd_kd, or a zero reduction_ratio, kt or pole_pairs.
struct PositionVelocityKpResult {
  FunctionResult result = FunctionResult::SUCCESS;
  double position_kp = 0.0;
  double velocity_kp = 0.0;
};

// The constants of one actuator model.
struct MvkPdModel {
  ActuatorZQMVKType mvk_type;
  std::string_view name;
  double pole_pairs;
  double reduction_ratio;
  double kt;
};

// The models with a conversion, in the order pd_conversion tests them.
inline constexpr std::array<MvkPdModel, 12> kMvkPdModels{{
    {ActuatorZQMVKType::MVK_TYPE_R4410, "R4410", 21, 30, 0.11},
    {ActuatorZQMVKType::MVK_TYPE_R4480, "R4480", 21, 28.8, 0.07},
    {ActuatorZQMVKType::MVK_TYPE_R3620, "R3620", 10, 50, 0.0846},
    {ActuatorZQMVKType::MVK_TYPE_R1860, "R1860", 10, 80, 0.067},
    {ActuatorZQMVKType::MVK_TYPE_R1870, "R1870", 10, 100, 0.05},
    {ActuatorZQMVKType::MVK_TYPE_R0990, "R0990", 7, 30, 0.0508},
    {ActuatorZQMVKType::MVK_TYPE_R2730, "R2730", 21, 7, 0.255},
    {ActuatorZQMVKType::MVK_TYPE_R2740, "R2740", 21, 14, 0.262},
    {ActuatorZQMVKType::MVK_TYPE_R1850, "R1850", 10, 36, 0.0688},
    {ActuatorZQMVKType::MVK_TYPE_R4403, "R4403", 21, 28.8, 0.0848},
    {ActuatorZQMVKType::MVK_TYPE_R3306, "R3306", 10, 42.2937, 0.0558},
    {ActuatorZQMVKType::MVK_TYPE_R2208, "R2208", 10, 30, 0.0629},
}};

// position = kp·G_w / (kd·ratio), velocity = kd·G_θ / (ratio·kt·G_w), with
// G_w = pole_pairs·ratio/360 and G_θ = π/180.
PositionVelocityKpResult calculate_position_kp_velocity_kp(double pd_kp, double pd_kd, double pole_pairs,
                                                           double reduction_ratio, double kt);
// The inverse of the forward formula before its rounding (it divides only by G_θ).
PdKpKd calculate_pd_kp_kd(double position_kp, double velocity_kp, double pole_pairs, double reduction_ratio, double kt);

// The forward formula with one model's constants.
PositionVelocityKpResult calculate_r4410(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r4480(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r3620(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r1860(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r1870(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r0990(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r2730(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r2740(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r1850(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r4403(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r3306(double pd_kp, double pd_kd);
PositionVelocityKpResult calculate_r2208(double pd_kp, double pd_kd);

// FAIL: a zero divisor (never remembered, so it fails again on the next call).
// SUCCESS without gains: a model without a conversion; "Error: Unknown MVK type,  <n>"
// is printed on standard output the first time that (model, kp, kd) is asked for.
struct PdConversionResult {
  FunctionResult result = FunctionResult::SUCCESS;
  std::optional<PositionVelocityKp> gains;
};

// Remembers results in one process-wide table, safe for concurrent callers. The table is
// bounded (least recently used entries go first), so gains that change every control
// cycle cannot grow memory without limit.
// A plain integer selects the model of that value and shares its remembered results.
PdConversionResult pd_conversion(ActuatorZQMVKType mvk_type, double kp, double kd);
PdConversionResult pd_conversion(int mvk_type, double kp, double kd);

inline constexpr std::size_t kPdConversionMemoCapacity = 4096;
// Entries currently remembered (for tests and diagnostics).
std::size_t pd_conversion_memo_size();

enum class PdConversionError {
  NONE,
  EMPTY,             // no first value to check
  INVALID_ARGUMENT,  // the first value does not hold 3 elements
  TYPE_ERROR,        // a value that is no list of numbers
  ARGUMENT_COUNT,    // a later value that does not hold 3 elements
  DIVISION_BY_ZERO,
};

struct PdConversionDictResult {
  FunctionResult result = FunctionResult::SUCCESS;
  PdConversionError error = PdConversionError::NONE;
  std::string message;              // what failed, with the offending value in printed form
  Json converted = Json::object();  // key -> [position_kp, velocity_kp], or null without a conversion
};

// Converts every entry of {key: [model, kp, kd], ...} in order through pd_conversion.
// On a failure no dictionary is returned; entries converted before it stay remembered.
PdConversionDictResult pd_conversion_dict(const Json& pd_dict);

}  // namespace tarvic_core
