#pragma once
// The building blocks of the device-family interfaces.
//
// Each family lists its operations once, as an X-macro of (result type, name, argument
// struct). The family interface declares them from that list, and an implementation that
// answers every operation alike (not offered, recorded, ...) defines them from it, so no
// operation can be forgotten by one implementation and present in another.
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "tarvic_core/hardware/zq_hardware_args.hpp"
#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"

namespace tarvic_core {

// The answer of an operation that failed without readings: FAIL, and for an answer
// struct FAIL with nothing carried (USB IMU readers keep their zeros).
template <class R>
R hardware_fail_answer() {
  if constexpr (std::is_same_v<R, FunctionResult>) {
    return FunctionResult::FAIL;
  } else {
    R answer{};
    answer.result = FunctionResult::FAIL;
    return answer;
  }
}

// Logs "<operation> not offered by <platform>" and answers FAIL: a platform never throws
// or crashes on an operation it lacks.
template <class R>
R hardware_not_offered(std::string_view operation, std::string_view platform) {
  hardware_logger().print_error(fmt::format("{} not offered by {}", operation, platform));
  return hardware_fail_answer<R>();
}

}  // namespace tarvic_core

// Declares one operation of a family interface.
#define TARVIC_HARDWARE_DECLARE_OPERATION(R, name, A) virtual R name(const A& args) = 0;

// Defines one operation that the platform `platform_name_` does not offer.
#define TARVIC_HARDWARE_NOT_OFFERED_OPERATION(R, name, A) \
  R name(const A&) override { return ::tarvic_core::hardware_not_offered<R>(#name, platform_name_); }

// Defines one operation that answers SUCCESS alone (readers of USB IMUs: zeros).
#define TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(R, name, A) \
  R name(const A&) override { return R{}; }
