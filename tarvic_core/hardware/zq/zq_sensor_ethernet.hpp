#pragma once
// The Ethernet sensor boards (WSU key states, ASU ADC values): one JSON request to the
// board's port 11111 and one reply datagram, on one unbound socket of the module, logged at
// INFO. A reply counts only from the asked board (any source port) and datagrams queued before
// a request are dropped; one exchange at a time holds the socket. The wait for a reply is the
// setting "timeout" under "zq_sensor_ethernet" (seconds, default 1.0).
#include <chrono>
#include <optional>
#include <string_view>

#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::zq_sensor_ethernet {

inline constexpr int BOARD_PORT = 11111;
inline constexpr double DEFAULT_TIMEOUT = 1.0;

// SUCCESS with the reply's value (any JSON but null), or FAIL: no reply in time, the value
// absent or null, a reply that cannot be read (each logged).
struct SensorValue {
  FunctionResult result = FunctionResult::FAIL;
  std::optional<Json> value;
};

SensorValue ethernet_wsu_get_key_state(std::string_view ip);
SensorValue ethernet_asu_get_adc_value(std::string_view ip);

// Puts `timeout` in place of the setting (tests shorten the wait); zero gives the setting back.
// Gives back the override in force before (zero when there was none).
std::chrono::milliseconds set_timeout(std::chrono::milliseconds timeout);

}  // namespace tarvic_core::zq_sensor_ethernet
