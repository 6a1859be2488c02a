#pragma once
// One refresh of an Ethernet sensor board's measured member from its platform answer.
//
// A member takes the answer's values only when the answer carries exactly as many values
// as the member holds. A bare result code (the boards without a driver, the device-free
// platform, a WSU board that did not answer) or a reading of the wrong length leaves the
// member as it was and the refresh answers FAIL: a result code is never a measurement.
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

#include "tarvic_core/hardware/zq_hardware_answers.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

template <std::size_t N, class Answer>
FunctionResult sensor_ethernet_refresh(std::array<double, N>& member, const Answer& answer) {
  if constexpr (std::is_same_v<Answer, FunctionResult>) {
    return FunctionResult::FAIL;
  } else {
    if (answer.result != FunctionResult::SUCCESS || !answer.has_values || answer.values.size() != N) {
      return FunctionResult::FAIL;
    }
    for (std::size_t i = 0; i < N; ++i) member[i] = static_cast<double>(answer.values[i]);
    return FunctionResult::SUCCESS;
  }
}

// The same, asking the platform's Ethernet sensor `operation` with the board's address `ip`.
template <std::size_t N, class Answer>
FunctionResult sensor_ethernet_refresh(std::array<double, N>& member,
                                       Answer (EthernetSensorOperations::*operation)(const HardwareIpArgs&),
                                       const std::string& ip) {
  return sensor_ethernet_refresh(member, (hardware().ethernet_sensor().*operation)({.ip = ip}));
}

}  // namespace tarvic_core
